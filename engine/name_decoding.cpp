/*
 * Turns stored names and comments into UTF-8 text. Bytes that are already valid UTF-8, ASCII
 * included, are kept as they are. Anything else is mapped byte by byte through the table, and each
 * value is written as two or three UTF-8 bytes.
 */
#include "name_decoding.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace qb::engine {

namespace {
// Code page 437, bytes 0x80..0xff.
constexpr std::array<std::uint16_t, 128> kCp437High{
    0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7,
    0x00ea, 0x00eb, 0x00e8, 0x00ef, 0x00ee, 0x00ec, 0x00c4, 0x00c5,
    0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb, 0x00f9,
    0x00ff, 0x00d6, 0x00dc, 0x00a2, 0x00a3, 0x00a5, 0x20a7, 0x0192,
    0x00e1, 0x00ed, 0x00f3, 0x00fa, 0x00f1, 0x00d1, 0x00aa, 0x00ba,
    0x00bf, 0x2310, 0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab, 0x00bb,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510,
    0x2514, 0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f,
    0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256c, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b,
    0x256a, 0x2518, 0x250c, 0x2588, 0x2584, 0x258c, 0x2590, 0x2580,
    0x03b1, 0x00df, 0x0393, 0x03c0, 0x03a3, 0x03c3, 0x00b5, 0x03c4,
    0x03a6, 0x0398, 0x03a9, 0x03b4, 0x221e, 0x03c6, 0x03b5, 0x2229,
    0x2261, 0x00b1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00f7, 0x2248,
    0x00b0, 0x2219, 0x00b7, 0x221a, 0x207f, 0x00b2, 0x25a0, 0x00a0,
};
}  // namespace

bool isAscii(std::string_view bytes) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = p + bytes.size();
    // Eight bytes at a time: names are mostly ASCII and this is the hot path of a listing.
    while (end - p >= 8) {
        std::uint64_t word;
        // memcpy loads eight bytes with no alignment or aliasing requirement on the string's data.
        std::memcpy(&word, p, 8);
        // The mask tests the high bit of all eight bytes at once.
        if (word & 0x8080808080808080ull)
            return false;
        p += 8;
    }
    for (; p < end; ++p)
        if (*p & 0x80)
            return false;
    return true;
}

bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        std::uint32_t cp;
        // Lead bytes 0xc0 and 0xc1 fall to the else branch because they could only start overlong
        // forms; for example, 0xc1 0x81 would encode 0x41.
        if (c >= 0xc2 && c <= 0xdf) {
            extra = 1;
            cp = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
            cp = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte needs extra bytes after it: with extra 2, at least three bytes must
        // remain, so end - p <= 2 fails.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3f);
        }
        // Rejects three-byte forms below U+0800, four-byte forms outside U+10000..U+10FFFF, and
        // surrogate code points. The two-byte overlongs were already excluded by the lead-byte
        // range.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10ffff)) ||
            (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        p += extra + 1;
    }
    return true;
}

void appendCp437AsUtf8(std::string_view bytes, std::string& out) {
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
            continue;
        }
        std::uint16_t cp = kCp437High[c - 0x80];
        // All table values fit in 16 bits, so they take two bytes below 0x800 and three bytes
        // otherwise, never four.
        if (cp < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else {
            out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        }
    }
}

void decodeStoredText(std::string_view bytes, std::string& out) {
    // The cheap isAscii check settles the common case. Since ASCII is valid UTF-8, the result is
    // the same as the full check.
    if (isAscii(bytes) || isValidUtf8(bytes)) {
        out.assign(bytes);
        return;
    }
    // Cleared first because appendCp437AsUtf8 only appends.
    out.clear();
    appendCp437AsUtf8(bytes, out);
}

}  // namespace qb::engine

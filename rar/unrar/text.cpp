/*
 * Converts between UTF-8 strings and wchar_t strings and copies text into fixed-size,
 * zero-terminated record fields. utf8ToWide decodes strictly and keeps each byte of a bad sequence
 * as a code point of the same value. wideToUtf8 encodes up to a length limit or the first zero,
 * and the copy helpers truncate to fit.
 */
#include "rar/unrar/text.h"

#include <cstring>

namespace qb::unrar {

std::wstring utf8ToWide(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // i advances by the sequence length on success and by one byte on any failure, so every input
    // byte is consumed.
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        int len = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            len = 1;
            cp = c;
        } else if ((c & 0xe0) == 0xc0) {
            len = 2;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            len = 3;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            len = 4;
            cp = c & 0x07;
        }
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= n;
        for (int k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xc0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3f);
        }
        // Overlong forms, values past 0x10FFFF and surrogate halves are refused: C0 80 decodes to
        // 0 with len 2, fails cp < 0x80, and yields the two code points 0xC0 and 0x80.
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
                   (cp >= 0xd800 && cp <= 0xdfff)))
            ok = false;
        if (!ok) {
            out.push_back(static_cast<wchar_t>(c));
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += static_cast<std::size_t>(len);
    }
    return out;
}

std::string wideToUtf8(const wchar_t* text, std::size_t maxLength) {
    std::string out;
    // Stops at maxLength characters or at the first zero, whichever comes first; code points above
    // 0x10FFFF produce no bytes.
    for (std::size_t i = 0; i < maxLength && text[i]; ++i) {
        const auto cp = static_cast<char32_t>(text[i]);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xc0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xe0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else if (cp <= 0x10ffff) {
            out += static_cast<char>(0xf0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        }
    }
    return out;
}

void copyNarrow(char* field, std::size_t size, const std::string& text) {
    if (size == 0)
        return;
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    // Backs off while the first byte left out is a continuation byte: "aé" (61 C3 A9) into a
    // 3-byte field gives n = 2, text[2] = A9 is a continuation byte, so n becomes 1 and the field
    // holds "a".
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80)
        --n;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

void copyWide(wchar_t* field, std::size_t size, const std::wstring& text) {
    if (size == 0)
        return;
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::wmemcpy(field, text.data(), n);
    field[n] = L'\0';
}

}  // namespace qb::unrar

/*
 * Formats numbers and escapes text into an in-memory string, and writes that string to the stream
 * only in flush. The append methods never touch the stream, so a caller runs maybeFlush between
 * records and flush, or lets the destructor do it, at the end. Once a write or an fflush fails,
 * m_ok stays false, and later flushes throw the text away while still emptying the buffer.
 * appendShown and appendJsonEscaped both use invisibleAt to find multi-byte UTF-8 characters that
 * must be written out as code points.
 */
#include "output_buffer.h"

namespace qb::tool {

namespace {
constexpr char kUpperHex[] = "0123456789ABCDEF";

// The code point of the character at text[i] when it is a C1 control, a line or paragraph
// separator or a bidirectional control, with the length of its UTF-8 sequence; 0 otherwise.
std::size_t invisibleAt(std::string_view text, std::size_t i, unsigned& codePoint) {
    // A byte past the end reads as 0, which fails every lead and continuation test below, so a
    // sequence cut off at the end of the text is never matched.
    const auto byte = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
    const unsigned b0 = byte(0);
    // C2 followed by 80..9F encodes U+0080..U+009F, so the second byte equals the code point.
    if (b0 == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) {
        codePoint = byte(1);  // U+0080-U+009F
        return 2;
    }
    // D8 9C is the UTF-8 encoding of U+061C.
    if (b0 == 0xD8 && byte(1) == 0x9C) {
        codePoint = 0x061C;
        return 2;
    }
    if (b0 == 0xE2 && (byte(1) == 0x80 || byte(1) == 0x81)) {
        // The high bits come from the fixed E2 lead byte. Example: E2 80 AE gives 0x2000 | 0<<6 |
        // 0x2E = 0x202E, and E2 81 A6 gives 0x2000 | 1<<6 | 0x26 = 0x2066.
        const unsigned cp = 0x2000 | ((byte(1) & 0x0F) << 6) | (byte(2) & 0x3F);
        if ((byte(2) & 0xC0) == 0x80 &&
            (cp == 0x200E || cp == 0x200F || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069))) {
            codePoint = cp;
            return 3;
        }
    }
    return 0;
}
}  // namespace

// Only lead bytes count toward the width, so "é" (C3 A9) takes one column. Text longer than width
// is not cut, and it pushes the following columns right.
void OutputBuffer::appendLeft(std::string_view text, std::size_t width) {
    m_text.append(text);
    std::size_t shown = 0;
    for (char c : text)
        shown += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    if (shown < width)
        m_text.append(width - shown, ' ');
}

// Digits are written from the right end of the buffer. 24 bytes hold the 20 digits of the largest
// uint64. The do-while makes 0 print as "0", and padding goes before the digits.
void OutputBuffer::appendUnsigned(std::uint64_t value, std::size_t width) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    const std::size_t length = static_cast<std::size_t>(end - p);
    if (length < width)
        m_text.append(width - length, ' ');
    m_text.append(p, length);
}

void OutputBuffer::appendSigned(std::int64_t value, std::size_t width) {
    if (value >= 0) {
        appendUnsigned(static_cast<std::uint64_t>(value), width);
        return;
    }
    // Unsigned subtraction gives the magnitude even for INT64_MIN, whose negation in int64 would
    // overflow. Example: -42 gives 42.
    const std::uint64_t magnitude = 0 - static_cast<std::uint64_t>(value);
    std::size_t length = 1;
    for (std::uint64_t v = magnitude; v >= 10; v /= 10)
        ++length;
    // The column holds the digits plus the sign, with padding before the '-'. Example: -42 in
    // width 5 gives "  -42".
    if (length + 1 < width)
        m_text.append(width - length - 1, ' ');
    m_text.push_back('-');
    // Width 0 here, because the padding was already written before the sign.
    appendUnsigned(magnitude);
}

// Unlike the decimal forms, the octal number is left-aligned, with padding after it. 12 bytes are
// enough for the 11 octal digits of a 32-bit value. Example: 493 gives "755".
void OutputBuffer::appendOctal(std::uint32_t value, std::size_t width) {
    char digits[12];
    char* end = digits + sizeof digits;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + (value & 7));
        value >>= 3;
    } while (value != 0);
    const std::size_t length = static_cast<std::size_t>(end - p);
    m_text.append(p, length);
    if (length < width)
        m_text.append(width - length, ' ');
}

// Always exactly eight digits, with leading zeros kept. Example: 255 gives "000000ff".
void OutputBuffer::appendHex32(std::uint32_t value) {
    static constexpr char kHex[] = "0123456789abcdef";
    char digits[8];
    for (int i = 7; i >= 0; --i) {
        digits[i] = kHex[value & 15];
        value >>= 4;
    }
    m_text.append(digits, 8);
}

// Only the last two decimal digits are kept. Example: 2024 gives "24" and 7 gives "07".
void OutputBuffer::appendTwoDigits(int value) {
    m_text.push_back(static_cast<char>('0' + (value / 10) % 10));
    m_text.push_back(static_cast<char>('0' + value % 10));
}

void OutputBuffer::appendShown(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        unsigned codePoint = 0;
        // Tab, newline and carriage return are tested before the general control range so they get
        // their short escapes.
        if (c == '\t') {
            m_text.append("\\t");
        } else if (c == '\n') {
            m_text.append("\\n");
        } else if (c == '\r') {
            m_text.append("\\r");
        } else if (u < 0x20 || u == 0x7f) {
            m_text.append("\\x");
            m_text.push_back(kUpperHex[u >> 4]);
            m_text.push_back(kUpperHex[u & 15]);
        } else if (const std::size_t length = invisibleAt(text, i, codePoint); length != 0) {
            m_text.append("\\u{");
            for (int shift = 12; shift >= 0; shift -= 4)
                m_text.push_back(kUpperHex[(codePoint >> shift) & 15]);
            m_text.push_back('}');
            i += length - 1;
        } else {
            // Every other byte is copied unchanged, including a backslash and bytes of invalid
            // UTF-8.
            m_text.push_back(c);
        }
    }
}

void OutputBuffer::appendJsonEscaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        unsigned codePoint = 0;
        switch (c) {
        case '"': m_text.append("\\\""); break;
        case '\\': m_text.append("\\\\"); break;
        case '\n': m_text.append("\\n"); break;
        case '\r': m_text.append("\\r"); break;
        case '\t': m_text.append("\\t"); break;
        case '\b': m_text.append("\\b"); break;
        case '\f': m_text.append("\\f"); break;
        default:
            if (u < 0x20 || u == 0x7f) {
                m_text.append("\\u00");
                m_text.push_back(kHex[u >> 4]);
                m_text.push_back(kHex[u & 15]);
            } else if (const std::size_t length = invisibleAt(text, i, codePoint); length != 0) {
                m_text.append("\\u");
                for (int shift = 12; shift >= 0; shift -= 4)
                    m_text.push_back(kHex[(codePoint >> shift) & 15]);
                i += length - 1;
            } else {
                m_text.push_back(c);
            }
        }
    }
}

// An empty buffer returns without touching the stream. After a failure the text is still cleared,
// so the buffer cannot grow without limit. fflush follows fwrite so each block reaches a pipe or
// terminal right away.
void OutputBuffer::flush() {
    if (m_text.empty())
        return;
    if (m_ok && std::fwrite(m_text.data(), 1, m_text.size(), m_stream) != m_text.size())
        m_ok = false;
    if (m_ok && std::fflush(m_stream) != 0)
        m_ok = false;
    m_text.clear();
}

}  // namespace qb::tool

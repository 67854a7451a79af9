#include "output_buffer.h"

namespace qb::tool {

void OutputBuffer::appendLeft(std::string_view text, std::size_t width) {
    m_text.append(text);
    std::size_t shown = 0;
    for (char c : text)
        shown += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    if (shown < width)
        m_text.append(width - shown, ' ');
}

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
    const std::uint64_t magnitude = 0 - static_cast<std::uint64_t>(value);
    std::size_t length = 1;
    for (std::uint64_t v = magnitude; v >= 10; v /= 10)
        ++length;
    if (length + 1 < width)
        m_text.append(width - length - 1, ' ');
    m_text.push_back('-');
    appendUnsigned(magnitude);
}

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

void OutputBuffer::appendHex32(std::uint32_t value) {
    static constexpr char kHex[] = "0123456789abcdef";
    char digits[8];
    for (int i = 7; i >= 0; --i) {
        digits[i] = kHex[value & 15];
        value >>= 4;
    }
    m_text.append(digits, 8);
}

void OutputBuffer::appendTwoDigits(int value) {
    m_text.push_back(static_cast<char>('0' + (value / 10) % 10));
    m_text.push_back(static_cast<char>('0' + value % 10));
}

void OutputBuffer::appendPrintable(std::string_view text) {
    for (char c : text)
        m_text.push_back((static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c);
}

void OutputBuffer::appendJsonEscaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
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
            } else {
                m_text.push_back(c);
            }
        }
    }
}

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

#pragma once
// OutputBuffer: builds output text in one large buffer and writes it to a
// stdio stream in big blocks, with hand-rolled number formatting (listing
// hundreds of thousands of entries must not be bound by printf).

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qb::tool {

class OutputBuffer {
public:
    static constexpr std::size_t kFlushAt = 64 * 1024;

    explicit OutputBuffer(std::FILE* stream) : m_stream(stream) { m_text.reserve(kFlushAt + 4096); }
    ~OutputBuffer() { flush(); }
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    void append(std::string_view text) { m_text.append(text); }
    void append(char c) { m_text.push_back(c); }
    void appendSpaces(std::size_t count) { m_text.append(count, ' '); }
    // Text left-aligned in a column of width characters (UTF-8 sequences count once).
    void appendLeft(std::string_view text, std::size_t width);
    // Decimal number right-aligned in a column of width characters.
    void appendUnsigned(std::uint64_t value, std::size_t width = 0);
    void appendSigned(std::int64_t value, std::size_t width = 0);
    void appendOctal(std::uint32_t value, std::size_t width = 0);
    // Eight lower-case hex digits.
    void appendHex32(std::uint32_t value);
    // Two digits with a leading zero.
    void appendTwoDigits(int value);
    // UTF-8 text with the characters that would act rather than show written out, so one
    // entry stays one line and "a<U+202E>fdp.exe" cannot pass for "aexe.pdf". The window's
    // convention (widgets/shown_name.h): \t \n \r; other C0 controls and DEL as \x1B, \x7F;
    // C1 controls, U+2028, U+2029 and the bidirectional controls (U+061C, U+200E, U+200F,
    // U+202A-U+202E, U+2066-U+2069) as \u{202E}. Anything else, '\' included, as it is.
    void appendShown(std::string_view text);
    // Text as the inside of a JSON string. Besides what JSON requires, DEL, the C1 controls,
    // U+2028, U+2029 and the bidirectional controls are written as \u escapes, so a reader
    // sees them in the raw text and gets the same string back.
    void appendJsonEscaped(std::string_view text);

    // Writes out what is buffered once the buffer is large enough.
    void maybeFlush() {
        if (m_text.size() >= kFlushAt)
            flush();
    }
    void flush();
    // False once a write failed (for example a closed pipe).
    bool ok() const { return m_ok; }

private:
    std::FILE* m_stream;
    std::string m_text;
    bool m_ok = true;
};

}  // namespace qb::tool

/*
 * Checks the engine's code page 437 to UTF-8 conversion against Python's own codec, and its UTF-8
 * validity check against a table of well-formed and malformed byte strings.
 */
#include "test_support.h"

#include "engine/name_decoding.h"

#include <gtest/gtest.h>

namespace qb::engine::test {
namespace {

// Every high byte of code page 437 against Python's codec.
TEST(NameDecoding, Cp437TableMatchesPython) {
    QB_REQUIRE_TOOLS("python3");
    // Python decodes bytes 128 to 255 as cp437 and writes the UTF-8 result raw to stdout, so r.out
    // holds the expected text for those 128 bytes in order.
    RunResult r = run({"python3", "-c",
                       "import sys; sys.stdout.buffer.write(bytes(range(128, 256)).decode('cp437').encode('utf-8'))"});
    ASSERT_EQ(r.exitCode, 0);
    std::string high;
    // Only the high half is compared, and both sides take the bytes in the same ascending order.
    for (int b = 128; b < 256; ++b)
        high.push_back(static_cast<char>(b));
    std::string ours;
    appendCp437AsUtf8(high, ours);
    EXPECT_EQ(ours, r.out);
}

TEST(NameDecoding, Utf8Validity) {
    const struct {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"Gr\xc3\xbc\xc3\x9f" "e", true},
        {"\xe2\x82\xac", true},               // U+20AC
        {"\xf0\x9f\x98\x80", true},           // U+1F600
        {"\xc3", false},                      // cut short
        {"\xc0\xaf", false},                  // overlong '/'
        {"\xe0\x80\xaf", false},              // overlong '/'
        {"\xed\xa0\x80", false},              // surrogate
        {"\xf4\x90\x80\x80", false},          // above U+10FFFF
        {"\x80", false},                      // lone continuation byte
        {"ok\xe2\x82", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;
}

}  // namespace
}  // namespace qb::engine::test

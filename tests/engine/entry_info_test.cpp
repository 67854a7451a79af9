/*
 * Checks the helpers that turn archive metadata into listing data: compressionRatio's rounded
 * percent saved, methodName alongside the codec table's decode and encode support, and
 * describeEntry's mapping of a CentralEntry into EntryInfo attributes, Unix mode, folder and link
 * flags and encryption strength. Each test runs a table of cases, or a sequence of changes to one
 * entry, through a helper and compares the fields.
 */
#include "engine/codecs/codec_table.h"
#include "engine/entry_info.h"

#include <gtest/gtest.h>

namespace qb::engine {
namespace {

// Percent saved rounds half up and is 0 when nothing is saved: 3 to 1 gives 66.7 → 67, 1000 to 995
// gives 0.5 → 1, 1000 to 996 gives 0.4 → 0, 200 to 1 gives 99.5 → 100.
TEST(EntryInfo, CompressionRatioIsPercentSavedRounded) {
    const struct {
        std::int64_t size, packed;
        int ratio;
    } cases[] = {
        {0, 0, 0},       {0, 10, 0},     {100, 50, 50},  {100, 100, 0},  {100, 130, 0},
        {3, 1, 67},      {1000, 995, 1}, {1000, 996, 0}, {200, 1, 100},  {100, 0, 100},
        {std::int64_t{1} << 62, std::int64_t{1} << 61, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compressionRatio(c.size, c.packed), c.ratio) << c.size << " -> " << c.packed;
}

// What listings call each method, and what the engine can decode and write.
// zstd's early number 20 decodes but is listed by its number.
TEST(EntryInfo, MethodNamesAndWhatTheEngineDecodesAndWrites) {
    const struct {
        int method;
        const char* name;
        bool decodes, encodes;
    } cases[] = {
        {0, "Stored", true, true},       {8, "Deflate", true, true},      {9, "Deflate64", true, false},
        {12, "BZip2", true, false},      {14, "LZMA", true, false},       {20, "Method 20", true, false},
        {93, "Zstd", true, false},       {95, "XZ", true, false},         {99, "AES", false, false},
        {1, "Method 1", false, false},   {98, "Method 98", false, false}, {65535, "Method 65535", false, false},
    };
    for (const auto& c : cases) {
        // 16 bytes hold the longest name here, "Method 65535", plus its terminator.
        char buffer[16];
        EXPECT_STREQ(methodName(c.method, buffer), c.name) << c.method;
        const auto method = static_cast<std::uint16_t>(c.method);
        EXPECT_EQ(codecs::isSupportedMethod(method), c.decodes) << c.method;
        EXPECT_EQ(codecs::canEncodeMethod(method), c.encodes) << c.method;
    }
}

// The host goes in versionMadeBy's high byte, with a fixed low byte of 30.
CentralEntry made(std::uint8_t host, std::uint32_t external, std::string name) {
    CentralEntry e;
    e.versionMadeBy = static_cast<std::uint16_t>(host << 8 | 30);
    e.externalAttributes = external;
    e.name = std::move(name);
    return e;
}

// As the cases show, a leading dot in the last name part means hidden, and a mode without owner
// write means read-only. A DOS host's high bits count as a mode only when 0x8000 is set in the low
// word.
TEST(EntryInfo, AttributesTypeAndMode) {
    const struct {
        const char* label;
        CentralEntry entry;
        int attributes;
        std::uint32_t mode;
        bool folder, link;
    } cases[] = {
        {"unix file", made(3, 0100644u << 16, "a/b.c"), AttrArchive, 0100644, false, false},
        {"unix read-only hidden", made(3, 0100400u << 16, "a/.rc"), AttrArchive | AttrReadOnly | AttrHidden, 0100400,
         false, false},
        {"unix hidden folder", made(3, 040700u << 16, "a/.git/"), AttrFolder | AttrHidden, 040700, true, false},
        {"unix folder by mode alone", made(3, 040755u << 16, "dir"), AttrFolder, 040755, true, false},
        {"unix link", made(3, 0120777u << 16, "l"), AttrArchive, 0120777, false, true},
        {"unix host without mode uses the DOS byte", made(3, 0x01, "x"), AttrReadOnly, 0, false, false},
        {"dos attributes", made(0, 0x27, "SYS.COM"), AttrArchive | AttrReadOnly | AttrHidden | AttrSystem, 0, false,
         false},
        {"dos folder by name", made(0, 0, "DIR/"), AttrFolder, 0, true, false},
        {"ntfs folder by attribute", made(10, 0x10, "DIR"), AttrFolder, 0, true, false},
        {"dos host with the Unix extension bit", made(0, (0100755u << 16) | 0x8020, "run.sh"), AttrArchive, 0100755,
         false, false},
        {"dos host, high bits without the extension bit", made(0, (0100755u << 16) | 0x20, "f"), AttrArchive, 0, false,
         false},
    };
    for (const auto& c : cases) {
        EntryInfo info;
        describeEntry(c.entry, info);
        EXPECT_EQ(info.xAttributes, c.attributes) << c.label;
        EXPECT_EQ(info.nUnixMode, c.mode) << c.label;
        EXPECT_EQ(info.bFolder, c.folder) << c.label;
        EXPECT_EQ(info.bSymlink, c.link) << c.label;
    }
}

// e and info are reused, so each step changes only the fields it sets; flags stay 1 from the
// second step on.
TEST(EntryInfo, EncryptionStrength) {
    CentralEntry e;
    EntryInfo info;
    describeEntry(e, info);
    EXPECT_EQ(info.nEncryptionStrength, 0);
    e.flags = 1;
    describeEntry(e, info);
    EXPECT_EQ(info.nEncryptionStrength, 1);
    e.flags = 1 | 0x40;  // PKWARE strong encryption
    describeEntry(e, info);
    EXPECT_EQ(info.nEncryptionStrength, kEncryptionUnsupported);
    e.flags = 1;
    e.method = 99;  // AES without its extra field
    describeEntry(e, info);
    EXPECT_EQ(info.nEncryptionStrength, kEncryptionUnsupported);
    EXPECT_EQ(info.xMethod, 99);
    // AES strengths 1, 2 and 3 give 128, 192 and 256, and xMethod reports the method inside the
    // AES field (93) rather than 99.
    for (std::uint8_t strength : {1, 2, 3}) {
        e.extra.hasAes = true;
        e.extra.aesStrength = strength;
        e.extra.aesMethod = 93;
        describeEntry(e, info);
        EXPECT_EQ(info.nEncryptionStrength, 64 + 64 * strength);
        EXPECT_EQ(info.xMethod, 93);
    }
}

}  // namespace
}  // namespace qb::engine

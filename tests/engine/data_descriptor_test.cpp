// Entries whose CRC and sizes follow their data in a data descriptor. The
// descriptor's layout is not marked in the archive (signature or not, 4- or
// 8-byte sizes), and an empty entry fits both widths; whatever the layout,
// removing a neighbour and repairing must keep the entry byte for byte, and
// the result must test clean.

#include "test_support.h"
#include "zip_builder.h"

#include "engine/zip_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace qb::engine::test {
namespace {

// Written through le32 at the head of the descriptor, only for cases whose signature flag is set.
constexpr std::uint32_t kDescriptorSig = 0x08074b50;

// withDescriptor adds a local Zip64 field for Zeros and Saturated, and sets the deferred local
// sizes to 0xffffffff only for Saturated.
enum class LocalZip64 {
    None,       // no Zip64 field in the local header
    Zeros,      // a Zip64 field, local sizes 0
    Saturated,  // a Zip64 field, local sizes 0xffffffff (as Python's zipfile streams)
};

// One archive shape: data is the packed bytes, size the uncompressed size the descriptor reports,
// and the flags pick signature, width and Zip64 fields; the CRC is derived in withDescriptor.
struct Case {
    const char* label;
    std::string data;  // stored as given
    std::uint16_t method;
    std::uint64_t size;  // uncompressed
    bool signature;
    bool wide;  // 8-byte sizes in the descriptor
    LocalZip64 local;
    bool centralZip64;
};

const std::string kHello = "hello, descriptor\n";
// Serves as the packed data of the deflate cases, which pair it with method 8 and an uncompressed
// size of 0, so their packed size (2) and uncompressed size differ.
const std::string kEmptyDeflate("\x03\x00", 2);

// The empty cases matter most: their sizes are zero, so nothing in the sizes shows whether 4 or 8
// bytes were written.
const Case kCases[] = {
    {"narrow", kHello, 0, kHello.size(), true, false, LocalZip64::None, false},
    {"narrow without signature", kHello, 0, kHello.size(), false, false, LocalZip64::None, false},
    {"narrow empty", "", 0, 0, true, false, LocalZip64::None, false},
    {"narrow empty without signature", "", 0, 0, false, false, LocalZip64::None, false},
    {"narrow empty deflate", kEmptyDeflate, 8, 0, true, false, LocalZip64::None, false},
    {"Zip64", kHello, 0, kHello.size(), true, true, LocalZip64::Zeros, false},
    {"Zip64 without signature", kHello, 0, kHello.size(), false, true, LocalZip64::Zeros, false},
    {"Zip64 empty", "", 0, 0, true, true, LocalZip64::Zeros, false},
    {"Zip64 empty without signature", "", 0, 0, false, true, LocalZip64::Zeros, false},
    {"Zip64 empty deflate, saturated local sizes", kEmptyDeflate, 8, 0, true, true, LocalZip64::Saturated, false},
    {"Zip64 in both headers", kHello, 0, kHello.size(), true, true, LocalZip64::Saturated, true},
    // Writers that ignore the rule tying the width to the Zip64 field.
    {"wide without a Zip64 field", kHello, 0, kHello.size(), true, true, LocalZip64::None, false},
    {"wide empty without a Zip64 field", "", 0, 0, true, true, LocalZip64::None, false},
    {"narrow despite a Zip64 field", kHello, 0, kHello.size(), true, false, LocalZip64::Zeros, false},
    {"narrow empty despite a Zip64 field", "", 0, 0, true, false, LocalZip64::Zeros, false},
};

// Only name and data are set; every other field keeps TestEntry's defaults.
TestEntry plain(std::string name, std::string data) {
    TestEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    return e;
}

// Flag 0x0008 makes x.bin's CRC and sizes come from the bytes after its data. The descriptor's
// length follows the flags: "narrow" gives 4+4+4+4 = 16 bytes, "Zip64 without signature" 4+8+8 =
// 20.
TestEntry withDescriptor(const Case& c) {
    TestEntry e = plain("x.bin", c.data);
    e.method = c.method;
    e.flags = 0x0008;
    // The CRC covers uncompressed data, so every empty case gets 0, including the deflate ones
    // whose data holds packed bytes that crcOf(c.data) would hash instead.
    e.crc = c.size == 0 ? 0 : crcOf(c.data);
    e.size = c.size;
    if (c.local != LocalZip64::None)
        e.localExtra = extraField(0x0001, le64(0) + le64(0));
    e.deferredSizes = c.local == LocalZip64::Saturated ? 0xffffffffu : 0u;
    e.zip64 = c.centralZip64;
    if (c.signature)
        e.afterData = le32(kDescriptorSig);
    e.afterData += le32(*e.crc);
    // Packed size comes first, then uncompressed size; the 32-bit casts lose nothing, since every
    // case's sizes are at most 18.
    e.afterData += c.wide ? le64(c.data.size()) + le64(c.size)
                          : le32(static_cast<std::uint32_t>(c.data.size())) + le32(static_cast<std::uint32_t>(c.size));
    return e;
}

// The bytes of each entry as built, local header to the end of its descriptor.
std::map<std::string, std::string> spansOf(const std::string& bytes, const std::vector<TestEntry>& entries) {
    // Recomputes the offsets from the same entries, so bytes must have been built from exactly
    // this vector.
    const BuiltLayout layout = layoutOf(entries);
    std::map<std::string, std::string> spans;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An entry ends where the next local header starts, or, for the last one, at the central
        // directory, so the span includes its descriptor.
        const std::uint64_t end =
            i + 1 < entries.size() ? layout.localHeaderOffsets[i + 1] : layout.centralDirOffset;
        spans[entries[i].name] = bytes.substr(layout.localHeaderOffsets[i], end - layout.localHeaderOffsets[i]);
    }
    return spans;
}

// Empty when the peer tools that are installed accept the archive, else what they said.
std::string peerComplaints(const std::string& archive) {
    // A tool that is not installed adds nothing, so with neither unzip nor 7zz present the result
    // is empty.
    std::string said;
    if (peerTool("unzip"))
        if (RunResult r = run({"unzip", "-tq", archive}); r.exitCode != 0)
            said += "unzip: " + r.out + r.err;
    if (peerTool("7zz"))
        if (RunResult r = run({"7zz", "t", archive}); r.exitCode != 0)
            said += "7zz: " + r.out + r.err;
    return said;
}

// Each case follows a.txt, either last or before c.txt. After each removal or repair, the output
// must begin with the kept entries' original spans in order, with a directory header right after,
// and pass the engine's test and the peers.
TEST(DataDescriptor, NeighboursRemovedAndRepairsKeepTheEntryByteForByte) {
    for (const Case& c : kCases) {
        for (const bool last : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (last ? ", last entry" : ", between two entries"));
            std::vector<TestEntry> entries{plain("a.txt", "alpha\n"), withDescriptor(c)};
            if (!last)
                entries.push_back(plain("c.txt", "gamma gamma\n"));
            const std::string bytes = buildZip(entries);
            const auto spans = spansOf(bytes, entries);

            TempDir dir;
            const std::string source = dir.file("source.zip");
            writeFile(source, bytes);
            // The source must already satisfy the peers, so a later failure belongs to the
            // engine's output and not to how the archive was built.
            ASSERT_EQ(peerComplaints(source), "") << "the peers take the source as it is";

            struct Operation {
                const char* what;
                std::vector<std::string> kept;  // in order
            };
            // Removal keeps the rest in order; repair rewrites the whole archive through
            // WriteArchiveAs, keeping every entry.
            std::vector<Operation> operations{{"remove a.txt", {"x.bin"}}, {"repair", {"a.txt", "x.bin"}}};
            if (!last) {
                operations[0].kept.push_back("c.txt");
                operations[1].kept.push_back("c.txt");
                // Only with c.txt present can removing it leave x.bin as the last entry before the
                // directory.
                operations.push_back({"remove c.txt", {"a.txt", "x.bin"}});
            }
            // Without its directory, the end of the entry is found by the descriptor's signature.
            if (c.signature)
                operations.push_back({"repair without directory", operations[1].kept});

            for (const Operation& op : operations) {
                SCOPED_TRACE(op.what);
                const std::string what = op.what;
                const std::string result = dir.file("result.zip");
                ZipEngine engine;
                int rc = 0;
                if (what.starts_with("remove")) {
                    writeFile(result, bytes);
                    engine.ZipFilename = result;
                    // Drops "remove " (7 characters), so "remove a.txt" passes "a.txt".
                    engine.FilesToProcess = what.substr(7);
                    rc = engine.RemoveArchiveFiles();
                } else {
                    const std::string damaged = dir.file("damaged.zip");
                    // The directory-less copy is cut at centralDirOffset, so the engine must find
                    // each entry's end from the entry bytes alone.
                    writeFile(damaged, what == "repair" ? bytes : bytes.substr(0, layoutOf(entries).centralDirOffset));
                    engine.ZipFilename = damaged;
                    rc = engine.WriteArchiveAs(result);
                }
                if (rc != 0) {
                    ADD_FAILURE() << "result " << rc << ": " << engine.lastResultDetail();
                    // A failed operation leaves no result to compare, so its checks are skipped.
                    continue;
                }
                std::string expected;
                for (const std::string& name : op.kept)
                    expected += spans.at(name);
                const std::string after = readFile(result);
                // Prefix equality shows x.bin's header, data and descriptor were copied unchanged,
                // whatever their width or signature.
                EXPECT_EQ(after.substr(0, expected.size()), expected);
                // compare gives 0 only when a directory header signature sits right after the kept
                // spans, so no bytes are left between them.
                EXPECT_EQ(after.compare(expected.size(), 4, "PK\x01\x02"), 0) << "the directory follows the entries";

                ZipEngine tester;
                tester.ZipFilename = result;
                EXPECT_EQ(tester.TestArchive(), 0) << tester.lastResultDetail();
                EXPECT_EQ(peerComplaints(result), "");
            }
        }
    }
}

// Python's zipfile writing to a pipe: Zip64 fields in the local headers and
// 8-byte descriptors for every entry, none in the directory, so an empty
// entry's sizes cannot tell the width.
TEST(DataDescriptor, StreamedByPythonWithZip64Descriptors) {
    // Skips the test when python3 is missing.
    QB_REQUIRE_TOOLS("python3");
    TempDir dir;
    const std::string archive = dir.file("streamed.zip");
    // Pipe offers only write and flush, so zipfile cannot seek back to fill in sizes and puts them
    // in descriptors.
    const char* script = R"(
import sys, zipfile
class Pipe:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(sys.argv[1], 'wb') as raw:
    with zipfile.ZipFile(Pipe(raw), 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in [('a.txt', b'alpha\n' * 40), ('empty', b''), ('c.txt', b'gamma\n' * 30), ('also empty', b'')]:
            with z.open(name, 'w', force_zip64=True) as f:
                f.write(data)
)";
    RunResult made = run({"python3", "-c", script, archive});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string bytes = readFile(archive);
    // Confirms signed descriptors were written, so the removals below exercise them.
    ASSERT_NE(bytes.find(std::string("PK\x07\x08", 4)), std::string::npos);

    // Each entry of the source, local header to the next record, in order.
    std::map<std::string, std::string> spans;
    // Walks local headers from offset 0 while a local header signature sits at at, stopping at the
    // first other record.
    for (std::size_t at = 0; bytes.compare(at, 4, "PK\x03\x04") == 0;) {
        // Reads a little-endian 16-bit value at i.
        const auto u16 = [&](std::size_t i) {
            return static_cast<std::size_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
        };
        // Data begins after the 30-byte fixed header, the name (length at 26) and the extra field
        // (length at 28): "a.txt" with a 20-byte extra starts its data at at+55.
        const std::size_t data = at + 30 + u16(at + 26) + u16(at + 28);
        // A failed find returns npos, the largest size_t, so min picks the nearer record that was
        // found.
        const std::size_t next = std::min(bytes.find("PK\x03\x04", data), bytes.find("PK\x01\x02", data));
        spans[bytes.substr(at + 30, u16(at + 26))] = bytes.substr(at, next - at);
        at = next;
    }
    // All four entries must have been reached by the walk.
    ASSERT_EQ(spans.size(), 4u);

    const struct {
        const char* remove;
        std::vector<std::string> kept;
    } rows[] = {
        {"a.txt", {"empty", "c.txt", "also empty"}},
        {"c.txt", {"a.txt", "empty", "also empty"}},
        {"empty", {"a.txt", "c.txt", "also empty"}},
        {"also empty", {"a.txt", "empty", "c.txt"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.remove);
        // RemoveArchiveFiles rewrites the archive in place, so each row starts again from the
        // source bytes.
        writeFile(archive, bytes);
        ZipEngine engine;
        engine.ZipFilename = archive;
        engine.FilesToProcess = row.remove;
        ASSERT_EQ(engine.RemoveArchiveFiles(), 0) << engine.lastResultDetail();
        ZipEngine tester;
        tester.ZipFilename = archive;
        EXPECT_EQ(tester.TestArchive(), 0) << tester.lastResultDetail();
        std::string expected;
        for (const std::string& name : row.kept)
            expected += spans.at(name);
        const std::string after = readFile(archive);
        EXPECT_EQ(after.substr(0, expected.size()), expected);
        EXPECT_EQ(after.compare(expected.size(), 4, "PK\x01\x02"), 0) << "the directory follows the entries";
        // testzip returns None only when every entry reads back with a matching CRC; the printed
        // names must be the kept ones, in order.
        const RunResult python = run({"python3", "-c",
                                      "import sys, zipfile\n"
                                      "z = zipfile.ZipFile(sys.argv[1])\n"
                                      "assert z.testzip() is None\n"
                                      "print('\\n'.join(z.namelist()))\n",
                                      archive});
        EXPECT_EQ(python.exitCode, 0) << python.err;
        std::string listed;
        for (const std::string& name : row.kept)
            listed += name + "\n";
        EXPECT_EQ(python.out, listed);
        EXPECT_EQ(peerComplaints(archive), "");
    }
}

}  // namespace
}  // namespace qb::engine::test

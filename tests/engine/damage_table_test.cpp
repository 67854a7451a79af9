// Damaged archives as tables of cases. Small archives of every method the
// engine reads (and AES, Zip64, data descriptors) are cut short at every 32nd
// of their length and get one flipped byte in each of their regions. Listing,
// testing, extraction and repair must each answer with a code that fits the
// damage, extract every entry the damage did not touch byte-exact, never write
// an entry's name with other bytes than the entry's own, and the repaired copy
// must hold every entry whose bytes are intact.

#include "extract_support.h"
#include "packers.h"
#include "test_support.h"
#include "zip_builder.h"

#include "engine/byte_source.h"
#include "engine/zip_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include <unistd.h>

namespace qb::engine::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "damage";

struct Sample {
    std::string name;
    std::string bytes;
    std::map<std::string, std::string> plain;  // entry name -> its bytes
};

std::string text(std::size_t n, int seed) {
    std::string out;
    for (int i = 0; out.size() < n; ++i)
        out += "line " + std::to_string((i * 7 + seed) % 31) + " of a small damaged archive\n";
    out.resize(n);
    return out;
}

// Three entries: text, random bytes in a folder, text again.
std::vector<std::pair<std::string, std::string>> samplePlain() {
    return {{"a.txt", text(700, 1)}, {"dir/b.bin", randomBytes(300, 5)}, {"c.txt", text(500, 2)}};
}

using Pack = Packed (*)(const std::string& plain);

Sample sampleOf(const std::string& name, Pack pack, bool zip64 = false, bool descriptor = false, bool aes = false) {
    Sample s{name, {}, {}};
    std::vector<TestEntry> entries;
    for (const auto& [entryName, plain] : samplePlain()) {
        const Packed packed = pack(plain);
        TestEntry e;
        e.name = entryName;
        e.data = packed.data;
        e.method = packed.method;
        e.flags = packed.flags;
        e.crc = crcOf(plain);
        e.size = plain.size();
        e.zip64 = zip64;
        if (aes) {
            e.data = aesEntryData(kPassword, 128, packed.data);
            e.method = 99;
            e.flags |= 1;
            e.crc = 0;  // AE-2: the authentication code protects the data
            e.centralExtra = aesExtra(1, packed.method);
            e.localExtra = e.centralExtra;
        }
        if (descriptor) {
            e.flags |= 0x0008;
            e.deferredSizes = 0;
            e.afterData = le32(0x08074b50) + le32(*e.crc) + le32(static_cast<std::uint32_t>(e.data.size())) +
                          le32(static_cast<std::uint32_t>(plain.size()));
        }
        entries.push_back(e);
        s.plain[entryName] = plain;
    }
    ArchiveOptions options;
    options.zip64End = zip64;
    s.bytes = buildZip(entries, options);
    return s;
}

const std::vector<Sample>& samples() {
    static const std::vector<Sample> all = [] {
        const Pack stored = [](const std::string& p) { return Packed{0, 0, p}; };
        const Pack deflate = [](const std::string& p) { return Packed{8, 0, deflateOf(p)}; };
        return std::vector<Sample>{
            sampleOf("stored", stored),
            sampleOf("deflate", deflate),
            sampleOf("bzip2", [](const std::string& p) { return Packed{12, 0, bzip2Of(p)}; }),
            sampleOf("lzma", [](const std::string& p) { return zipLzmaOf(p, true); }),
            sampleOf("zstd", [](const std::string& p) { return Packed{93, 0, zstdFrameOf(p, 3)}; }),
            sampleOf("xz", [](const std::string& p) { return Packed{95, 0, xzOf(p)}; }),
            sampleOf("aes_deflate", deflate, false, false, true),
            sampleOf("zip64", deflate, true),
            sampleOf("descriptor", deflate, false, true),
        };
    }();
    return all;
}

// Where each record of a (well-formed) archive lies.
enum class Kind { LocalHeader, Data, Descriptor, CentralRecord, Zip64Records, EndRecord };

const char* kindName(Kind k) {
    switch (k) {
    case Kind::LocalHeader: return "local header";
    case Kind::Data: return "data";
    case Kind::Descriptor: return "data descriptor";
    case Kind::CentralRecord: return "central directory";
    case Kind::Zip64Records: return "Zip64 end records";
    case Kind::EndRecord: return "end record";
    }
    return "?";
}

struct Region {
    Kind kind;
    int entry;  // -1 for the archive's own records
    std::uint64_t begin, end;
};

std::uint64_t le(const std::string& z, std::uint64_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(z.at(at + static_cast<std::uint64_t>(i)));
    return v;
}

std::vector<Region> regionsOf(const std::string& z) {
    std::vector<Region> out;
    const std::uint64_t eocd = z.rfind(std::string("PK\5\6", 4));
    std::uint64_t cdStart = le(z, eocd + 16, 4);
    std::uint64_t count = le(z, eocd + 10, 2);
    if (eocd >= 20 && z.compare(eocd - 20, 4, std::string("PK\6\7", 4)) == 0) {
        const std::uint64_t record = le(z, eocd - 20 + 8, 8);
        count = le(z, record + 32, 8);
        cdStart = le(z, record + 48, 8);
        out.push_back({Kind::Zip64Records, -1, record, eocd});
    }
    out.push_back({Kind::EndRecord, -1, eocd, z.size()});
    struct Local {
        std::uint64_t header, packed;
    };
    std::vector<Local> locals;
    std::uint64_t at = cdStart;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t n = le(z, at + 28, 2), m = le(z, at + 30, 2), k = le(z, at + 32, 2);
        std::uint64_t packed = le(z, at + 20, 4), offset = le(z, at + 42, 4);
        // Zip64 values, in the field's order, for the saturated ones.
        for (std::uint64_t e = at + 46 + n; e + 4 <= at + 46 + n + m;) {
            const std::uint64_t id = le(z, e, 2), len = le(z, e + 2, 2);
            if (id == 1) {
                std::uint64_t v = e + 4;
                if (le(z, at + 24, 4) == 0xffffffff)
                    v += 8;
                if (packed == 0xffffffff)
                    packed = le(z, v, 8), v += 8;
                if (offset == 0xffffffff)
                    offset = le(z, v, 8);
            }
            e += 4 + len;
        }
        out.push_back({Kind::CentralRecord, static_cast<int>(i), at, at + 46 + n + m + k});
        locals.push_back({offset, packed});
        at += 46 + n + m + k;
    }
    for (std::size_t i = 0; i < locals.size(); ++i) {
        const std::uint64_t h = locals[i].header;
        const std::uint64_t data = h + 30 + le(z, h + 26, 2) + le(z, h + 28, 2);
        const std::uint64_t next = i + 1 < locals.size() ? locals[i + 1].header : cdStart;
        out.push_back({Kind::LocalHeader, static_cast<int>(i), h, data});
        out.push_back({Kind::Data, static_cast<int>(i), data, data + locals[i].packed});
        if (data + locals[i].packed < next)
            out.push_back({Kind::Descriptor, static_cast<int>(i), data + locals[i].packed, next});
    }
    return out;
}

// What the four operations made of one damaged archive.
struct Outcome {
    int list = -1, test = -1, extract = -1, repair = -1;
    std::set<std::string> listed;
    std::map<std::string, std::string> extracted;  // relative path -> bytes
    std::map<std::string, std::string> repaired;   // entry -> bytes, or "<failed N>"
    int repairedRead = 0;                          // the result of reading the repaired copy
};

Outcome runAll(const TempDir& dir, const std::string& bytes, int caseNumber) {
    Outcome o;
    const std::string archive = dir.file("case.zip");
    writeFile(archive, bytes);
    ZipEngine zip;
    zip.ZipFilename = archive;
    zip.EncryptionPassword = kPassword;
    zip.ThreadCount = 1 + caseNumber % 2;  // in order and on workers, in turn
    zip.ListingFile = [&](ListingFileArgs& e) { o.listed.insert(e.sFilename); };
    o.list = zip.ListArchive();
    o.test = zip.TestArchive(true);
    const fs::path out = dir.path() / ("out" + std::to_string(caseNumber));
    zip.UnzipToFolder = out.string();
    o.extract = zip.ExtractFiles();
    o.extracted = readTree(out);
    fs::remove_all(out);
    const std::string repaired = dir.file("repaired.zip");
    fs::remove(repaired);
    o.repair = zip.WriteArchiveAs(repaired);
    if (fs::exists(repaired)) {
        const std::string copy = readFile(repaired);
        MemoryByteSource source(copy);
        ResultCode rc;
        o.repaired = readEntries(source, kPassword, rc);
        o.repairedRead = static_cast<int>(rc);
    }
    return o;
}

using Codes = std::set<int>;
const Codes kEntryDamage{510, 516, 517, 518};
const Codes kArchiveDamage{502, 503, 504, 506, 507};

Codes operator+(Codes a, const Codes& b) {
    a.insert(b.begin(), b.end());
    return a;
}

std::string show(const Codes& codes) {
    std::string s;
    for (int c : codes)
        s += (s.empty() ? "" : " ") + std::to_string(c);
    return "{" + s + "}";
}

// The checks every case shares: nothing is written under an entry's name but
// the entry's own bytes; `intactForExtract` come out byte-exact; the repaired
// copy holds `intactForRepair` byte-exact and nothing under an entry's name
// that reads back as other bytes.
void checkEntries(const Sample& s, const Outcome& o, const std::set<std::string>& intactForExtract,
                  const std::set<std::string>& intactForRepair, const std::string& where) {
    for (const auto& [name, bytes] : o.extracted) {
        auto it = s.plain.find(name);
        if (it != s.plain.end()) {
            EXPECT_TRUE(bytes == it->second) << where << ": " << name << " was extracted with other bytes";
        }
    }
    for (const std::string& name : intactForExtract) {
        auto it = o.extracted.find(name);
        EXPECT_TRUE(it != o.extracted.end() && it->second == s.plain.at(name))
            << where << ": the intact entry " << name << " was not extracted byte-exact";
    }
    for (const auto& [name, bytes] : o.repaired) {
        auto it = s.plain.find(name);
        if (it != s.plain.end() && bytes.rfind("<failed", 0) != 0) {
            EXPECT_TRUE(bytes == it->second) << where << ": the repaired copy holds other bytes for " << name;
        }
    }
    for (const std::string& name : intactForRepair) {
        auto it = o.repaired.find(name);
        EXPECT_TRUE(it != o.repaired.end() && it->second == s.plain.at(name))
            << where << ": the repaired copy lacks the intact entry " << name;
    }
}

void expectIn(int code, const Codes& allowed, const std::string& what) {
    EXPECT_TRUE(allowed.count(code)) << what << " gave " << code << ", expected one of " << show(allowed);
}

// The table writes hundreds of small archives and repaired copies, and each
// copy is flushed to the disk; in memory (tmpfs) that costs nothing.
fs::path scratchFolder() {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return fs::temp_directory_path();
}

class DamageTable : public ::testing::TestWithParam<std::size_t> {};

std::string sampleName(const ::testing::TestParamInfo<std::size_t>& info) { return samples()[info.param].name; }

// Cut at every 32nd: the end records are gone, so listing, testing and
// extraction end at once; the repaired copy keeps every entry that lies
// wholly before the cut.
TEST_P(DamageTable, CutShort) {
    const Sample& s = samples()[GetParam()];
    const std::vector<Region> regions = regionsOf(s.bytes);
    TempDir dir(scratchFolder());
    for (int k = 0; k < 32; ++k) {
        const std::uint64_t cut = s.bytes.size() * static_cast<std::uint64_t>(k) / 32;
        const std::string where = s.name + " cut at " + std::to_string(cut) + "/" + std::to_string(s.bytes.size());
        const Outcome o = runAll(dir, s.bytes.substr(0, cut), k);
        expectIn(o.list, kArchiveDamage, where + ": listing");
        expectIn(o.test, kArchiveDamage, where + ": testing");
        expectIn(o.extract, kArchiveDamage, where + ": extraction");
        EXPECT_TRUE(o.extracted.empty()) << where;

        std::set<std::string> whole;
        std::set<int> lost;
        for (const Region& r : regions)
            if (r.entry >= 0 && r.kind != Kind::CentralRecord && r.end > cut)
                lost.insert(r.entry);
        int index = 0;
        for (const auto& [name, plain] : samplePlain())
            if (!lost.count(index++))
                whole.insert(name);
        expectIn(o.repair, whole.empty() ? Codes{502, 523} : Codes{0, 523}, where + ": repair");
        if (!lost.empty() && !whole.empty()) {
            // An entry that was begun and cut is reported lost; one whose
            // header is gone altogether cannot be seen.
            EXPECT_TRUE(o.repair == 523 || o.repaired.size() == whole.size()) << where;
        }
        checkEntries(s, o, {}, whole, where);
    }
}

// One byte flipped at the start, the middle and the end of each region.
TEST_P(DamageTable, FlippedByteInEachRegion) {
    const Sample& s = samples()[GetParam()];
    const std::vector<Region> regions = regionsOf(s.bytes);
    const bool zip64 = std::any_of(regions.begin(), regions.end(), [](const Region& r) { return r.kind == Kind::Zip64Records; });
    EXPECT_EQ(zip64, s.name == "zip64");
    TempDir dir(scratchFolder());
    int caseNumber = 0;
    std::vector<std::string> names;
    for (const auto& [name, plain] : samplePlain())
        names.push_back(name);
    for (const Region& r : regions) {
        ASSERT_LT(r.begin, r.end) << kindName(r.kind);
        std::set<std::uint64_t> positions{r.begin, r.begin + (r.end - r.begin) / 2, r.end - 1};
        for (const std::uint64_t at : positions) {
            std::string bytes = s.bytes;
            bytes[at] = static_cast<char>(bytes[at] ^ 0xff);
            const std::string where = s.name + ": " + kindName(r.kind) +
                                      (r.entry >= 0 ? " of " + names[static_cast<std::size_t>(r.entry)] : "") +
                                      ", byte " + std::to_string(at);
            const Outcome o = runAll(dir, bytes, caseNumber++);

            // Which entries the damage leaves alone. Extraction: the others,
            // when the damage is in an entry's local records, or in its
            // directory record and the directory still reads to its end; a
            // directory that does not is refused as a whole (nothing is
            // written). Repair, which may scan the local headers instead:
            // every entry whose own records are untouched.
            std::set<std::string> intactForExtract, intactForRepair;
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (r.entry == static_cast<int>(i))
                    continue;
                intactForRepair.insert(names[i]);
                if (r.entry >= 0 && (r.kind != Kind::CentralRecord || o.list == 0))
                    intactForExtract.insert(names[i]);
            }
            if (o.list != 0) {
                EXPECT_TRUE(o.extracted.empty()) << where;
            }

            Codes list{0}, entryOps{0};
            switch (r.kind) {
            case Kind::LocalHeader:
            case Kind::Data:
                // 511: the salt or password verifier of an AES entry.
                entryOps = Codes{0, 503, 511} + kEntryDamage;
                break;
            case Kind::Descriptor:
                break;  // sizes come from the central directory: the descriptor is not read
            case Kind::CentralRecord:
                list = {0, 503};
                entryOps = Codes{0, 503, 511, 512, 513} + kEntryDamage;
                break;
            case Kind::Zip64Records:
            case Kind::EndRecord:
                list = Codes{0} + kArchiveDamage;
                entryOps = Codes{0, 511, 512, 513} + kArchiveDamage + kEntryDamage;
                break;
            }
            expectIn(o.list, list, where + ": listing");
            expectIn(o.test, entryOps, where + ": testing");
            expectIn(o.extract, entryOps, where + ": extraction");
            expectIn(o.repair, {0, 523}, where + ": repair");
            // A clean test vouches for every entry it listed.
            if (o.test == 0 && o.list == 0 && o.listed == std::set<std::string>(names.begin(), names.end())) {
                EXPECT_EQ(o.extract, 0) << where;
                for (const std::string& name : names)
                    intactForExtract.insert(name);
            }
            checkEntries(s, o, intactForExtract, intactForRepair, where);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, DamageTable, ::testing::Range<std::size_t>(0, 9), sampleName);

// Each kind of damage to one entry, with the code it must give. The damaged
// entry comes second, after a sound one that must come out whatever happens,
// and testing, extraction, the command-line tool, a self-extractor and repair
// all name it.
TEST(DamageCodes, EachDamageHasItsOwnCodeAndNamesTheEntry) {
    const std::string plain = text(3000, 3);
    const std::string deflated = deflateOf(plain);
    struct Row {
        const char* what;
        std::function<void(TestEntry&)> damage;
        ResultCode code;
        const char* detail;                      // part of the detail text
        std::function<void(std::string&)> patch;  // a change to the finished archive
        const char* password = kPassword;
    };
    auto flip = [](std::string& data, std::size_t at) { data[at] = static_cast<char>(data[at] ^ 0x20); };
    auto aes = [&](TestEntry& e, const std::string& data, std::uint16_t method) {
        e.data = aesEntryData(kPassword, 256, data);
        e.method = 99;
        e.flags = 1;
        e.crc = 0;
        e.centralExtra = aesExtra(3, method);
    };
    const Row rows[] = {
        {"clean decode, wrong CRC", [&](TestEntry& e) { e.crc = crcOf(plain) ^ 1; }, ResultCode::CrcError, "CRC error", {}},
        {"data longer than stated", [&](TestEntry& e) { e.size = plain.size() - 1; }, ResultCode::CrcError, "longer", {}},
        {"reserved deflate block type", [&](TestEntry& e) { e.data[0] = static_cast<char>(e.data[0] | 0x06); },
         ResultCode::BrokenStream, "compressed data is damaged", {}},
        {"deflate stream cut short", [&](TestEntry& e) { e.data.resize(e.data.size() / 2); }, ResultCode::TruncatedEntry,
         "ends before the stream does", {}},
        {"stored data shorter than stated",
         [&](TestEntry& e) {
             e.method = 0;
             e.data = plain;
             e.size = plain.size() + 10;
         },
         ResultCode::TruncatedEntry, "shorter than its stated size", {}},
        {"the file ends inside the entry", {}, ResultCode::TruncatedEntry, "runs past the end of the archive",
         [](std::string& z) {
             // The second central record's packed size, far past the end of the file.
             const std::size_t record = z.find(std::string("PK\1\2", 4), z.find(std::string("PK\1\2", 4)) + 4);
             z.replace(record + 20, 4, le32(0x00ffffff));
         }},
        {"changed AES data (stored)",
         [&](TestEntry& e) {
             aes(e, plain, 0);
             flip(e.data, 100);
         },
         ResultCode::AuthenticationFailed, "authentication code", {}},
        {"changed AES data (deflate)",
         [&](TestEntry& e) {
             aes(e, deflated, 8);
             flip(e.data, 40);
         },
         ResultCode::AuthenticationFailed, "authentication code", {}},
        {"changed authentication code",
         [&](TestEntry& e) {
             aes(e, deflated, 8);
             flip(e.data, e.data.size() - 1);
         },
         ResultCode::AuthenticationFailed, "authentication code", {}},
        {"wrong password", [&](TestEntry& e) { aes(e, deflated, 8); }, ResultCode::WrongPassword, "password", {}, "other"},
        {"unknown method", [&](TestEntry& e) { e.method = 77; }, ResultCode::UnsupportedMethod, "method 77", {}},
    };
    TempDir dir(scratchFolder());
    const std::string stub = (fs::path(QB_TOOL_PATH).parent_path() / "sfx.bin").string();
    EXPECT_TRUE(fs::exists(stub)) << "sfx.bin is built next to quillbark-zip";
    for (const Row& row : rows) {
        TestEntry good;
        good.name = "ok.txt";
        good.data = "sound data";
        TestEntry bad;
        bad.name = "dir/bad.bin";
        bad.method = 8;
        bad.data = deflated;
        bad.crc = crcOf(plain);
        bad.size = plain.size();
        if (row.damage)
            row.damage(bad);
        TestEntry later = good;
        later.name = "later/bad.too";
        later.crc = 1;  // damaged too: the first damaged entry is the one named
        std::string bytes = buildZip({good, bad, later});
        if (row.patch)
            row.patch(bytes);
        const std::string archive = dir.file("codes.zip");
        writeFile(archive, bytes);
        const int code = static_cast<int>(row.code);

        ZipEngine zip;
        zip.ZipFilename = archive;
        zip.EncryptionPassword = row.password;
        EXPECT_EQ(zip.TestArchive(true), code) << row.what;
        EXPECT_EQ(zip.lastResultEntry(), "dir/bad.bin") << row.what;
        EXPECT_NE(zip.lastResultDetail().find("dir/bad.bin"), std::string::npos) << row.what << ": " << zip.lastResultDetail();
        EXPECT_NE(zip.lastResultDetail().find(row.detail), std::string::npos) << row.what << ": " << zip.lastResultDetail();
        const std::string detail = zip.lastResultDetail();

        const fs::path out = dir.path() / "out";
        fs::remove_all(out);
        zip.UnzipToFolder = out.string();
        for (unsigned threads : {1u, 2u}) {
            zip.ThreadCount = threads;
            EXPECT_EQ(zip.ExtractFiles(), code) << row.what;
            EXPECT_EQ(zip.lastResultEntry(), "dir/bad.bin") << row.what;
            EXPECT_EQ(readTree(out), (std::map<std::string, std::string>{{"ok.txt", "sound data"}})) << row.what;
        }
        zip.ListArchive();
        EXPECT_EQ(zip.lastResultEntry(), "") << "a listing names no entry";

        RunResult t = run({QB_TOOL_PATH, "t", "-p", row.password, archive});
        EXPECT_EQ(t.exitCode, 1) << row.what;
        EXPECT_NE(t.err.find("quillbark-zip: " + detail + "\n"), std::string::npos) << row.what << ": " << t.err;
        EXPECT_NE(t.err.find("result " + std::to_string(code) + ": " + describeResult(code)), std::string::npos)
            << row.what << ": " << t.err;

        if (!row.patch && fs::exists(stub)) {
            ZipEngine maker;
            maker.ZipFilename = archive;
            maker.SfxBinaryModule = stub;
            const std::string exe = dir.file("codes.run");
            ASSERT_EQ(maker.WriteArchiveAs(exe), 0) << row.what;
            fs::remove_all(out);
            RunResult r = run({exe, "--text", "--yes", "-p", row.password, "-d", out.string()});
            EXPECT_EQ(r.exitCode, 1) << row.what << ": " << r.out << r.err;
            EXPECT_NE((r.out + r.err).find("dir/bad.bin"), std::string::npos) << row.what << ": " << r.out << r.err;
            EXPECT_EQ(readTree(out), (std::map<std::string, std::string>{{"ok.txt", "sound data"}})) << row.what;
        }

        // Repair checks what it can (not encrypted data: no password) and
        // names the first entry it drops.
        const std::string repaired = dir.file("repaired.zip");
        const int repair = zip.WriteArchiveAs(repaired);
        const bool checkable = row.code != ResultCode::WrongPassword && row.code != ResultCode::AuthenticationFailed &&
                               row.code != ResultCode::UnsupportedMethod;
        if (checkable) {
            EXPECT_EQ(repair, static_cast<int>(ResultCode::RepairLostEntries)) << row.what;
            EXPECT_NE(zip.lastResultDetail().find("dir/bad.bin"), std::string::npos) << row.what << ": " << zip.lastResultDetail();
        }
    }
}

}  // namespace
}  // namespace qb::engine::test

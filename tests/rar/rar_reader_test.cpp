// RarReader (RAR1) over our library: the walk, the entry choice, the stop
// request, the notifications and the error texts.
#include "rar/rar5_writer.h"
#include "rar/rar_error_text.h"
#include "rar/rar_reader.h"
#include "rar/rar_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qb::test {
namespace {

namespace fs = std::filesystem;
using rar::RarReader;

// The reader is pointed at the folder that holds the library named at build time by
// QB_UNRAR_LIBRARY.
std::string libraryFolder() { return fs::path(QB_UNRAR_LIBRARY).parent_path().string(); }

// A reader that records its notifications in order.
class RecordingReader {
public:
    // Each handler appends a line whose first word is the event kind, which eventsStartingWith
    // filters on. Lines keep their arrival order.
    RecordingReader() : reader(libraryFolder()) {
        reader.OnError = [this](RarReader&, int code) { events.push_back("error " + std::to_string(code)); };
        reader.OnComment = [this](RarReader&, rar::RarComment& c) {
            // The comment size is recorded as the reader reports it: 30 in the subblock case, one
            // more than the 29 characters of its text.
            events.push_back("comment " + std::string(c.buffer) + " (" + std::to_string(c.size) + ")");
        };
        reader.OnExtracting = [this](RarReader&, RARHeaderData& h) { events.push_back(std::string("extracting ") + h.FileName); };
        reader.OnExtract = [this](RarReader&, RARHeaderData& h, bool ok) {
            events.push_back(std::string("extracted ") + h.FileName + (ok ? " ok" : " failed"));
        };
    }
    RarReader reader;
    std::vector<std::string> events;

    // rfind(prefix, 0) == 0 matches only at position 0, so "error" selects "error 12" and never
    // "extracted …".
    std::vector<std::string> eventsStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& e : events)
            if (e.rfind(prefix, 0) == 0)
                out.push_back(e);
        return out;
    }
};

// Every test gets its own scratch folder through the fixture.
class RarReaderTest : public ::testing::Test {
protected:
    ScratchFolder dir;
};

TEST_F(RarReaderTest, ErrorTextTable) {
    // Codes 10 to 25 and 50 have their own texts. Every other code, including 0, 26 and -1, falls
    // back to "Unknown error".
    const std::vector<std::pair<int, std::string>> table = {
        {10, "End of archive"},
        {11, "Not enough memory to initialize data structures"},
        {12, "CRC error, data damaged"},
        {13, "File is not valid RAR archive"},
        {14, "Unknown comment format"},
        {15, "File open error"},
        {16, "File create error"},
        {17, "File close error"},
        {18, "Read error"},
        {19, "Write error"},
        {20, "Buffer is too small for comment"},
        {21, "Unknown error"},
        {22, "The file is encrypted and needs a password, which this program cannot use: it was skipped."},
        {23, "A file that this entry links or refers to could not be found: it was skipped."},
        {24, "The password is wrong: the file was skipped."},
        {25, "The file needs a larger dictionary (more memory to unpack) than is allowed: it was skipped."},
        {50, "UNRAR.dll not found"},
        {0, "Unknown error"},
        {26, "Unknown error"},
        {-1, "Unknown error"},
    };
    for (const auto& [code, text] : table)
        EXPECT_EQ(rar::ErrorText(code), text) << code;
}

TEST_F(RarReaderTest, MissingOrIncompleteLibraryGivesOneError50) {
    // Both a path that does not exist and a shared library that loads but is not the RAR library
    // must leave LoadedDLL false. ExtractArchive then returns false with exactly one error 50.
    for (const std::string& library : {std::string("/nonexistent/libunrar.so"), std::string("libz.so.1")}) {
        RarReader reader = RarReader::fromLibraryFile(library);
        EXPECT_FALSE(reader.LoadedDLL()) << library;
        std::vector<int> errors;
        reader.OnError = [&](RarReader&, int code) { errors.push_back(code); };
        reader.ArchiveName = dir / "any.rar";
        EXPECT_FALSE(reader.ExtractArchive());
        EXPECT_EQ(errors, std::vector<int>{50}) << library;
    }
    // As a control, the real library path loads.
    RarReader found = RarReader::fromLibraryFile(QB_UNRAR_LIBRARY);
    EXPECT_TRUE(found.LoadedDLL());
}

TEST_F(RarReaderTest, ExtractsEveryEntry) {
    struct Case {
        const char* archive;
        const std::vector<KnownEntry>* files;
    };
    // Each archive is paired with its known names and CRCs, which are compared after extraction.
    const Case cases[] = {{"test_read_format_rar_compress_normal.rar", &rar4NormalFiles()}, {kRar5Volume1, &rar5VolumeFiles()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        QB_REQUIRE_FIXTURE(path, c.archive);
        RecordingReader r;
        // A separate destination per archive keeps the file counts apart.
        const fs::path dest = dir.path() / fs::path(c.archive).stem();
        fs::create_directory(dest);
        r.reader.ArchiveName = path;
        r.reader.TargetDir = dest.string();
        EXPECT_TRUE(r.reader.ExtractArchive());
        EXPECT_TRUE(r.eventsStartingWith("error").empty());
        const auto files = filesBelow(dest);
        EXPECT_EQ(files.size(), c.files->size());
        for (const KnownEntry& k : *c.files)
            EXPECT_EQ(files.count(k.name) ? rar4::crc32(files.at(k.name)) : 0u, k.crc) << k.name;
    }
}

TEST_F(RarReaderTest, FilesToExtractIgnoresLetterCase) {
    QB_REQUIRE_FIXTURE(path, "test_read_format_rar_compress_normal.rar");
    // An upper-case form and a mixed-case form with a backslash both select only testdir/test.txt.
    // Matching therefore ignores letter case and accepts '\\' for '/'.
    for (const std::string wanted : {"TESTDIR/TEST.TXT", "TestDir\\Test.txt"}) {
        ScratchFolder dest;
        RecordingReader r;
        r.reader.ArchiveName = path;
        r.reader.TargetDir = dest.path().string();
        r.reader.FilesToExtract = {wanted};
        EXPECT_TRUE(r.reader.ExtractArchive()) << wanted;
        EXPECT_EQ(r.eventsStartingWith("extracting"), std::vector<std::string>{"extracting testdir/test.txt"}) << wanted;
        // Only the chosen entry is written, with its content checked exactly, CRLF included.
        EXPECT_EQ(filesBelow(dest.path()), (std::map<std::string, std::string>{{"testdir/test.txt", "test text document\r\n"}}));
    }
}

TEST_F(RarReaderTest, StopFromOnExtractingEndsTheRunAfterTheCurrentEntry) {
    QB_REQUIRE_FIXTURE(path, kRar5Volume1);
    RecordingReader r;
    r.reader.ArchiveName = path;
    r.reader.TargetDir = dir.path().string();
    // The replacement handler still records the event, then requests the stop during the first
    // entry.
    r.reader.OnExtracting = [&](RarReader& sender, RARHeaderData& h) {
        r.events.push_back(std::string("extracting ") + h.FileName);
        sender.Stop = true;
    };
    // A stop is not a failure: the run returns true and Stop is false again afterwards.
    EXPECT_TRUE(r.reader.ExtractArchive());
    EXPECT_FALSE(r.reader.Stop);
    // The entry in progress still finishes with "ok", and no further entry starts.
    EXPECT_EQ(r.events, (std::vector<std::string>{"extracting cebula.txt", "extracted cebula.txt ok"}));
    EXPECT_EQ(filesBelow(dir.path()).size(), 1u);

    // The next run starts unstopped and extracts everything.
    r.reader.OnExtracting = nullptr;
    EXPECT_TRUE(r.reader.ExtractArchive());
    EXPECT_EQ(filesBelow(dir.path()).size(), rar5VolumeFiles().size());
}

TEST_F(RarReaderTest, CommentIsRaisedOnceBeforeTheEntries) {
    QB_REQUIRE_FIXTURE(path, "test_read_format_rar_subblock.rar");
    QB_REQUIRE_FIXTURE(plain, "test_read_format_rar_compress_normal.rar");
    RecordingReader r;
    r.reader.ArchiveName = path;
    r.reader.TargetDir = dir.path().string();
    EXPECT_TRUE(r.reader.ExtractArchive());
    // The comment is raised once, before the first "extracting" event.
    EXPECT_EQ(r.events, (std::vector<std::string>{"comment test rar with archive comment (30)", "extracting test.txt",
                                                  "extracted test.txt ok"}));
    RecordingReader none;
    none.reader.ArchiveName = plain;
    none.reader.TargetDir = dir.path().string();
    none.reader.ExtractArchive();
    // An archive without a comment raises no comment event.
    EXPECT_TRUE(none.eventsStartingWith("comment").empty());
}

TEST_F(RarReaderTest, MissingVolumeRaisesTheVolumeNotification) {
    // An empty result means the volume fixtures were not found.
    const std::string first = copyVolumes(dir.path(), 3);
    if (first.empty())
        GTEST_SKIP() << "RAR 5 volumes are not available";
    RecordingReader r;
    std::vector<std::pair<std::string, int>> volumes;
    // part02 is reported with mode 1 and part03 with mode 0. Answering 0 to the mode-0 call ends
    // the run with a single error 15, and the file that spans volumes is not written.
    r.reader.OnVolumeChange = [&](RarReader&, const std::string& name, int mode) {
        volumes.emplace_back(fs::path(name).filename().string(), mode);
        return mode == 0 ? 0 : 1;  // refuses to look further for the missing part
    };
    const fs::path dest = dir.path() / "out";
    fs::create_directory(dest);
    r.reader.ArchiveName = first;
    r.reader.TargetDir = dest.string();
    EXPECT_FALSE(r.reader.ExtractArchive());
    EXPECT_EQ(volumes, (std::vector<std::pair<std::string, int>>{{"test_read_format_rar5_multiarchive_solid.part02.rar", 1},
                                                                 {"test_read_format_rar5_multiarchive_solid.part03.rar", 0}}));
    EXPECT_EQ(r.eventsStartingWith("error"), std::vector<std::string>{"error 15"});
    EXPECT_FALSE(fs::exists(dest / "elf-Linux-ARMv7-ls"));
}

TEST_F(RarReaderTest, DamagedAndUncreatableEntriesDoNotEndTheRun) {
    const std::string path = dir / "five.rar";
    // Fields are positional: the second entry is a File with damaged set. The third needs a folder
    // "blocked", which the file created below occupies.
    rar4::write(path, {{"one.txt", "1"}, {"two.txt", "2", rar4::Entry::File, true}, {"blocked/three.txt", "3"}, {"four.txt", "4"},
                       {"five.txt", "5"}});
    const fs::path dest = dir.path() / "out";
    fs::create_directory(dest);
    // A plain file named "blocked" makes creating blocked/three.txt fail with error 16.
    std::ofstream(dest / "blocked") << "a file where a folder should be";
    RecordingReader r;
    r.reader.ArchiveName = path;
    r.reader.TargetDir = dest.string();
    // Any failed entry makes the result false, but later entries are still extracted. The errors
    // come in entry order: 12, then 16.
    EXPECT_FALSE(r.reader.ExtractArchive());
    EXPECT_EQ(r.eventsStartingWith("error"), (std::vector<std::string>{"error 12", "error 16"}));
    EXPECT_EQ(r.eventsStartingWith("extracted"),
              (std::vector<std::string>{"extracted one.txt ok", "extracted two.txt failed", "extracted blocked/three.txt failed",
                                        "extracted four.txt ok", "extracted five.txt ok"}));
    // two.txt is absent, so a damaged entry leaves no output: one, four, five and the blocking
    // file make 4.
    EXPECT_EQ(filesBelow(dest).size(), 4u);  // one, four, five and the blocking file

    QB_REQUIRE_FIXTURE(invalid, "test_read_format_rar_invalid1.rar");
    RecordingReader damaged;
    damaged.reader.ArchiveName = invalid;
    damaged.reader.TargetDir = dest.string();
    EXPECT_FALSE(damaged.reader.ExtractArchive());
    // A damaged fixture gives exactly one error 12.
    EXPECT_EQ(damaged.eventsStartingWith("error"), std::vector<std::string>{"error 12"});
}

// An encrypted entry cannot be extracted (the library has no use for a password):
// it is reported with the library's code 22 and the run goes on.
TEST_F(RarReaderTest, EncryptedEntriesAreReportedAndTheRunGoesOn) {
    const std::string rar4Path = dir / "locked4.rar", rar5Path = dir / "locked5.rar";
    // The positional fields are a File that is neither damaged nor Unicode, with encrypted set.
    const auto locked4 = [](const std::string& name) { return rar4::Entry{name, "secret", rar4::Entry::File, false, false, true}; };
    rar4::write(rar4Path, {{"one.txt", "1"}, locked4("locked.txt"), {"two.txt", "2"}, locked4("more/locked.txt"), {"three.txt", "3"}});
    rar5::write(rar5Path, {{"one.txt", "1"}, {"locked.txt", "secret", true}, {"two.txt", "2"}, {"more/locked.txt", "secret", true},
                           {"three.txt", "3"}});
    // The RAR 4 and RAR 5 archives are expected to yield the same sequence.
    const std::vector<std::string> written = {"extracted one.txt ok", "extracted locked.txt failed", "extracted two.txt ok",
                                              "extracted more/locked.txt failed", "extracted three.txt ok"};
    struct Case {
        std::string archive;
        std::vector<std::string> extracted;
        std::vector<std::string> errors;
        std::vector<std::string> files;
    };
    std::vector<Case> cases = {
        {rar4Path, written, {"error 22", "error 22"}, {"one.txt", "three.txt", "two.txt"}},
        {rar5Path, written, {"error 22", "error 22"}, {"one.txt", "three.txt", "two.txt"}},
    };
    // The partially encrypted fixture is added only when it is found. In it, foo.txt fails and
    // bar.txt is extracted.
    if (const std::string fixture = rarFixture("test_read_format_rar_encryption_partially.rar"); !fixture.empty())
        cases.push_back({fixture, {"extracted foo.txt failed", "extracted bar.txt ok"}, {"error 22"}, {"bar.txt"}});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const fs::path dest = dir.path() / ("out" + std::to_string(++n));
        fs::create_directory(dest);
        RecordingReader r;
        r.reader.ArchiveName = c.archive;
        r.reader.TargetDir = dest.string();
        EXPECT_FALSE(r.reader.ExtractArchive()) << "an entry failed";
        EXPECT_EQ(r.eventsStartingWith("extracted"), c.extracted);
        EXPECT_EQ(r.eventsStartingWith("error"), c.errors);
        std::vector<std::string> files;
        // filesBelow yields names in sorted order, so the expected lists run one, three, two.
        for (const auto& [name, data] : filesBelow(dest))
            files.push_back(name);
        EXPECT_EQ(files, c.files) << "nothing of an encrypted entry, no temporary file";
    }
}

TEST_F(RarReaderTest, OtherFailuresEndTheRun) {
    std::ofstream(dir / "text.rar") << "not an archive";
    // The archive's headers are encrypted, so even the entry names cannot be read.
    std::ofstream(dir / "headers.rar", std::ios::binary) << rar5::headerEncryptedArchive();
    struct Case {
        std::string archive;
        std::vector<std::string> errors;
        std::vector<std::string> extracted;
    };
    // Each failure ends the run before any entry: header encryption gives 22, a non-archive 13, a
    // missing file 15 and an empty name 13.
    const Case cases[] = {
        {dir / "headers.rar", {"error 22"}, {}},  // even the names are encrypted
        {dir / "text.rar", {"error 13"}, {}},
        {dir / "missing.rar", {"error 15"}, {}},
        {"", {"error 13"}, {}},
    };
    for (const Case& c : cases) {
        RecordingReader r;
        r.reader.ArchiveName = c.archive;
        r.reader.TargetDir = dir.path().string();
        EXPECT_FALSE(r.reader.ExtractArchive()) << c.archive;
        EXPECT_EQ(r.eventsStartingWith("error"), c.errors) << c.archive;
        EXPECT_EQ(r.eventsStartingWith("extracted"), c.extracted) << c.archive;
    }
}

TEST_F(RarReaderTest, PasswordHandlerIsAskedForEncryptedEntriesOnly) {
    QB_REQUIRE_FIXTURE(encrypted, "test_read_format_rar_encryption_partially.rar");
    RecordingReader r;
    std::vector<std::string> asked;
    // The handler receives the current password, shown empty by "[]", and assigns one. It is
    // called for foo.txt only.
    r.reader.OnReqPassword = [&](RarReader&, RARHeaderData& h, std::string& password) {
        asked.push_back(h.FileName + (" [" + password + "]"));
        password = "12345678";
    };
    r.reader.ArchiveName = encrypted;
    r.reader.TargetDir = dir.path().string();
    // Even with a password given, foo.txt gets error 22 and is not written, while bar.txt still
    // is.
    EXPECT_FALSE(r.reader.ExtractArchive());  // this library cannot decrypt RAR data
    EXPECT_EQ(asked, std::vector<std::string>{"foo.txt []"});
    EXPECT_EQ(r.eventsStartingWith("error"), std::vector<std::string>{"error 22"}) << "a password changes nothing";
    EXPECT_FALSE(fs::exists(dir.path() / "foo.txt"));
    EXPECT_TRUE(fs::exists(dir.path() / "bar.txt"));
}

TEST_F(RarReaderTest, PositionGrowsPerBlockAndRestartsPerEntry) {
    QB_REQUIRE_FIXTURE(path, kRar5Volume1);
    RecordingReader r;
    std::vector<std::vector<std::pair<int, std::int64_t>>> perEntry;
    // A new list starts at each entry, so perEntry.back() is the entry being written; this relies
    // on OnExtracting coming before that entry's data.
    r.reader.OnExtracting = [&](RarReader&, RARHeaderData&) { perEntry.emplace_back(); };
    // The handler returns 1 for every block, and every entry still completes.
    r.reader.OnProcessData = [&](RarReader&, unsigned char*, int size, std::int64_t position) {
        perEntry.back().emplace_back(size, position);
        return 1;
    };
    r.reader.ArchiveName = path;
    r.reader.TargetDir = dir.path().string();
    EXPECT_TRUE(r.reader.ExtractArchive());
    ASSERT_EQ(perEntry.size(), rar5VolumeFiles().size());
    for (std::size_t i = 0; i < perEntry.size(); ++i) {
        std::int64_t sum = 0;
        for (const auto& [size, position] : perEntry[i]) {
            sum += size;
            // position equals the bytes delivered so far for this entry: blocks of 4096 and 100
            // give positions 4096 and 4196. The count restarts from zero for the next entry.
            EXPECT_EQ(position, sum);
        }
        EXPECT_EQ(sum, static_cast<std::int64_t>(rar5VolumeFiles()[i].size)) << rar5VolumeFiles()[i].name;
    }
}

TEST_F(RarReaderTest, OnlyOneExtractionRunsAtATime) {
    QB_REQUIRE_FIXTURE(path, "test_read_format_rar_subblock.rar");
    RecordingReader outer, inner;
    inner.reader.ArchiveName = path;
    inner.reader.TargetDir = dir.path().string();
    bool innerResult = true;
    // The inner run is started from inside the outer run's notification.
    outer.reader.OnExtracting = [&](RarReader&, RARHeaderData&) { innerResult = inner.reader.ExtractArchive(); };
    outer.reader.ArchiveName = path;
    outer.reader.TargetDir = dir.path().string();
    // The outer run succeeds. The inner one is refused with one error 21, "Unknown error" in the
    // table.
    EXPECT_TRUE(outer.reader.ExtractArchive());
    EXPECT_FALSE(innerResult);
    EXPECT_EQ(inner.eventsStartingWith("error"), std::vector<std::string>{"error 21"});
}

}  // namespace
}  // namespace qb::test

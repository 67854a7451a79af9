// TestArchive: TestingFile per selected entry with its details, and a result
// that says whether everything checked out.

#include "test_support.h"
#include "zip_builder.h"

#include "engine/zip_engine.h"

#include <gtest/gtest.h>

namespace qb::engine::test {
namespace {

TestEntry entry(std::string name, std::string data) {
    TestEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    return e;
}

TEST(TestArchive, RaisesTestingFileForEachSelectedEntry) {
    TempDir dir;
    const std::string archive = dir.file("a.zip");
    TestEntry bad = entry("bad.txt", "bad data");
    // Only the stored CRC is changed, so the entry still lists normally but fails its check.
    bad.crc = 0x12345678;
    writeFile(archive, buildZip({entry("a.txt", "aaa"), bad, entry("d/b.log", "bb")}));
    struct Row {
        const char* patterns;
        int result;
        std::vector<std::string> tested;
    };
    // Patterns are separated by newlines, and "*.log" matches d/b.log inside its folder. Every
    // selected entry is tested even after the bad one, and the result is still CrcError. A pattern
    // that matches nothing gives NothingToDo and raises no callbacks.
    const Row rows[] = {
        {"", static_cast<int>(ResultCode::CrcError), {"a.txt", "bad.txt", "d/b.log"}},
        {"*.log\na.txt", 0, {"a.txt", "d/b.log"}},
        {"bad.txt", static_cast<int>(ResultCode::CrcError), {"bad.txt"}},
        {"none", static_cast<int>(ResultCode::NothingToDo), {}},
    };
    for (const Row& row : rows) {
        ZipEngine engine;
        engine.ZipFilename = archive;
        engine.FilesToProcess = row.patterns;
        std::vector<std::string> tested;
        engine.TestingFile = [&](TestingFileArgs& a) {
            tested.push_back(a.sFilename);
            if (a.sFilename == "a.txt") {
                EXPECT_EQ(a.lSize, 3);
                EXPECT_EQ(a.lCRC, crcOf("aaa"));
                // Inside the callback, CurrentOperation must report Test.
                EXPECT_EQ(engine.CurrentOperation(), static_cast<int>(Operation::Test));
            }
        };
        EXPECT_EQ(engine.TestArchive(true), row.result) << row.patterns;
        EXPECT_EQ(tested, row.tested) << row.patterns;
    }
}

TEST(TestArchive, DamagedArchiveAndAbort) {
    TempDir dir;
    writeFile(dir.file("junk.zip"), "not a zip at all");
    ZipEngine engine;
    engine.ZipFilename = dir.file("junk.zip");
    // The same engine is reused after this failure, with only ZipFilename changed.
    EXPECT_EQ(engine.TestArchive(true), static_cast<int>(ResultCode::NotAZipArchive));

    const std::string archive = dir.file("a.zip");
    writeFile(archive, buildZip({entry("a.txt", "a"), entry("b.txt", "b")}));
    engine.ZipFilename = archive;
    int tested = 0;
    engine.TestingFile = [&](TestingFileArgs&) {
        ++tested;
        // Setting Abort inside the first callback stops the run before the second entry, so the
        // result is Aborted and exactly one entry is tested.
        engine.Abort = true;
    };
    EXPECT_EQ(engine.TestArchive(true), static_cast<int>(ResultCode::Aborted));
    EXPECT_EQ(tested, 1);
}

}  // namespace
}  // namespace qb::engine::test

// ZipEngine::ListArchive as the window drives it: events, selection, abort,
// re-entry and result codes.

#include "test_support.h"
#include "zip_builder.h"

#include "engine/zip_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qb::engine::test {
namespace {

// Every entry defaults to the four bytes "data".
TestEntry entry(std::string name, std::string data = "data") {
    TestEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    return e;
}

// Fixture: an archive of four entries with 10, 9, 4 and 4 data bytes. The handlers record each
// listed name, every status report, every completion, and the engine's current operation inside
// the listing and completion handlers.
class ListArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.file("list.zip");
        writeFile(m_path, buildZip({entry("readme.txt", "0123456789"), entry("src/main.cpp", "int main;"),
                                    entry("src/notes.txt"), entry("img/logo.png")}));
        m_engine.ZipFilename = m_path;
        m_engine.ListingFile = [this](ListingFileArgs& a) {
            m_listed.push_back(a.sFilename);
            // Read inside the handler, to show the operation code is set while the listing runs.
            m_operationSeen = m_engine.CurrentOperation();
        };
        m_engine.GlobalStatus = [this](GlobalStatusArgs& a) { m_status.push_back(a); };
        m_engine.ProcessCompleted = [this](ProcessCompletedArgs& a) {
            m_completed.push_back(a);
            m_operationAtCompletion = m_engine.CurrentOperation();
        };
    }

    TempDir m_dir;
    std::string m_path;
    ZipEngine m_engine;
    std::vector<std::string> m_listed;
    std::vector<GlobalStatusArgs> m_status;
    std::vector<ProcessCompletedArgs> m_completed;
    std::uint16_t m_operationSeen = 0;
    std::uint16_t m_operationAtCompletion = 0;
};

TEST_F(ListArchiveTest, RaisesEventsForEveryEntry) {
    m_engine.FilesToProcess = "*.*";
    EXPECT_EQ(m_engine.ListArchive(), 0);
    EXPECT_EQ(m_listed, (std::vector<std::string>{"readme.txt", "src/main.cpp", "src/notes.txt", "img/logo.png"}));
    EXPECT_EQ(m_operationSeen, static_cast<std::uint16_t>(Operation::List));
    // After ListArchive returns, the current operation is back to 0.
    EXPECT_EQ(m_engine.CurrentOperation(), 0);
    ASSERT_FALSE(m_status.empty());
    EXPECT_EQ(m_status.back().lFilesTotal, 4);
    EXPECT_EQ(m_status.back().lFilesProcessed, 4);
    EXPECT_EQ(m_status.back().nFilesPercent, 100);
    EXPECT_EQ(m_status.back().nBytesPercent, 100);
    ASSERT_EQ(m_completed.size(), 1u);
    EXPECT_EQ(m_completed[0].xResult, 0);
    EXPECT_EQ(m_completed[0].lFilesTotal, 4);
    // The byte total is the sum of the entries' data sizes: 10 + 9 + 4 + 4 = 27.
    EXPECT_EQ(m_completed[0].lBytesTotal, 10 + 9 + 4 + 4);
    EXPECT_EQ(m_operationAtCompletion, static_cast<std::uint16_t>(Operation::List));
}

// Wrapped counts: 65536 keeps 0 in its low 16 bits and 65539 keeps 3, so the listing must find
// every entry without trusting the stored count.
TEST_F(ListArchiveTest, EntryCountWrappedWithoutZip64RecordsStillListsEveryEntry) {
    // An old writer keeps only the low 16 bits of the count when it leaves out the Zip64 records.
    for (const std::size_t count : {std::size_t{65536}, std::size_t{65539}}) {
        std::vector<TestEntry> entries;
        entries.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            entries.push_back(entry(std::to_string(i) + ".e", ""));
        writeFile(m_path, buildZip(entries));
        m_listed.clear();
        EXPECT_EQ(m_engine.ListArchive(), 0) << count;
        ASSERT_EQ(m_listed.size(), count);
        EXPECT_EQ(m_listed.back(), std::to_string(count - 1) + ".e");
    }
}

// "" selects everything. Patterns are separated by CRLF, and a trailing one is harmless.
// "logo.png" matches img/logo.png without its folder. When nothing matches, the result is 527, and
// completion is still raised with a total of 0.
TEST_F(ListArchiveTest, SelectionAndItsResult) {
    const struct {
        const char* files;
        std::vector<std::string> expected;
        int result;
    } cases[] = {
        {"", {"readme.txt", "src/main.cpp", "src/notes.txt", "img/logo.png"}, 0},
        {"*.txt", {"readme.txt", "src/notes.txt"}, 0},
        {"src/*\r\nlogo.png\r\n", {"src/main.cpp", "src/notes.txt", "img/logo.png"}, 0},
        {"nothing.here", {}, 527},
    };
    for (const auto& c : cases) {
        m_listed.clear();
        m_completed.clear();
        m_engine.FilesToProcess = c.files;
        EXPECT_EQ(m_engine.ListArchive(), c.result) << c.files;
        EXPECT_EQ(m_listed, c.expected) << c.files;
        ASSERT_EQ(m_completed.size(), 1u);
        EXPECT_EQ(m_completed[0].xResult, c.result);
        EXPECT_EQ(m_completed[0].lFilesTotal, static_cast<std::int64_t>(c.expected.size()));
    }
}

TEST_F(ListArchiveTest, EmptyArchiveListsNothingSuccessfully) {
    writeFile(m_path, buildZip({}));
    m_engine.FilesToProcess = "*.*";
    EXPECT_EQ(m_engine.ListArchive(), 0);
    EXPECT_TRUE(m_listed.empty());
}

// Setting Abort inside the second event stops the listing there; completion is still raised once,
// with Aborted.
TEST_F(ListArchiveTest, AbortFromHandlerStopsTheListing) {
    m_engine.ListingFile = [this](ListingFileArgs& a) {
        m_listed.push_back(a.sFilename);
        if (m_listed.size() == 2)
            m_engine.Abort = true;
    };
    EXPECT_EQ(m_engine.ListArchive(), static_cast<int>(ResultCode::Aborted));
    EXPECT_EQ(m_listed.size(), 2u);
    ASSERT_EQ(m_completed.size(), 1u);
    EXPECT_EQ(m_completed[0].xResult, static_cast<int>(ResultCode::Aborted));
    // The next operation starts with Abort cleared.
    m_engine.ListingFile = nullptr;
    EXPECT_EQ(m_engine.ListArchive(), 0);
}

// The nested call from inside a handler returns Busy, while the outer listing finishes with 0.
TEST_F(ListArchiveTest, SecondOperationFromHandlerIsRefused) {
    int nested = -1;
    m_engine.ListingFile = [&](ListingFileArgs&) {
        if (nested == -1)
            nested = m_engine.ListArchive();
    };
    EXPECT_EQ(m_engine.ListArchive(), 0);
    EXPECT_EQ(nested, static_cast<int>(ResultCode::Busy));
    EXPECT_EQ(m_completed.size(), 1u);  // the refused call raises nothing
}

// 160 entries at 2 ms each take at least 320 ms of handler time.
TEST_F(ListArchiveTest, ReportsStatusWhileSlowHandlersRun) {
    std::vector<TestEntry> many;
    for (int i = 0; i < 160; ++i) {
        std::string name = "f";
        name += std::to_string(i);
        many.push_back(entry(name));
    }
    writeFile(m_path, buildZip(many));
    m_engine.ListingFile = [](ListingFileArgs&) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
    EXPECT_EQ(m_engine.ListArchive(), 0);
    // At least 320 ms of handlers: two progress reports during the listing, then the closing one.
    std::size_t during = 0;
    for (const GlobalStatusArgs& s : m_status)
        during += s.lFilesProcessed < 160;
    EXPECT_GE(during, 2u);
    // Processed counts never go backwards from one report to the next.
    for (std::size_t i = 1; i < m_status.size(); ++i)
        EXPECT_GE(m_status[i].lFilesProcessed, m_status[i - 1].lFilesProcessed);
    ASSERT_FALSE(m_status.empty());
    EXPECT_EQ(m_status.back().lFilesProcessed, 160);
    EXPECT_EQ(m_status.back().nFilesPercent, 100);
}

// These edits treat the last 22 bytes as the end record. Its byte 10 is the low byte of the total
// entry count, so 2 becomes 127. Byte 19 is the top byte of the directory offset, which moves the
// offset up by 0x7f000000.
TEST_F(ListArchiveTest, FailuresCompleteWithTheirCode) {
    std::string tooMany = buildZip({entry("a"), entry("b")});
    tooMany[tooMany.size() - 22 + 10] = '\x7f';  // entry count far beyond the directory
    writeFile(m_dir.file("too-many.zip"), tooMany);
    std::string damaged = buildZip({entry("a"), entry("b")});
    damaged[damaged.size() - 22 + 19] = '\x7f';  // the directory is not where the end record says
    writeFile(m_dir.file("damaged.zip"), damaged);
    writeFile(m_dir.file("text.zip"), "not an archive at all");
    const struct {
        std::string path;
        ResultCode code;
    } cases[] = {
        {"", ResultCode::NoArchiveName},
        {m_dir.file("missing.zip"), ResultCode::ArchiveNotFound},
        {m_dir.path().string(), ResultCode::ArchiveUnreadable},
        {m_dir.file("text.zip"), ResultCode::NotAZipArchive},
        {m_dir.file("damaged.zip"), ResultCode::DamagedArchive},
        {m_dir.file("too-many.zip"), ResultCode::DirectoryTooLarge},
    };
    for (const auto& c : cases) {
        m_completed.clear();
        m_engine.ZipFilename = c.path;
        EXPECT_EQ(m_engine.ListArchive(), static_cast<int>(c.code)) << c.path;
        ASSERT_EQ(m_completed.size(), 1u);
        EXPECT_EQ(m_completed[0].xResult, static_cast<int>(c.code));
        // None of these failures lists anything.
        EXPECT_TRUE(m_listed.empty());
        // For the damaged and too-large directories, the engine also leaves a detail message.
        if (c.code == ResultCode::DamagedArchive || c.code == ResultCode::DirectoryTooLarge) {
            EXPECT_FALSE(m_engine.lastResultDetail().empty());
        }
    }
}

}  // namespace
}  // namespace qb::engine::test

// Names with controls, newlines, bidirectional marks and bytes that are not
// UTF-8: what extraction creates for each, byte for byte. Linux takes every
// byte in a file name but '/' and NUL, so these names are written as the
// archive holds them (after the usual decoding of non-UTF-8 names as code page
// 437); only a NUL, which no file name can hold, refuses the entry.

#include "test_support.h"
#include "zip_builder.h"

#include "engine/zip_engine.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <map>
#include <set>

namespace qb::engine::test {
namespace {

namespace fs = std::filesystem;

// Every name under dir, relative and '/' separated, folders with a trailing '/', as raw bytes.
void collect(const std::string& dir, const std::string& prefix, std::set<std::string>& out) {
    DIR* d = ::opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string full = dir + '/' + name;
        if (fs::is_directory(fs::symlink_status(full))) {
            out.insert(prefix + name + '/');
            collect(full, prefix + name + '/', out);
        } else {
            out.insert(prefix + name);
        }
    }
    ::closedir(d);
}

std::set<std::string> tree(const fs::path& dir) {
    std::set<std::string> out;
    collect(dir.string(), "", out);
    return out;
}

struct Row {
    std::string stored;   // the name bytes in the archive
    std::uint16_t flags;  // general-purpose flags (bit 11: UTF-8)
    std::string created;  // what extraction with folders creates; empty: refused
};

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"new\nline.txt", 0, "new\nline.txt"},
        {"tab\there\r.txt", 0, "tab\there\r.txt"},
        {"bell\x07" "esc\x1b[31m.txt", 0, "bell\x07" "esc\x1b[31m.txt"},
        {"del\x7f.txt", 0, "del\x7f.txt"},
        {"c1\xc2\x85\xc2\x9b.txt", 0x800, "c1\xc2\x85\xc2\x9b.txt"},
        {"invoice\xe2\x80\xae" "fdp.exe", 0x800, "invoice\xe2\x80\xae" "fdp.exe"},
        {"iso\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\x8f\xd8\x9c.txt", 0x800, "iso\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\x8f\xd8\x9c.txt"},
        // Controls in folder names make folders of those names.
        {"dir\x01/in\nside.txt", 0, "dir\x01/in\nside.txt"},
        {"\xe2\x80\xae/only-a-mark-above.txt", 0x800, "\xe2\x80\xae/only-a-mark-above.txt"},
        // Not UTF-8, flagged or not: code page 437, so the file name is valid UTF-8.
        {"bad\xff\xfe.txt", 0x800, "bad\xc2\xa0\xe2\x96\xa0.txt"},
        {"cp\x85\x9b.txt", 0, "cp\xc3\xa0\xc2\xa2.txt"},
        // A NUL can be in no file name: the entry is refused, nothing is cut short.
        {std::string("nul\0.txt", 8), 0, ""},
        {std::string("nul-dir\0/x.txt", 14), 0, ""},
    };
    return table;
}

std::string archiveOf(const TempDir& dir) {
    std::vector<TestEntry> entries;
    for (const Row& row : rows()) {
        TestEntry e;
        e.name = row.stored;
        e.flags = row.flags;
        e.data = "data of " + row.stored;
        entries.push_back(e);
    }
    const std::string archive = dir.file("names.zip");
    writeFile(archive, buildZip(entries));
    return archive;
}

TEST(ExtractNames, ControlsAndMarksAreWrittenAsStoredAndNulIsRefused) {
    TempDir dir;
    const std::string archive = archiveOf(dir);
    const fs::path dest = dir.path() / "out";
    ZipEngine engine;
    engine.ZipFilename = archive;
    engine.UnzipToFolder = dest.string();
    EXPECT_EQ(engine.ExtractFiles(), static_cast<int>(ResultCode::UnsafeEntryName));

    std::set<std::string> expected;
    for (const Row& row : rows()) {
        if (row.created.empty())
            continue;
        expected.insert(row.created);
        if (const std::size_t slash = row.created.find('/'); slash != std::string::npos)
            expected.insert(row.created.substr(0, slash + 1));
        EXPECT_EQ(readFile((dest / row.created).string()), "data of " + row.stored) << row.created;
    }
    EXPECT_EQ(tree(dest), expected);
}

TEST(ExtractNames, FlatExtractionKeepsTheLastComponentAsStored) {
    TempDir dir;
    const std::string archive = archiveOf(dir);
    const fs::path dest = dir.path() / "flat";
    ZipEngine engine;
    engine.ZipFilename = archive;
    engine.UnzipToFolder = dest.string();
    engine.PreservePaths = false;
    EXPECT_EQ(engine.ExtractFiles(), static_cast<int>(ResultCode::UnsafeEntryName));

    std::set<std::string> expected;
    for (const Row& row : rows())
        if (!row.created.empty())
            expected.insert(row.created.substr(row.created.rfind('/') + 1));
    EXPECT_EQ(tree(dest), expected);
    EXPECT_EQ(readFile((dest / "in\nside.txt").string()), "data of dir\x01/in\nside.txt");
}

}  // namespace
}  // namespace qb::engine::test

// Which files on disk a compression takes, and under which names: each case
// is checked twice, through PreviewFiles and through the archive CompressFiles
// writes, which must agree with each other and with the expected names.

#include "write_test_support.h"

#include "engine/zip_engine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qb::engine::test {
namespace {

namespace fs = std::filesystem;

// One row of the table: the FilesToProcess lines, the options applied to both engines, and the
// entry names both routes must produce, in order.
struct SelectionCase {
    const char* label;
    std::string lines;              // "@" stands for the test's folder outside the current one
    bool subfolders = false;
    bool preservePaths = true;
    std::string exclude;
    // Attribute masks passed as they stand to RequiredFileAttributes and ExcludedFileAttributes.
    int required = 0;
    int excluded = 0;
    std::vector<std::string> expected;  // "@" as above, without its leading '/'
};

std::string expand(std::string text, const std::string& outside) {
    // Replaces each '@' with outside, searching from the start each time; outside must therefore
    // hold no '@' itself or the loop would not end.
    for (std::size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, outside);
    return text;
}

class SelectionTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionTest, PreviewAndCompressTakeTheSameFiles) {
    const SelectionCase& c = GetParam();
    TempDir dir;
    // The tree sits in work, a sibling of outside, so "../outside" from the current folder reaches
    // the outside file.
    const fs::path work = dir.path() / "work";
    makeTree(work, {{"docs/a.txt", "a"},
                    {"docs/b.log", "b"},
                    {"docs/.hidden.txt", "h"},
                    {"docs/ro.txt", "r"},
                    {"docs/skip/e.txt", "e"},
                    {"docs/sub/c.txt", "c"},
                    {"docs/sub/d.bin", "d"}});
    makeTree(dir.path() / "outside", {{"o.txt", "o"}});
    // ro.txt is made read-only so the ReadOnlyRequired case has exactly one match.
    ASSERT_EQ(::chmod((work / "docs/ro.txt").c_str(), 0444), 0);
    const std::string outside = (dir.path() / "outside").string();
    std::vector<std::string> expected;
    // Stored names drop the leading '/', so expected names get the absolute outside path without
    // its first character.
    for (const std::string& name : c.expected)
        expected.push_back(expand(name, outside.substr(1)));

    // The same setup runs on both engines, so any difference between preview and archive comes
    // from the two routes, not the options.
    auto setup = [&](ZipEngine& zip) {
        zip.FilesToProcess = expand(c.lines, outside);
        zip.ProcessSubfolders = c.subfolders;
        zip.PreservePaths = c.preservePaths;
        zip.FilesToExclude = c.exclude;
        zip.RequiredFileAttributes = c.required;
        zip.ExcludedFileAttributes = c.excluded;
    };

    std::vector<std::string> previewed;
    std::vector<std::string> sources;
    {
        // Relative lines resolve against work while here is in scope.
        CurrentFolder here(work);
        ZipEngine preview;
        setup(preview);
        preview.PreviewingFile = [&](PreviewingFileArgs& a) {
            previewed.push_back(a.sFilename);
            sources.push_back(a.sSourceFilename);
        };
        int rc = preview.PreviewFiles(false);
        // When nothing matches, the preview returns 527 rather than 0, and CompressFiles must do
        // the same below.
        EXPECT_EQ(rc, expected.empty() ? 527 : 0);
    }
    EXPECT_EQ(previewed, expected);
    // Source names must be absolute and exist; symlink_status accepts a link even if its target is
    // missing.
    for (const std::string& source : sources)
        EXPECT_TRUE(fs::path(source).is_absolute() && fs::exists(fs::symlink_status(source))) << source;

    const std::string archive = dir.file("s.zip");
    const int rc = compressFrom(work, archive, "", setup);
    EXPECT_EQ(rc, expected.empty() ? 527 : 0);
    std::vector<std::string> stored;
    // The archive may be absent when nothing matches; stored then stays empty and matches the
    // empty expected list.
    if (fs::exists(archive))
        for (const EntryInfo& e : readBothWays(archive).entries)
            stored.push_back(e.sFilename);
    EXPECT_EQ(stored, expected);
}

// Every entry under docs in sorted order, folders with a trailing '/', as FolderWithSubfolders
// expects.
const std::vector<std::string> kAll{"docs/",           "docs/.hidden.txt", "docs/a.txt",     "docs/b.log",
                                    "docs/ro.txt",     "docs/skip/",       "docs/skip/e.txt", "docs/sub/",
                                    "docs/sub/c.txt",  "docs/sub/d.bin"};

// Each label becomes the test name. Notable rows: '*' without subfolders takes skip/ and sub/ but
// nothing inside them; excluded attributes 24 drop every folder entry, 2 drops .hidden.txt, and
// required attribute 1 keeps only ro.txt; '.' with docs excluded yields nothing, since the current
// folder has no entry of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionTest,
    ::testing::Values(
        SelectionCase{"FolderAlone", "docs", false, true, "", 0, 0, {"docs/"}},
        SelectionCase{"FolderWithSubfolders", "docs", true, true, "", 0, 0, kAll},
        SelectionCase{"MaskInFolder", "docs/*.txt", false, true, "", 0, 0,
                      {"docs/.hidden.txt", "docs/a.txt", "docs/ro.txt"}},
        SelectionCase{"MaskInEverySubfolder", "docs/*.txt", true, true, "", 0, 0,
                      {"docs/.hidden.txt", "docs/a.txt", "docs/ro.txt", "docs/skip/e.txt", "docs/sub/c.txt"}},
        SelectionCase{"StarTakesFoldersButDoesNotEnterThem", "docs/*", false, true, "", 0, 0,
                      {"docs/.hidden.txt", "docs/a.txt", "docs/b.log", "docs/ro.txt", "docs/skip/", "docs/sub/"}},
        SelectionCase{"ExcludeByNameAndByPath", "docs", true, true, "*.log\r\ndocs/skip", 0, 0,
                      {"docs/", "docs/.hidden.txt", "docs/a.txt", "docs/ro.txt", "docs/sub/", "docs/sub/c.txt",
                       "docs/sub/d.bin"}},
        // What the program's settings routine sets: folders and volume labels left out.
        SelectionCase{"FoldersExcluded", "docs/*", true, true, "", 0, 24,
                      {"docs/.hidden.txt", "docs/a.txt", "docs/b.log", "docs/ro.txt", "docs/skip/e.txt",
                       "docs/sub/c.txt", "docs/sub/d.bin"}},
        SelectionCase{"HiddenExcluded", "docs/*.txt", false, true, "", 0, 2, {"docs/a.txt", "docs/ro.txt"}},
        SelectionCase{"ReadOnlyRequired", "docs", true, true, "", 1, 0, {"docs/ro.txt"}},
        SelectionCase{"NamesWithoutPaths", "docs/sub/*", false, false, "", 0, 0, {"c.txt", "d.bin"}},
        SelectionCase{"OutsideTheCurrentFolder", "@/o.txt", false, true, "", 0, 0, {"@/o.txt"}},
        SelectionCase{"DotDotNeverStored", "../outside/o.txt\n./docs/../docs/a.txt", false, true, "", 0, 0,
                      {"@/o.txt", "docs/a.txt"}},
        SelectionCase{"CurrentFolderHasNoEntryOfItsOwn", ".", true, true, "docs", 0, 0, {}},
        SelectionCase{"NothingMatches", "docs/*.pdf", true, true, "", 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// A line naming a missing file gives 515, while the file that exists is still previewed once.
TEST(Preview, MissingLineIsReported) {
    TempDir dir;
    makeTree(dir.path(), {{"a.txt", "a"}});
    CurrentFolder here(dir.path());
    ZipEngine preview;
    preview.FilesToProcess = "a.txt\nnothing-here.txt";
    int reported = 0;
    preview.PreviewingFile = [&](PreviewingFileArgs&) { ++reported; };
    EXPECT_EQ(preview.PreviewFiles(false), 515);
    EXPECT_EQ(reported, 1);
}

}  // namespace
}  // namespace qb::engine::test

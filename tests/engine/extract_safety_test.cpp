// Hostile archives: nothing may appear outside the destination, whatever the
// names and links say, and the harmless entries still come out.

#include "extract_support.h"
#include "test_support.h"
#include "zip_builder.h"

#include "engine/safe_path.h"
#include "engine/zip_engine.h"

#include <gtest/gtest.h>

#include <set>

namespace qb::engine::test {
namespace {

namespace fs = std::filesystem;

// Builds a link entry whose data is the link target and whose external attributes carry Unix mode
// 0120777 in their high 16 bits: 0120000 is the symbolic-link file type and 0777 the permissions.
TestEntry link(std::string name, std::string target) {
    TestEntry e;
    e.name = std::move(name);
    e.data = std::move(target);
    e.externalAttributes = 0120777u << 16;
    return e;
}

// Every path below dir (files, folders and links), relative to dir and '/' separated.
// recursive_directory_iterator does not follow directory links by default, so dest/pre is listed
// but not descended into, and outside is not listed twice.
std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(e.path(), dir).generic_string());
    return names;
}

// The destination sits inside "outside", so any entry that escapes lands in a folder this test can
// list and compare.
TEST(ExtractSafety, HostileNamesAndLinksStayInsideTheDestination) {
    TempDir dir;
    const fs::path outside = dir.path() / "outside";
    const fs::path dest = outside / "dest";
    fs::create_directories(dest);
    // A link already on disk that points out of the destination.
    fs::create_directory_symlink(outside, dest / "pre");
    // An absolute path under "outside", used as an entry name: if it were honoured as absolute,
    // the file would appear at outside/abs-evil.txt.
    const std::string absolute = (outside / "abs-evil.txt").string();

    // One entry for each hostile form: parent references with / and with \, absolute and
    // drive-letter names, links that lead up or to an absolute path, files written through those
    // links, a link chain through "dot", a file under the existing pre link, a link then a file of
    // the same name, and a duplicate name. The harmless entries among them must still be
    // extracted.
    const std::vector<TestEntry> entries{
        storedEntry("good1.txt", "one"),
        storedEntry("../evil1.txt", "x"),
        storedEntry("a/../../evil2.txt", "x"),
        storedEntry(absolute, "x"),
        storedEntry("C:\\evil3.txt", "x"),
        storedEntry("..\\evil4.txt", "x"),
        storedEntry("a\\..\\..\\evil5.txt", "x"),
        link("up", ".."),
        storedEntry("up/evil6.txt", "x"),
        link("abs", outside.string()),
        storedEntry("abs/evil7.txt", "x"),
        link("sub/sneaky", "../../outside"),
        link("dot", "."),
        link("climb", "dot/.."),
        storedEntry("pre/evil8.txt", "x"),
        link("inside", "good1.txt"),
        storedEntry("inside", "replaced the link, not its target"),
        storedEntry("dup.txt", "first"),
        storedEntry("dup.txt", "second"),
        storedEntry("dir\\win.txt", "backslash folders"),
        storedEntry("good2.txt", "two"),
    };
    const std::string archive = dir.file("hostile.zip");
    writeFile(archive, buildZip(entries));
    // The snapshot includes dest/ and the pre link inside it; both sides drop dest/ names before
    // comparing.
    const auto before = listing(outside);

    ZipEngine engine;
    engine.ZipFilename = archive;
    engine.UnzipToFolder = dest.string();
    // The run reports UnsafeEntryName for the refused entries, yet the checks below show it goes
    // on extracting the rest.
    EXPECT_EQ(engine.ExtractFiles(), static_cast<int>(ResultCode::UnsafeEntryName));

    // Outside the destination nothing changed.
    std::set<std::string> after;
    // rfind(prefix, 0) == 0 is a starts-with test, so only names outside dest/ are kept.
    for (const auto& name : listing(outside))
        if (name.rfind("dest/", 0) != 0)
            after.insert(name);
    std::set<std::string> expectedOutside;
    for (const auto& name : before)
        if (name.rfind("dest/", 0) != 0)
            expectedOutside.insert(name);
    EXPECT_EQ(after, expectedOutside);
    // This looks for the escape names directly as well, including one level above "outside".
    EXPECT_FALSE(fs::exists(dir.path() / "evil1.txt"));
    EXPECT_FALSE(fs::exists(absolute));

    EXPECT_EQ(readFile((dest / "good1.txt").string()), "one");
    EXPECT_EQ(readFile((dest / "good2.txt").string()), "two");
    // Of two entries with the same name, the later one's bytes are what remain.
    EXPECT_EQ(readFile((dest / "dup.txt").string()), "second");
    // A backslash in a stored name counts as a folder separator, so dir becomes a real folder.
    EXPECT_EQ(readFile((dest / "dir" / "win.txt").string()), "backslash folders");
    // The file entry named "inside" replaced the earlier link rather than writing into good1.txt,
    // which still reads "one".
    EXPECT_FALSE(fs::is_symlink(dest / "inside"));
    EXPECT_EQ(readFile((dest / "inside").string()), "replaced the link, not its target");
    // "dot" points at "." and stays inside, so it is created. "climb" ("dot/..") is refused,
    // because a ".." after an ordinary component is never accepted.
    EXPECT_TRUE(fs::is_symlink(dest / "dot"));
    // The refused links are not there; the files "in" them went into plain folders.
    EXPECT_FALSE(fs::is_symlink(dest / "up"));
    EXPECT_FALSE(fs::is_symlink(dest / "abs"));
    // With the "up" link refused, "up" became a plain folder, and evil6.txt landed in it inside
    // the destination.
    EXPECT_EQ(readFile((dest / "up" / "evil6.txt").string()), "x");
    // symlink_status does not follow the link, so even a dangling link left at this name would
    // count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest / "sub" / "sneaky")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest / "climb")));
    // No temporary file is left behind anywhere.
    for (const auto& name : listing(dest))
        EXPECT_EQ(name.find(".qb-"), std::string::npos) << name;
}

// Links whose targets resolve inside the destination are created with the target exactly as
// stored. "docs/back" sits one folder down, which allows its single leading "..".
TEST(ExtractSafety, LinksInsideTheDestinationAreCreatedAsLinks) {
    TempDir dir;
    const std::string archive = dir.file("links.zip");
    writeFile(archive, buildZip({storedEntry("docs/readme.txt", "read me"), link("docs/latest", "readme.txt"),
                                 link("top", "docs/readme.txt"), link("docs/back", "../docs")}));
    ZipEngine engine;
    engine.ZipFilename = archive;
    engine.UnzipToFolder = dir.file("out");
    EXPECT_EQ(engine.ExtractFiles(), 0) << engine.lastResultDetail();
    EXPECT_EQ(fs::read_symlink(dir.path() / "out" / "docs" / "latest"), "readme.txt");
    EXPECT_EQ(fs::read_symlink(dir.path() / "out" / "top"), "docs/readme.txt");
    EXPECT_EQ(fs::read_symlink(dir.path() / "out" / "docs" / "back"), "../docs");
    // Reading through "top" follows the link to the file's bytes.
    EXPECT_EQ(readFile(dir.file("out/top")), "read me");
}

TEST(ExtractSafety, ExistingLinksAtTheNameAreReplacedNotWrittenThrough) {
    // Run once with one thread and once with four.
    for (int threads : {1, 4}) {
        TempDir dir;
        const fs::path dest = dir.path() / "dest";
        fs::create_directories(dest);
        const std::string victim = dir.file("victim.txt");
        writeFile(victim, "untouched");
        // The hard link shares victim's file, so writing into the existing file in place would
        // change victim too.
        fs::create_hard_link(victim, dest / "hard.txt");
        fs::create_symlink(victim, dest / "soft.txt");
        std::vector<TestEntry> entries{storedEntry("hard.txt", "new hard"), storedEntry("soft.txt", "new soft")};
        // Ten more entries give the four-thread run work to split.
        for (int i = 0; i < 10; ++i)
            entries.push_back(storedEntry("more" + std::to_string(i) + ".txt", "more"));
        const std::string archive = dir.file("a.zip");
        writeFile(archive, buildZip(entries));
        ZipEngine engine;
        engine.ZipFilename = archive;
        engine.UnzipToFolder = dest.string();
        engine.ThreadCount = threads;
        EXPECT_EQ(engine.ExtractFiles(), 0) << threads;
        // victim keeps its bytes, so each name received a new file rather than having the existing
        // link opened and written.
        EXPECT_EQ(readFile(victim), "untouched") << threads;
        EXPECT_EQ(readFile((dest / "hard.txt").string()), "new hard") << threads;
        EXPECT_FALSE(fs::is_symlink(dest / "soft.txt")) << threads;
        EXPECT_EQ(readFile((dest / "soft.txt").string()), "new soft") << threads;
    }
}

TEST(SafePath, ComponentsOfStoredNames) {
    struct Row {
        const char* name;
        bool safe;
        std::vector<std::string> parts;
    };
    const Row rows[] = {
        {"a/b/c.txt", true, {"a", "b", "c.txt"}},
        {"./a//b/", true, {"a", "b"}},
        {"a\\b.txt", true, {"a", "b.txt"}},
        {"..a/b..", true, {"..a", "b.."}},
        {"", true, {}},
        {"../x", false, {}},
        {"a/../x", false, {}},
        {"/etc/x", false, {}},
        {"\\x", false, {}},
        {"C:\\x", false, {}},
        {"c:x", false, {}},
        {"a/..", false, {}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> parts;
        EXPECT_EQ(safeComponents(row.name, parts) == ResultCode::Success, row.safe) << row.name;
        EXPECT_EQ(parts, row.parts) << row.name;
    }
    std::vector<std::string> parts;
    // The explicit length keeps the embedded NUL, which a plain const char* would cut off; such a
    // name is refused.
    EXPECT_EQ(safeComponents(std::string_view("a\0b", 3), parts), ResultCode::UnsafeEntryName);
}

// depth is how many folders below the destination the link sits, and each leading ".." must be
// covered by it: "../x" passes at depth 1, while "../../x" and ".." at 0 fail. Empty and absolute
// targets fail, as does any ".." after an ordinary component, even with depth to spare ("a/../b"
// at 3); "." components are skipped.
TEST(SafePath, LinkTargets) {
    struct Row {
        const char* target;
        std::size_t depth;
        bool inside;
    };
    const Row rows[] = {
        {"file", 0, true},       {"./a/b", 0, true},      {"../x", 1, true},   {"../../x", 1, false},
        {"..", 0, false},        {"/etc/passwd", 5, false}, {"a/../b", 3, false}, {"", 0, false},
        {"../a/./b", 1, true},   {"a/..", 2, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(linkTargetStaysInside(row.target, row.depth), row.inside) << row.target << " at " << row.depth;
}

}  // namespace
}  // namespace qb::engine::test

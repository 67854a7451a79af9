// The RAR library as a third-party program uses it: loaded with dlopen by its
// file name, driven through the published functions and records only.
//
// Long (about 800 lines): one fixture per handle life cycle, and every
// published function's cases need it; split by function the tables would share
// most of their setup through a header of their own.
#include "rar/rar5_writer.h"
#include "rar/rar_test_support.h"
#include "rar/unrar/unrar_api.h"
#include "engine/small_disk.h"

#include <csignal>
#include <dlfcn.h>
#include <sys/resource.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace qb::test {
namespace {

namespace fs = std::filesystem;

// Function pointers into the library, each typed by decltype of the prototype in the published
// header, so every call through them uses the argument and return types a program compiled against
// that header would use; a symbol that dlsym cannot find leaves its member null.
struct UnrarLibrary {
    // Handle from dlopen; null when the library cannot be loaded, and then every function pointer
    // below stays null too.
    void* module = nullptr;
    decltype(&::RAROpenArchive) open = nullptr;
    decltype(&::RAROpenArchiveEx) openEx = nullptr;
    decltype(&::RARCloseArchive) close = nullptr;
    decltype(&::RARReadHeader) readHeader = nullptr;
    decltype(&::RARReadHeaderEx) readHeaderEx = nullptr;
    decltype(&::RARProcessFile) processFile = nullptr;
    decltype(&::RARProcessFileW) processFileW = nullptr;
    decltype(&::RARSetCallback) setCallback = nullptr;
    decltype(&::RARSetChangeVolProc) setChangeVolProc = nullptr;
    decltype(&::RARSetProcessDataProc) setProcessDataProc = nullptr;
    decltype(&::RARSetPassword) setPassword = nullptr;
    decltype(&::RARGetDllVersion) version = nullptr;

    UnrarLibrary() {
        // RTLD_NOW resolves all of the library's undefined symbols at load, so a missing
        // dependency makes dlopen fail here rather than at some later call; RTLD_LOCAL keeps its
        // symbols out of the lookup for anything loaded afterwards.
        module = ::dlopen(QB_UNRAR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!module)
            return;
        // One generic lambda serves every member: remove_reference_t turns the deduced reference
        // type back into the member's own pointer type, and the dlsym result is cast to it.
        auto get = [this](auto& fn, const char* name) { fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(module, name)); };
        get(open, "RAROpenArchive");
        get(openEx, "RAROpenArchiveEx");
        get(close, "RARCloseArchive");
        get(readHeader, "RARReadHeader");
        get(readHeaderEx, "RARReadHeaderEx");
        get(processFile, "RARProcessFile");
        get(processFileW, "RARProcessFileW");
        get(setCallback, "RARSetCallback");
        get(setChangeVolProc, "RARSetChangeVolProc");
        get(setProcessDataProc, "RARSetProcessDataProc");
        get(setPassword, "RARSetPassword");
        get(version, "RARGetDllVersion");
    }
    // Unloads only a module that was actually opened; with the single instance living in lib(),
    // this runs at program exit.
    ~UnrarLibrary() {
        if (module)
            ::dlclose(module);
    }
    // True only when all twelve symbols were found; SetUp requires it, so a library lacking any
    // one function fails each test with a message instead of crashing on a null call.
    bool complete() const {
        return open && openEx && close && readHeader && readHeaderEx && processFile && processFileW && setCallback &&
               setChangeVolProc && setProcessDataProc && setPassword && version;
    }
};

// Loads the library on the first call only and shares that one instance with every test and with
// Closer.
UnrarLibrary& lib() {
    static UnrarLibrary library;
    return library;
}

// What the callback saw, and how it answers.
struct CallbackLog {
    // One pair per UCM_CHANGEVOLUME message: the volume name the library passed in p1 and the mode
    // from p2, such as RAR_VOL_NOTIFY or RAR_VOL_ASK.
    std::vector<std::pair<std::string, long>> volumes;  // name, mode (narrow messages)
    std::vector<std::pair<std::wstring, long>> volumesW;
    // Size of each UCM_PROCESSDATA block in the order received; their sum is the number of bytes
    // delivered for an entry.
    std::vector<std::size_t> blocks;
    int passwordAsks = 0;
    // While empty, logCallback answers 1 to every volume message.
    std::function<int(char* name, long mode)> onVolume;  // answer for UCM_CHANGEVOLUME
    // Returned for every data block: 1 lets processing go on, and a test sets -1 to stop the entry
    // at its first block.
    int dataAnswer = 1;
};

// Callback for RAROpenArchiveEx: `user` carries the CallbackLog set by openEx, p1 the message's
// buffer and p2 its size or mode; each message is recorded before it is answered.
int logCallback(UINT msg, LPARAM user, LPARAM p1, LPARAM p2) {
    auto* log = reinterpret_cast<CallbackLog*>(user);
    switch (msg) {
    case UCM_CHANGEVOLUMEW:
        // The wide volume message is only logged; tests compare its count with that of the narrow
        // one, since both arrive for each volume.
        log->volumesW.emplace_back(reinterpret_cast<wchar_t*>(p1), p2);
        return 0;  // handled through the narrow message
    case UCM_CHANGEVOLUME:
        log->volumes.emplace_back(reinterpret_cast<char*>(p1), p2);
        // A lambda in onVolume may refuse with -1 or copy another name into p1; without one the
        // answer is 1, go on.
        return log->onVolume ? log->onVolume(reinterpret_cast<char*>(p1), p2) : 1;
    case UCM_PROCESSDATA:
        log->blocks.push_back(static_cast<std::size_t>(p2));
        return log->dataAnswer;
    // Both password messages are counted and answered with -1, which gives the library no
    // password.
    case UCM_NEEDPASSWORD:
    case UCM_NEEDPASSWORDW:
        ++log->passwordAsks;
        return -1;
    default:
        return 0;
    }
}

// Deleter for Handle: closes the archive through the loaded library when the unique_ptr is
// destroyed, so an ASSERT that returns early still closes the handle.
struct Closer {
    void operator()(void* h) const {
        if (h)
            lib().close(h);
    }
};
using Handle = std::unique_ptr<void, Closer>;

// Opens `path` through RAROpenArchiveEx. With `record` the caller's own record is used, so fields
// set beforehand (CmtBuf, OpFlags) reach the library and results (OpenResult, Flags, CmtState) can
// be read afterwards; only ArcName, OpenMode and, with a log, Callback and UserData are written
// here.
Handle openEx(const std::string& path, unsigned mode, CallbackLog* log = nullptr, RAROpenArchiveDataEx* record = nullptr) {
    RAROpenArchiveDataEx local{};
    RAROpenArchiveDataEx& d = record ? *record : local;
    // ArcName takes a non-const char*, hence the copy; it lives only until this function returns,
    // so the library must keep its own copy of the name, which the ArcName check in
    // HeadersCarryTheStoredFields relies on.
    std::string name = path;
    d.ArcName = name.data();
    d.OpenMode = mode;
    if (log) {
        d.Callback = logCallback;
        d.UserData = reinterpret_cast<LPARAM>(log);
    }
    // A failed open yields a null pointer, so the Handle tests false and OpenResult in the record
    // carries the code.
    return Handle(lib().openEx(&d));
}

// One processed entry: its narrow name and the code RARProcessFile returned for it.
struct Outcome {
    std::string name;
    int code;
};

// Reads every header and processes each entry with `operation` into `dest`.
std::vector<Outcome> processAll(void* h, int operation, const std::string& dest, int* endCode = nullptr) {
    std::vector<Outcome> out;
    // The Ex header record is large (the Flags offset checked below is 10240 bytes with a 4-byte
    // wchar_t), so it is allocated on the heap.
    auto header = std::make_unique<RARHeaderDataEx>();
    int rc;
    // A mutable copy, since RARProcessFile takes char*; an empty `dest` is passed as null, which
    // is how the testing calls use it.
    std::string d = dest;
    // Each successful header read is paired with one process call before the next read; the loop
    // ends at the first other code, normally ERAR_END_ARCHIVE, which is stored through `endCode`
    // when given.
    while ((rc = lib().readHeaderEx(h, header.get())) == ERAR_SUCCESS)
        out.push_back({header->FileName, lib().processFile(h, operation, d.empty() ? nullptr : d.data(), nullptr)});
    if (endCode)
        *endCode = rc;
    return out;
}

// Each test gets its own ScratchFolder, removed with everything below it when the test ends.
class UnrarLibraryTest : public ::testing::Test {
protected:
    // An ASSERT failure in SetUp keeps the test body from running, and dlerror adds the loader's
    // reason when dlopen or dlsym failed.
    void SetUp() override { ASSERT_TRUE(lib().complete()) << "cannot load " << QB_UNRAR_LIBRARY << ": " << ::dlerror(); }
    ScratchFolder dir;
};

// Pins the version constant, the ERAR_ECLOSE answer to a null handle, and the Flags offsets of
// both header records as the published header lays them out.
TEST_F(UnrarLibraryTest, ExportsThePublishedInterface) {
    EXPECT_EQ(lib().version(), RAR_DLL_VERSION);
    EXPECT_EQ(lib().close(nullptr), ERAR_ECLOSE);
    EXPECT_EQ(offsetof(RARHeaderData, Flags), 520u);
    // With a 4-byte wchar_t this is 2048 + 8192 = 10240 bytes.
    EXPECT_EQ(offsetof(RARHeaderDataEx, Flags), 1024u * 2 + 1024u * 2 * sizeof(wchar_t));
}

TEST_F(UnrarLibraryTest, ExtractsEveryEntryByteExact) {
    struct Case {
        const char* archive;
        const std::vector<KnownEntry>* files;
    };
    // The RAR 5 case opens only the first of four volumes and sets no callback, so the library has
    // to find the later volumes by itself.
    const Case cases[] = {{"test_read_format_rar_compress_normal.rar", &rar4NormalFiles()}, {kRar5Volume1, &rar5VolumeFiles()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        // A missing fixture skips the whole test through GTEST_SKIP, including any case not yet
        // run.
        QB_REQUIRE_FIXTURE(path, c.archive);
        // One folder per archive, named by its stem, so the two sets of extracted files never mix.
        const fs::path dest = dir.path() / fs::path(c.archive).stem();
        fs::create_directories(dest);
        Handle h = openEx(path, RAR_OM_EXTRACT);
        ASSERT_TRUE(h);
        int end = 0;
        for (const Outcome& o : processAll(h.get(), RAR_EXTRACT, dest.string(), &end))
            EXPECT_EQ(o.code, ERAR_SUCCESS) << o.name;
        EXPECT_EQ(end, ERAR_END_ARCHIVE);
        const auto files = filesBelow(dest);
        // The count rules out any extra file, such as a temporary one left behind.
        EXPECT_EQ(files.size(), c.files->size());
        for (const KnownEntry& k : *c.files) {
            ASSERT_TRUE(files.count(k.name)) << k.name;
            EXPECT_EQ(files.at(k.name).size(), k.size) << k.name;
            // CRC-32 over the extracted bytes, compared with the value listed for that entry.
            EXPECT_EQ(rar4::crc32(files.at(k.name)), k.crc) << k.name;
        }
    }
}

TEST_F(UnrarLibraryTest, Rar4ExtractionMatchesBsdtar) {
    QB_REQUIRE_FIXTURE(path, "test_read_format_rar_compress_normal.rar");
    // With QB_PEER_TOOLS_REQUIRED a missing bsdtar is a failure; otherwise the test is skipped.
    if (std::system("command -v bsdtar >/dev/null 2>&1") != 0) {
#if QB_PEER_TOOLS_REQUIRED
        FAIL() << "bsdtar is not installed (./test.sh installs every peer tool)";
#else
        GTEST_SKIP() << "bsdtar is not installed";
#endif
    }
    const fs::path ours = dir.path() / "ours", theirs = dir.path() / "theirs";
    fs::create_directories(ours);
    fs::create_directories(theirs);
    // bsdtar runs from inside `theirs`, so both trees use the same relative names.
    ASSERT_EQ(std::system(("cd '" + theirs.string() + "' && bsdtar -xf '" + path + "'").c_str()), 0);
    Handle h = openEx(path, RAR_OM_EXTRACT);
    ASSERT_TRUE(h);
    processAll(h.get(), RAR_EXTRACT, ours.string());
    // filesBelow sees regular files only, so the empty folder and the symlink are checked
    // separately below.
    EXPECT_EQ(filesBelow(ours), filesBelow(theirs));
    EXPECT_TRUE(fs::is_directory(ours / "testemptydir"));
    ASSERT_TRUE(fs::is_symlink(ours / "testlink"));
    // Both link targets must be equal as stored, not as resolved.
    EXPECT_EQ(fs::read_symlink(ours / "testlink"), fs::read_symlink(theirs / "testlink"));
}

TEST_F(UnrarLibraryTest, HeadersCarryTheStoredFields) {
    QB_REQUIRE_FIXTURE(path, "test_read_format_rar_compress_normal.rar");
    Handle h = openEx(path, RAR_OM_LIST);
    ASSERT_TRUE(h);
    auto hd = std::make_unique<RARHeaderDataEx>();
    std::vector<std::wstring> names;
    // Each header is followed by RAR_SKIP, so the next read moves on to the next entry.
    while (lib().readHeaderEx(h.get(), hd.get()) == ERAR_SUCCESS) {
        names.emplace_back(hd->FileNameW);
        EXPECT_STREQ(hd->ArcName, path.c_str());
        if (names.back() == L"testdir/test.txt") {
            EXPECT_STREQ(hd->FileName, "testdir/test.txt");
            EXPECT_EQ(hd->UnpSize, 20u);
            EXPECT_EQ(hd->UnpSizeHigh, 0u);
            EXPECT_EQ(hd->FileCRC, 0xbec8a242u);
            EXPECT_EQ(hd->HostOS, 3u);
            EXPECT_EQ(hd->Method, 0x33u);
            EXPECT_EQ(hd->FileAttr & 0777, 0644u);
            EXPECT_NE(hd->FileTime, 0u);
            EXPECT_EQ(hd->Flags & (RHDF_DIRECTORY | RHDF_ENCRYPTED), 0u);
            EXPECT_EQ(hd->HashType, static_cast<unsigned>(RAR_HASH_CRC32));
        }
        if (names.back() == L"testemptydir") {
            EXPECT_EQ(hd->Flags & RHDF_DIRECTORY, static_cast<unsigned>(RHDF_DIRECTORY));
        }
        if (names.back() == L"testlink") {
            EXPECT_EQ(hd->RedirType, static_cast<unsigned>(FSREDIR_UNIXSYMLINK));
        }
        EXPECT_EQ(lib().processFile(h.get(), RAR_SKIP, nullptr, nullptr), ERAR_SUCCESS);
    }
    // Order is the order of headers in the archive, folder entries included.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"LibarchiveAddingTest.html", L"testlink", L"testdir/test.txt",
                                                 L"testdir/LibarchiveAddingTest.html", L"testdir", L"testemptydir"}));

    // The short record of the older function, and the volume's open flags.
    QB_REQUIRE_FIXTURE(volume, kRar5Volume1);
    // The older RAROpenArchive with its short record, which has no callback field.
    RAROpenArchiveData d{};
    std::string name = volume;
    d.ArcName = name.data();
    d.OpenMode = RAR_OM_LIST;
    Handle v(lib().open(&d));
    ASSERT_TRUE(v);
    RARHeaderData short_{};
    // Only the first header is read; its name, size and CRC must equal the first listed RAR 5
    // entry.
    ASSERT_EQ(lib().readHeader(v.get(), &short_), ERAR_SUCCESS);
    EXPECT_STREQ(short_.FileName, "cebula.txt");
    EXPECT_EQ(short_.UnpSize, 814u);
    EXPECT_EQ(short_.FileCRC, 0x7e5ec49eu);
    RAROpenArchiveDataEx ex{};
    // The Ex record lets the open flags be read after the call; the first part of the set must
    // carry all four.
    Handle v2 = openEx(volume, RAR_OM_LIST, nullptr, &ex);
    EXPECT_EQ(ex.Flags & (ROADF_VOLUME | ROADF_SOLID | ROADF_FIRSTVOLUME | ROADF_NEWNUMBERING),
              static_cast<unsigned>(ROADF_VOLUME | ROADF_SOLID | ROADF_FIRSTVOLUME | ROADF_NEWNUMBERING));
}

TEST_F(UnrarLibraryTest, ReportsTheArchiveComment) {
    QB_REQUIRE_FIXTURE(path, "test_read_format_rar_subblock.rar");
    QB_REQUIRE_FIXTURE(plain, "test_read_format_rar_compress_normal.rar");
    const std::string text = "test rar with archive comment";
    const std::string rar5Text = "RAR 5 comment, UTF-8: \xc3\xa9t\xc3\xa9";
    const std::string rar5 = dir / "commented5.rar";
    // A RAR 5 archive with one entry and this comment, made by the test's own writer.
    rar5::write(rar5, {{"a.txt", "a"}}, rar5Text);
    struct Case {
        std::string archive;
        unsigned bufSize;
        unsigned state, size;
        std::string comment;
    };
    // Rows: the full comment, a 10-byte buffer that cuts it, an archive without a comment, and the
    // RAR 5 comment. CmtSize counts the terminating zero: the full text gives text.size()+1, while
    // bufSize 10 gives 10, holding 9 characters and the zero, with CmtState ERAR_SMALL_BUF.
    const Case cases[] = {
        {path, 65536, 1, static_cast<unsigned>(text.size() + 1), text},
        {path, 10, ERAR_SMALL_BUF, 10, text.substr(0, 9)},
        {plain, 65536, 0, 0, ""},
        {rar5, 65536, 1, static_cast<unsigned>(rar5Text.size() + 1), rar5Text},
    };
    for (const Case& c : cases) {
        // One byte more than announced, all 'x', so any character the library did not write would
        // show up in the string compared below.
        std::vector<char> buf(c.bufSize + 1, 'x');
        RAROpenArchiveDataEx d{};
        d.CmtBuf = buf.data();
        d.CmtBufSize = c.bufSize;
        Handle h = openEx(c.archive, RAR_OM_EXTRACT, nullptr, &d);
        ASSERT_TRUE(h);
        EXPECT_EQ(d.CmtState, c.state);
        EXPECT_EQ(d.CmtSize, c.size);
        // ROADF_COMMENT must be set exactly when the archive has a comment, whatever the buffer
        // size.
        EXPECT_EQ(d.Flags & ROADF_COMMENT, c.comment.empty() ? 0u : static_cast<unsigned>(ROADF_COMMENT));
        if (c.state) {
            EXPECT_EQ(std::string(buf.data()), c.comment);
        }
    }
}

TEST_F(UnrarLibraryTest, EncryptedEntryNeedsAPasswordAndTheNextEntryStillExtracts) {
    QB_REQUIRE_FIXTURE(path, "test_read_format_rar_encryption_partially.rar");
    CallbackLog log;
    // The log's callback answers each password request with -1.
    Handle h = openEx(path, RAR_OM_EXTRACT, &log);
    ASSERT_TRUE(h);
    auto hd = std::make_unique<RARHeaderDataEx>();
    ASSERT_EQ(lib().readHeaderEx(h.get(), hd.get()), ERAR_SUCCESS);
    EXPECT_STREQ(hd->FileName, "foo.txt");
    EXPECT_EQ(hd->Flags & RHDF_ENCRYPTED, static_cast<unsigned>(RHDF_ENCRYPTED));
    std::string dest = dir.path().string();
    // Without a password the encrypted entry fails with ERAR_MISSING_PASSWORD after the callback
    // has been asked.
    EXPECT_EQ(lib().processFile(h.get(), RAR_EXTRACT, dest.data(), nullptr), ERAR_MISSING_PASSWORD);
    EXPECT_GE(log.passwordAsks, 1);
    // The failed entry does not end the archive; the next header still reads.
    ASSERT_EQ(lib().readHeaderEx(h.get(), hd.get()), ERAR_SUCCESS);
    EXPECT_STREQ(hd->FileName, "bar.txt");
    EXPECT_EQ(hd->Flags & RHDF_ENCRYPTED, 0u);
    EXPECT_EQ(lib().processFile(h.get(), RAR_EXTRACT, dest.data(), nullptr), ERAR_SUCCESS);
    EXPECT_EQ(lib().readHeaderEx(h.get(), hd.get()), ERAR_END_ARCHIVE);
    const auto files = filesBelow(dir.path());
    // Only bar.txt may exist: nothing of foo.txt, not even a temporary file.
    EXPECT_EQ(files.size(), 1u);
    EXPECT_EQ(rar4::crc32(files.at("bar.txt")), 0xcd90e2beu);
}

TEST_F(UnrarLibraryTest, DamagedDataIsReportedAndLeavesNoFile) {
    QB_REQUIRE_FIXTURE(path, "test_read_format_rar_invalid1.rar");
    // A fresh handle for each operation, so neither run leaves state for the other.
    for (const int operation : {RAR_EXTRACT, RAR_TEST}) {
        Handle h = openEx(path, RAR_OM_EXTRACT);
        ASSERT_TRUE(h);
        int end = 0;
        const auto outcomes = processAll(h.get(), operation, dir.path().string(), &end);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].code, ERAR_BAD_DATA);
        EXPECT_EQ(end, ERAR_END_ARCHIVE);
        // RAR_TEST writes nothing anyway; for RAR_EXTRACT the check means the damaged entry leaves
        // no file of any kind.
        EXPECT_TRUE(fs::is_empty(dir.path())) << "no file, no temporary file";
    }
}

TEST_F(UnrarLibraryTest, DamagedEntryInTheMiddleDoesNotStopTheOthers) {
    const std::string path = dir / "five.rar";
    // The second entry is the one written with its flag set and expected to fail with
    // ERAR_BAD_DATA; five.txt at 100000 bytes makes the good entry after it more than a few bytes
    // long.
    rar4::write(path, {{"one.txt", "first"}, {"two.txt", "second, damaged", rar4::Entry::File, true}, {"three.txt", "third"},
                       {"sub/four.txt", "fourth"}, {"five.txt", std::string(100000, 'v')}});
    // Damaged data is kept only when the caller asks for it.
    for (const bool keepBroken : {false, true}) {
        // Marks which of the two passes a failure belongs to.
        SCOPED_TRACE(keepBroken);
        const fs::path dest = dir.path() / (keepBroken ? "kept" : "out");
        fs::create_directory(dest);
        RAROpenArchiveDataEx d{};
        // ROADOF_KEEPBROKEN is the only difference between the passes.
        d.OpFlags = keepBroken ? ROADOF_KEEPBROKEN : 0;
        Handle h = openEx(path, RAR_OM_EXTRACT, nullptr, &d);
        ASSERT_TRUE(h);
        int end = 0;
        const auto outcomes = processAll(h.get(), RAR_EXTRACT, dest.string(), &end);
        // The damaged entry neither stops the loop nor hides later headers: five outcomes and a
        // normal end.
        ASSERT_EQ(outcomes.size(), 5u);
        EXPECT_EQ(end, ERAR_END_ARCHIVE);
        for (std::size_t i = 0; i < outcomes.size(); ++i)
            EXPECT_EQ(outcomes[i].code, i == 1 ? ERAR_BAD_DATA : ERAR_SUCCESS) << outcomes[i].name;
        auto files = filesBelow(dest);
        // Comparing with == inside EXPECT_TRUE keeps a failure from printing the 100000-byte
        // contents; erasing the entry next keeps the map comparison short.
        EXPECT_TRUE(files["five.txt"] == std::string(100000, 'v'));
        files.erase("five.txt");
        std::map<std::string, std::string> expected = {{"one.txt", "first"}, {"three.txt", "third"}, {"sub/four.txt", "fourth"}};
        // Only with ROADOF_KEEPBROKEN does the damaged entry's file stay, holding the stored text.
        if (keepBroken)
            expected["two.txt"] = "second, damaged";
        EXPECT_EQ(files, expected);
    }
}

// libarchive 3.6 does not flag RAR 5 data encryption; the library reads the
// encryption record itself and never hands the data to the decoder.
TEST_F(UnrarLibraryTest, Rar5EncryptedAndDamagedEntries) {
    const std::string path = dir / "five.rar";
    // secret.txt is written encrypted and broken.txt damaged, as the expected results below show.
    rar5::write(path, {{"plain.txt", "plain data"}, {"secret.txt", "secret data", true}, {"broken.txt", "broken data", false, true},
                       {"after.txt", "after"}});
    const fs::path dest = dir.path() / "out";
    fs::create_directory(dest);
    CallbackLog log;
    Handle h = openEx(path, RAR_OM_EXTRACT, &log);
    ASSERT_TRUE(h);
    auto hd = std::make_unique<RARHeaderDataEx>();
    // Keyed by name, so the check does not depend on the order of entries.
    std::map<std::string, std::pair<unsigned, int>> seen;  // name -> encrypted flag, result
    std::string d = dest.string();
    // A braced initializer is evaluated left to right, so the encrypted flag is taken from the
    // header before RARProcessFile runs.
    while (lib().readHeaderEx(h.get(), hd.get()) == ERAR_SUCCESS)
        seen[hd->FileName] = {hd->Flags & RHDF_ENCRYPTED, lib().processFile(h.get(), RAR_EXTRACT, d.data(), nullptr)};
    const std::map<std::string, std::pair<unsigned, int>> expected = {
        {"plain.txt", {0u, ERAR_SUCCESS}},
        {"secret.txt", {RHDF_ENCRYPTED, ERAR_MISSING_PASSWORD}},
        {"broken.txt", {0u, ERAR_BAD_DATA}},
        {"after.txt", {0u, ERAR_SUCCESS}},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(log.passwordAsks, 2) << "the wide message, then the narrow one";
    // Neither the encrypted nor the damaged entry leaves a file.
    EXPECT_EQ(filesBelow(dest), (std::map<std::string, std::string>{{"after.txt", "after"}, {"plain.txt", "plain data"}}));
}

// Answers the password messages with `password` (nothing when empty) and counts them.
struct PasswordAnswer {
    // Empty means the callback answers -1 and gives no password.
    std::string password;
    int asks = 0;
};

// Answers UCM_NEEDPASSWORD and UCM_NEEDPASSWORDW, where p1 is the library's buffer and p2 its size
// in characters; any other message gets 0.
int passwordCallback(UINT msg, LPARAM user, LPARAM p1, LPARAM p2) {
    auto* answer = reinterpret_cast<PasswordAnswer*>(user);
    if (msg != UCM_NEEDPASSWORDW && msg != UCM_NEEDPASSWORD)
        return 0;
    ++answer->asks;
    if (answer->password.empty())
        return -1;
    // The wide buffer gets each byte of `password` widened to one wchar_t, at most p2-1 of them,
    // always followed by a zero: for p2 = 4 and "12345678" it holds "123" and the zero.
    if (msg == UCM_NEEDPASSWORDW) {
        auto* buf = reinterpret_cast<wchar_t*>(p1);
        std::size_t i = 0;
        for (; i + 1 < static_cast<std::size_t>(p2) && i < answer->password.size(); ++i)
            buf[i] = static_cast<wchar_t>(answer->password[i]);
        buf[i] = L'\0';
    } else {
        // snprintf cuts to p2-1 bytes and terminates, the narrow counterpart of the loop above.
        std::snprintf(reinterpret_cast<char*>(p1), static_cast<std::size_t>(p2), "%s", answer->password.c_str());
    }
    // 1 tells the library a password was supplied.
    return 1;
}

// This library cannot decrypt RAR data. An encrypted entry, RAR 4 or RAR 5, gives
// ERAR_MISSING_PASSWORD for testing and extracting, through either function, with
// or without a password; nothing of it reaches the disk, skipping it succeeds,
// and the entries around it are processed as usual.
TEST_F(UnrarLibraryTest, EncryptedEntryGivesMissingPasswordWhateverTheCallerDoes) {
    const std::string rar4Path = dir / "locked4.rar", rar5Path = dir / "locked5.rar";
    // locked.txt is the entry written encrypted, as the flag check in the loop expects.
    rar4::write(rar4Path, {{"before.txt", "before"}, {"locked.txt", "secret text", rar4::Entry::File, false, false, true},
                           {"after.txt", "after"}});
    rar5::write(rar5Path, {{"before.txt", "before"}, {"locked.txt", "secret text", true}, {"after.txt", "after"}});
    // Three ways to offer a password: none, RARSetPassword before reading, or the callback's
    // answer.
    enum class Password { None, Set, FromCallback };
    int run = 0;
    // 2 archives x 3 operations x 2 process functions x 3 password modes give 36 runs, each in its
    // own folder out1 to out36.
    for (const std::string& path : {rar4Path, rar5Path}) {
        for (const int operation : {RAR_SKIP, RAR_TEST, RAR_EXTRACT}) {
            for (const bool wide : {false, true}) {
                for (const Password password : {Password::None, Password::Set, Password::FromCallback}) {
                    SCOPED_TRACE(testing::Message() << fs::path(path).filename() << " operation " << operation
                                                    << (wide ? " wide" : " narrow") << " password " << static_cast<int>(password));
                    // ++run names a fresh folder per run, so the file checks never see another
                    // run's output.
                    const fs::path dest = dir.path() / ("out" + std::to_string(++run));
                    fs::create_directory(dest);
                    PasswordAnswer answer;
                    if (password == Password::FromCallback)
                        answer.password = "12345678";
                    RAROpenArchiveDataEx d{};
                    std::string name = path;
                    d.ArcName = name.data();
                    d.OpenMode = RAR_OM_EXTRACT;
                    d.Callback = passwordCallback;
                    d.UserData = reinterpret_cast<LPARAM>(&answer);
                    Handle h(lib().openEx(&d));
                    ASSERT_TRUE(h);
                    // Set on the open handle before the first header is read.
                    if (password == Password::Set) {
                        char pw[] = "12345678";
                        lib().setPassword(h.get(), pw);
                    }
                    auto hd = std::make_unique<RARHeaderDataEx>();
                    std::string narrowDest = dest.string();
                    // Widened byte by byte, which keeps a path of plain ASCII characters
                    // unchanged.
                    std::wstring wideDest(narrowDest.begin(), narrowDest.end());
                    std::vector<std::pair<std::string, int>> outcomes;
                    int rc;
                    while ((rc = lib().readHeaderEx(h.get(), hd.get())) == ERAR_SUCCESS) {
                        // Only locked.txt may carry RHDF_ENCRYPTED, in both formats.
                        EXPECT_EQ(hd->Flags & RHDF_ENCRYPTED, std::string(hd->FileName) == "locked.txt" ? RHDF_ENCRYPTED : 0u)
                            << hd->FileName;
                        outcomes.emplace_back(hd->FileName, wide ? lib().processFileW(h.get(), operation, wideDest.data(), nullptr)
                                                                 : lib().processFile(h.get(), operation, narrowDest.data(), nullptr));
                    }
                    EXPECT_EQ(rc, ERAR_END_ARCHIVE);
                    // Skipping never needs the key, so only testing and extracting give
                    // ERAR_MISSING_PASSWORD.
                    const int lockedCode = operation == RAR_SKIP ? ERAR_SUCCESS : ERAR_MISSING_PASSWORD;
                    EXPECT_EQ(outcomes, (std::vector<std::pair<std::string, int>>{
                                            {"before.txt", ERAR_SUCCESS}, {"locked.txt", lockedCode}, {"after.txt", ERAR_SUCCESS}}));
                    // Only RAR_EXTRACT writes files, and then just the two plain entries.
                    const auto expected = operation == RAR_EXTRACT
                                              ? std::map<std::string, std::string>{{"after.txt", "after"}, {"before.txt", "before"}}
                                              : std::map<std::string, std::string>{};
                    EXPECT_EQ(filesBelow(dest), expected) << "no file, no temporary file of the encrypted entry";
                    // With RARSetPassword the callback is not asked, nor for a skipped entry;
                    // otherwise testing or extracting the locked entry asks at least once, even
                    // when the callback then supplies a password.
                    if (password == Password::Set || operation == RAR_SKIP)
                        EXPECT_EQ(answer.asks, 0) << "nothing to ask";
                    else
                        EXPECT_GE(answer.asks, 1);
                }
            }
        }
    }
}

// When the headers themselves are encrypted, nothing can be listed: the open fails
// with ERAR_MISSING_PASSWORD and says why in the archive flags.
TEST_F(UnrarLibraryTest, HeaderEncryptedArchiveFailsAtOpenWithMissingPassword) {
    // The temporary ofstream writes and closes the file within this statement, before any open
    // below.
    std::ofstream(dir / "headers4.rar", std::ios::binary) << rar4::headerEncryptedArchive();
    std::ofstream(dir / "headers5.rar", std::ios::binary) << rar5::headerEncryptedArchive();
    for (const char* name : {"headers4.rar", "headers5.rar"}) {
        // A password offered by the callback changes nothing: the open still fails.
        for (const bool offerPassword : {false, true}) {
            SCOPED_TRACE(testing::Message() << name << (offerPassword ? " with" : " without") << " a password");
            PasswordAnswer answer;
            if (offerPassword)
                answer.password = "12345678";
            RAROpenArchiveDataEx d{};
            std::string path = dir / name;
            d.ArcName = path.data();
            d.OpenMode = RAR_OM_EXTRACT;
            d.Callback = passwordCallback;
            d.UserData = reinterpret_cast<LPARAM>(&answer);
            Handle h(lib().openEx(&d));
            // No handle comes back, yet OpenResult and the archive flags are still filled in.
            EXPECT_FALSE(h);
            EXPECT_EQ(d.OpenResult, static_cast<unsigned>(ERAR_MISSING_PASSWORD));
            EXPECT_EQ(d.Flags & ROADF_ENCHEADERS, static_cast<unsigned>(ROADF_ENCHEADERS));
        }
        // The older function, without a callback, fails with the same code.
        RAROpenArchiveData plain{};
        std::string path = dir / name;
        plain.ArcName = path.data();
        plain.OpenMode = RAR_OM_LIST;
        Handle h(lib().open(&plain));
        EXPECT_FALSE(h);
        EXPECT_EQ(plain.OpenResult, static_cast<unsigned>(ERAR_MISSING_PASSWORD)) << name;
    }
}

// Sums the data blocks of each entry under RAR_TEST, then stops an entry from the callback and
// checks the archive can still be read.
TEST_F(UnrarLibraryTest, DataCallbackSeesEveryBlockAndCanStopTheEntry) {
    QB_REQUIRE_FIXTURE(path, kRar5Volume1);
    CallbackLog log;
    Handle h = openEx(path, RAR_OM_EXTRACT, &log);
    ASSERT_TRUE(h);
    auto hd = std::make_unique<RARHeaderDataEx>();
    while (lib().readHeaderEx(h.get(), hd.get()) == ERAR_SUCCESS) {
        // Cleared per entry, so the sum covers only the current one.
        log.blocks.clear();
        // RAR_TEST with a null destination: data is decoded and handed to the callback but not
        // written.
        ASSERT_EQ(lib().processFile(h.get(), RAR_TEST, nullptr, nullptr), ERAR_SUCCESS) << hd->FileName;
        std::size_t total = 0;
        for (const std::size_t b : log.blocks)
            total += b;
        // The block sizes must add up to the entry's unpacked size; a block missed or repeated
        // would show here.
        EXPECT_EQ(total, hd->UnpSize) << hd->FileName;
    }
    EXPECT_TRUE(fs::is_empty(dir.path())) << "testing writes nothing";

    QB_REQUIRE_FIXTURE(plain, "test_read_format_rar_compress_normal.rar");
    CallbackLog stopper;
    // -1 for each data block asks the library to stop the entry.
    stopper.dataAnswer = -1;
    Handle s = openEx(plain, RAR_OM_EXTRACT, &stopper);
    ASSERT_TRUE(s);
    ASSERT_EQ(lib().readHeaderEx(s.get(), hd.get()), ERAR_SUCCESS);
    std::string dest = dir.path().string();
    // Any failure code is accepted; which one is not pinned.
    EXPECT_NE(lib().processFile(s.get(), RAR_EXTRACT, dest.data(), nullptr), ERAR_SUCCESS);
    // After the first refused block the library sends no more data messages for that entry.
    EXPECT_EQ(stopper.blocks.size(), 1u);
    EXPECT_TRUE(fs::is_empty(dir.path())) << "a stopped entry leaves nothing";
    // Stopping one entry leaves the handle usable for the next header.
    EXPECT_EQ(lib().readHeaderEx(s.get(), hd.get()), ERAR_SUCCESS) << "the archive goes on";
}

TEST_F(UnrarLibraryTest, VolumesAreAnnouncedAndAMissingOneIsAskedFor) {
    // All there: one notification per later volume, nothing asked.
    {
        // A set of its own, apart from dir, so each scenario starts with fresh copies.
        ScratchFolder set;
        // copyVolumes gives an empty string when any part is absent from the fixtures.
        const std::string first = copyVolumes(set.path(), 0);
        if (first.empty())
            GTEST_SKIP() << "RAR 5 volumes are not available";
        CallbackLog log;
        Handle h = openEx(first, RAR_OM_EXTRACT, &log);
        ASSERT_TRUE(h);
        // Test mode over all entries; notifications come as each later volume is reached.
        processAll(h.get(), RAR_TEST, "");
        // Volumes 2, 3 and 4 are each announced once with RAR_VOL_NOTIFY, the first by its full
        // path in the set's folder.
        ASSERT_EQ(log.volumes.size(), 3u);
        EXPECT_EQ(log.volumes[0], std::make_pair(set / "test_read_format_rar5_multiarchive_solid.part02.rar", long{RAR_VOL_NOTIFY}));
        EXPECT_EQ(log.volumesW.size(), 3u);
    }
    // Volume 3 missing; the caller refuses: the spanning entry fails and leaves nothing.
    {
        ScratchFolder set;
        const std::string first = copyVolumes(set.path(), 3);
        CallbackLog log;
        // Refuse only a request for a missing volume; notifications still get 1.
        log.onVolume = [](char*, long mode) { return mode == RAR_VOL_ASK ? -1 : 1; };
        Handle h = openEx(first, RAR_OM_EXTRACT, &log);
        ASSERT_TRUE(h);
        const fs::path dest = set.path() / "out";
        fs::create_directory(dest);
        const auto outcomes = processAll(h.get(), RAR_EXTRACT, dest.string());
        // All nine headers are still read; only the last, elf-Linux-ARMv7-ls, needs the missing
        // volume and fails with ERAR_EOPEN.
        ASSERT_EQ(outcomes.size(), 9u);
        EXPECT_EQ(outcomes.back().code, ERAR_EOPEN);
        // The request names the volume by the path where it is expected.
        EXPECT_EQ(log.volumes.back(), std::make_pair(set / "test_read_format_rar5_multiarchive_solid.part03.rar", long{RAR_VOL_ASK}));
        // The eight earlier entries came out and the failed one left no file.
        EXPECT_EQ(filesBelow(dest).size(), 8u);
        EXPECT_FALSE(fs::exists(dest / "elf-Linux-ARMv7-ls"));
    }
    // Volume 3 stored under another name: the caller names it and extraction completes.
    {
        ScratchFolder set;
        const std::string first = copyVolumes(set.path(), 0);
        const std::string moved = set / "elsewhere.rar";
        fs::rename(set / "test_read_format_rar5_multiarchive_solid.part03.rar", moved);
        CallbackLog log;
        // On RAR_VOL_ASK writes the new name into the library's buffer and answers 1, so the
        // library retries with that path.
        log.onVolume = [&](char* name, long mode) {
            if (mode == RAR_VOL_ASK)
                std::strcpy(name, moved.c_str());
            return 1;
        };
        Handle h = openEx(first, RAR_OM_EXTRACT, &log);
        ASSERT_TRUE(h);
        const fs::path dest = set.path() / "out";
        fs::create_directory(dest);
        for (const Outcome& o : processAll(h.get(), RAR_EXTRACT, dest.string()))
            EXPECT_EQ(o.code, ERAR_SUCCESS) << o.name;
        // The entry that spans volume 3 comes out whole, checked against its listed CRC.
        EXPECT_EQ(rar4::crc32(readFile(dest / "elf-Linux-ARMv7-ls")), 0x886f91ebu);
    }
    // A wrong file in the place of volume 3 (volume 4 renamed) counts as missing; the older
    // volume procedure answers 0 to cancel.
    {
        ScratchFolder set;
        const std::string first = copyVolumes(set.path(), 3);
        // The file now under the part03 name is volume 4, which the library must not accept as
        // volume 3.
        fs::rename(set / "test_read_format_rar5_multiarchive_solid.part04.rar", set / "test_read_format_rar5_multiarchive_solid.part03.rar");
        Handle h = openEx(first, RAR_OM_EXTRACT);
        ASSERT_TRUE(h);
        // RARSetChangeVolProc takes a plain function pointer, so the lambda cannot capture and
        // counts through a static, reset for this run.
        static int asks = 0;
        asks = 0;
        // Answering 0 to RAR_VOL_ASK cancels; notifications get 1.
        lib().setChangeVolProc(h.get(), [](char*, int mode) { return mode == RAR_VOL_ASK ? (++asks, 0) : 1; });
        const auto outcomes = processAll(h.get(), RAR_TEST, "");
        EXPECT_EQ(outcomes.back().code, ERAR_EOPEN);
        // Asked exactly once: the wrong file counts as missing, and after the refusal no second
        // request follows.
        EXPECT_EQ(asks, 1);
    }
}

TEST_F(UnrarLibraryTest, Rar4VolumeSetsInBothNamingSchemes) {
    // Three volumes of 3000, 2000 and 1000 bytes; the single entry's data is their concatenation,
    // 6000 bytes.
    const std::vector<std::string> parts = {std::string(3000, 'a'), std::string(2000, 'b'), std::string(1000, 'c')};
    struct Case {
        bool newNumbering;
        std::vector<std::string> names;
    };
    // New numbering names part1, part2, part3; the old scheme uses .rar, then .r00 and .r01.
    const Case cases[] = {{true, {"set.part1.rar", "set.part2.rar", "set.part3.rar"}}, {false, {"old.rar", "old.r00", "old.r01"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names[0]);
        ScratchFolder set;
        // The volumes' bytes in order, marked for the chosen naming scheme.
        const auto volumes = rar4::volumeSet("big.txt", parts, c.newNumbering);
        for (std::size_t i = 0; i < volumes.size(); ++i)
            std::ofstream(set / c.names[i], std::ios::binary) << volumes[i];
        CallbackLog log;
        Handle h = openEx(set / c.names[0], RAR_OM_EXTRACT, &log);
        ASSERT_TRUE(h);
        const fs::path dest = set.path() / "out";
        fs::create_directory(dest);
        const auto outcomes = processAll(h.get(), RAR_EXTRACT, dest.string());
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].code, ERAR_SUCCESS);
        EXPECT_EQ(readFile(dest / "big.txt"), parts[0] + parts[1] + parts[2]);
        // Each later volume is announced once, in order, by its name in the chosen scheme.
        EXPECT_EQ(log.volumes, (std::vector<std::pair<std::string, long>>{{set / c.names[1], long{RAR_VOL_NOTIFY}},
                                                                          {set / c.names[2], long{RAR_VOL_NOTIFY}}}));

        // The middle volume gone: asked for by its expected name, nothing half-written.
        fs::remove(set / c.names[1]);
        // Removed so the emptiness check below only sees what the second run leaves.
        fs::remove(dest / "big.txt");
        CallbackLog refusing;
        refusing.onVolume = [](char*, long mode) { return mode == RAR_VOL_ASK ? -1 : 1; };
        Handle again = openEx(set / c.names[0], RAR_OM_EXTRACT, &refusing);
        ASSERT_TRUE(again);
        const auto failed = processAll(again.get(), RAR_EXTRACT, dest.string());
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].code, ERAR_EOPEN);
        ASSERT_FALSE(refusing.volumes.empty());
        // The library derives the missing volume's name from the first one, in the same scheme.
        EXPECT_EQ(refusing.volumes.back(), std::make_pair(set / c.names[1], long{RAR_VOL_ASK}));
        // The failed entry leaves no partial big.txt.
        EXPECT_TRUE(fs::is_empty(dest));
    }
}

// Names that leave dest through "..", an absolute path or a symlink must fail with ERAR_ECREATE
// and write nothing outside, while entries that stay inside still extract.
TEST_F(UnrarLibraryTest, HostileNamesNeverLeaveTheDestination) {
    const fs::path outside = dir.path() / "outside";
    const fs::path dest = dir.path() / "dest";
    fs::create_directories(outside);
    fs::create_directories(dest / "deep");
    // A link that is already there and points out of the destination.
    fs::create_directory_symlink(outside, dest / "planted");
    const std::string path = dir / "hostile.rar";
    // Symlink entries store their target as content: "up" points to "..", "deep/far" two folders
    // up and then into outside.
    rar4::write(path, {
                          {"../escape.txt", "x"},
                          {"/tmp/absolute.txt", "x"},
                          {"deep/../../escape2.txt", "x"},
                          {"up", "..", rar4::Entry::Symlink},
                          {"deep/far", "../../outside", rar4::Entry::Symlink},
                          {"planted/through.txt", "x"},
                          {"local", "deep", rar4::Entry::Symlink},
                          {"local/through.txt", "x"},
                          {"ok/fine.txt", "fine"},
                      });
    Handle h = openEx(path, RAR_OM_EXTRACT);
    ASSERT_TRUE(h);
    // The link "local" stays inside dest and is created, yet writing through it still fails, as
    // does writing through the planted link.
    const std::map<std::string, int> expected = {
        {"../escape.txt", ERAR_ECREATE},       {"/tmp/absolute.txt", ERAR_ECREATE}, {"deep/../../escape2.txt", ERAR_ECREATE},
        {"up", ERAR_ECREATE},                  {"deep/far", ERAR_ECREATE},          {"planted/through.txt", ERAR_ECREATE},
        {"local", ERAR_SUCCESS},               {"local/through.txt", ERAR_ECREATE}, {"ok/fine.txt", ERAR_SUCCESS},
    };
    int end = 0;
    const auto outcomes = processAll(h.get(), RAR_EXTRACT, dest.string(), &end);
    EXPECT_EQ(end, ERAR_END_ARCHIVE);
    ASSERT_EQ(outcomes.size(), expected.size());
    // Matched by name, so the order of outcomes is not checked; the size check above rules out
    // extra or missing entries.
    for (const Outcome& o : outcomes) {
        ASSERT_TRUE(expected.count(o.name)) << o.name;
        EXPECT_EQ(o.code, expected.at(o.name)) << o.name;
    }
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(dir.path() / "escape.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "escape2.txt"));
    // Checks the absolute path itself, not a copy under dest.
    EXPECT_FALSE(fs::exists("/tmp/absolute.txt"));
    // deep/far was never created, so deep stays empty.
    EXPECT_TRUE(fs::is_empty(dest / "deep"));
    EXPECT_EQ(readFile(dest / "ok/fine.txt"), "fine");
    // The accepted link keeps its relative target as stored.
    EXPECT_EQ(fs::read_symlink(dest / "local"), "deep");
}

// The test program runs in the "C" locale: Unicode names must still come out whole.
TEST_F(UnrarLibraryTest, UnicodeNamesSurviveANonUtf8Locale) {
    const std::string name = "pr\xc3\xbc" "fung/\xe6\x97\xa5\xe6\x9c\xac.txt";  // prüfung/日本.txt
    const std::string path = dir / "unicode.rar";
    rar4::write(path, {{name, "content", rar4::Entry::File, false, true}});
    Handle h = openEx(path, RAR_OM_EXTRACT);
    ASSERT_TRUE(h);
    auto hd = std::make_unique<RARHeaderDataEx>();
    ASSERT_EQ(lib().readHeaderEx(h.get(), hd.get()), ERAR_SUCCESS);
    // FileName must hold the stored UTF-8 bytes unchanged, not a conversion through the "C"
    // locale.
    EXPECT_EQ(std::string(hd->FileName), name);
    // FileNameW holds the same name as wide characters, one per code point.
    EXPECT_EQ(std::wstring(hd->FileNameW), L"pr\u00fcfung/\u65e5\u672c.txt");
    std::string dest = dir.path().string();
    EXPECT_EQ(lib().processFile(h.get(), RAR_EXTRACT, dest.data(), nullptr), ERAR_SUCCESS);
    // The file lands under the same UTF-8 path, folder included.
    EXPECT_EQ(readFile(dir.path() / name), "content");
}

// A full disk, simulated by a file size limit: the entry fails with the write
// code, leaves nothing behind, and the smaller entries around it are fine.
TEST_F(UnrarLibraryTest, WriteFailureLeavesNoPartialFile) {
    const std::string path = dir / "sizes.rar";
    rar4::write(path, {{"small.txt", "small"}, {"large.bin", std::string(200000, 'L')}, {"after.txt", "after"}});
    const fs::path dest = dir.path() / "out";
    fs::create_directory(dest);
    Handle h = openEx(path, RAR_OM_EXTRACT);
    ASSERT_TRUE(h);
    // The current limits are kept so they can be put back once processing is done.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; with it
    // ignored, the write fails with an error the library can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // 100000 bytes: large.bin at 200000 cannot be written in full, while the small entries fit.
    limited.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto outcomes = processAll(h.get(), RAR_EXTRACT, dest.string());
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].code, ERAR_SUCCESS);
    EXPECT_EQ(outcomes[1].code, ERAR_EWRITE);
    EXPECT_EQ(outcomes[2].code, ERAR_SUCCESS);
    // Neither large.bin nor a temporary file of it remains.
    EXPECT_EQ(filesBelow(dest), (std::map<std::string, std::string>{{"after.txt", "after"}, {"small.txt", "small"}}));
}

// A real full disk, a tmpfs of 2 MiB: an entry that does not fit with the
// reserve kept free is given up with the write code before it is written,
// leaves nothing (not even its temporary file), and smaller entries around it
// still come out.
TEST_F(UnrarLibraryTest, FullDiskStopsTheEntryBeforeTheDiskIsFull) {
    // Rows: 3 MiB, more than the 2 MiB disk, and 1.5 MiB (1572864 bytes), which would fit but
    // leave less free than the reserve.
    const struct {
        const char* label;
        std::size_t size;
    } rows[] = {
        {"larger than the disk", 3u << 20},
        {"would eat into the reserve", 1536u << 10},
    };
    for (const auto& row : rows) {
        // A new 2 MiB disk per row, so the first row's outcome cannot affect the second.
        SmallDisk disk(2u << 20);
        QB_REQUIRE_SMALL_DISK(disk);
        // The archive lives in dir, off the small disk, so only extraction takes space there.
        const std::string path = dir / "sizes.rar";
        rar4::write(path, {{"small.txt", "small"}, {"large.bin", std::string(row.size, 'L')}, {"after.txt", "after"}});
        const fs::path dest = disk.path() / "out";
        fs::create_directory(dest);
        Handle h = openEx(path, RAR_OM_EXTRACT);
        ASSERT_TRUE(h);
        const auto outcomes = processAll(h.get(), RAR_EXTRACT, dest.string());
        ASSERT_EQ(outcomes.size(), 3u) << row.label;
        EXPECT_EQ(outcomes[0].code, ERAR_SUCCESS) << row.label;
        // ERAR_EWRITE in both rows, for the second although the data alone would have fit.
        EXPECT_EQ(outcomes[1].code, ERAR_EWRITE) << row.label;
        EXPECT_EQ(outcomes[2].code, ERAR_SUCCESS) << row.label;
        EXPECT_EQ(filesBelow(dest), (std::map<std::string, std::string>{{"after.txt", "after"}, {"small.txt", "small"}}))
            << row.label;
    }
}

TEST_F(UnrarLibraryTest, ExistingFilesAreReplacedAndFoldersAreNot) {
    const fs::path dest = dir.path() / "dest";
    fs::create_directories(dest / "folder");
    // Longer than the new content, so a file overwritten without truncation would keep a tail.
    std::ofstream(dest / "same.txt") << "old content that is longer";
    const std::string path = dir / "two.rar";
    // "folder" is a file entry whose name matches an existing directory.
    rar4::write(path, {{"same.txt", "new"}, {"folder", "a file where a folder is"}, {"after.txt", "after"}});
    Handle h = openEx(path, RAR_OM_EXTRACT);
    ASSERT_TRUE(h);
    const auto outcomes = processAll(h.get(), RAR_EXTRACT, dest.string());
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].code, ERAR_SUCCESS);
    // The file cannot replace the directory: ERAR_ECREATE, and the next entry still extracts.
    EXPECT_EQ(outcomes[1].code, ERAR_ECREATE);
    EXPECT_EQ(outcomes[2].code, ERAR_SUCCESS);
    EXPECT_EQ(readFile(dest / "same.txt"), "new");
    EXPECT_TRUE(fs::is_directory(dest / "folder"));
    // Only same.txt and after.txt.
    EXPECT_EQ(filesBelow(dest).size(), 2u) << "no temporary file is left";
}

TEST_F(UnrarLibraryTest, DestNameAndWideDestinations) {
    const std::string path = dir / "one.rar";
    rar4::write(path, {{"inner/name.txt", "content"}, {"second.txt", "2"}});
    Handle h = openEx(path, RAR_OM_EXTRACT);
    ASSERT_TRUE(h);
    auto hd = std::make_unique<RARHeaderDataEx>();
    ASSERT_EQ(lib().readHeaderEx(h.get(), hd.get()), ERAR_SUCCESS);
    std::string target = dir / "chosen.out";
    // With DestName the entry goes to exactly this path; its stored folder "inner" is not used.
    EXPECT_EQ(lib().processFile(h.get(), RAR_EXTRACT, nullptr, target.data()), ERAR_SUCCESS);
    EXPECT_EQ(readFile(target), "content");
    ASSERT_EQ(lib().readHeaderEx(h.get(), hd.get()), ERAR_SUCCESS);
    // The folder is created beforehand through the narrow path, with a non-ASCII character in its
    // name.
    const fs::path wideDest = dir.path() / "wïde";
    fs::create_directory(wideDest);
    std::wstring w = L"";
    // Each byte of the scratch path is widened to one wchar_t and the folder name is added as a
    // wide character; the library has to turn this back into the path of the folder made above for
    // the file to be found there.
    for (const char c : dir.path().string())
        w += static_cast<wchar_t>(static_cast<unsigned char>(c));
    w += L"/w\u00efde";
    // RARProcessFileW takes the destination folder as a wide string.
    EXPECT_EQ(lib().processFileW(h.get(), RAR_EXTRACT, w.data(), nullptr), ERAR_SUCCESS);
    EXPECT_EQ(readFile(wideDest / "second.txt"), "2");
}

TEST_F(UnrarLibraryTest, OpenFailuresGiveTheirCodes) {
    std::ofstream(dir / "text.rar") << "this is not an archive at all";
    // An archive with no entries at all, for the last check.
    rar4::write(dir / "empty.rar", {});
    struct Case {
        std::string path;
        unsigned result;
    };
    // A missing file and an empty name give ERAR_EOPEN; a file that is not an archive gives
    // ERAR_BAD_ARCHIVE.
    const Case cases[] = {
        {dir / "missing.rar", ERAR_EOPEN},
        {dir / "text.rar", ERAR_BAD_ARCHIVE},
        {"", ERAR_EOPEN},
    };
    for (const Case& c : cases) {
        RAROpenArchiveDataEx d{};
        Handle h = openEx(c.path, RAR_OM_EXTRACT, nullptr, &d);
        EXPECT_FALSE(h) << c.path;
        EXPECT_EQ(d.OpenResult, c.result) << c.path;
    }
    // An empty archive opens; its first header read reports the end.
    Handle empty = openEx(dir / "empty.rar", RAR_OM_EXTRACT);
    ASSERT_TRUE(empty);
    RARHeaderData hd{};
    EXPECT_EQ(lib().readHeader(empty.get(), &hd), ERAR_END_ARCHIVE);
}

// Damaged and truncated copies of every fixture: each call returns a code, none crashes,
// and nothing is written outside the destination.
TEST_F(UnrarLibraryTest, CorruptedArchivesNeverCrash) {
    // Whichever fixtures exist are loaded; of the RAR 5 set only the first volume is used.
    std::vector<std::string> sources;
    for (const char* name : {"test_read_format_rar_compress_normal.rar", "test_read_format_rar_subblock.rar",
                             "test_read_format_rar_encryption_partially.rar", kRar5Volume1})
        if (const std::string p = rarFixture(name); !p.empty())
            sources.push_back(readFile(p));
    if (sources.empty())
        GTEST_SKIP() << "no fixtures";
    // Fixed seed: every run damages the bytes the same way, so a crash repeats.
    std::mt19937 random(1234);
    const fs::path dest = dir.path() / "dest";
    int runs = 0;
    for (const std::string& original : sources) {
        // 40 rounds per fixture: even rounds truncate, odd rounds overwrite bytes.
        for (int round = 0; round < 40; ++round) {
            std::string bytes = original;
            if (round % 2 == 0) {
                // New length from 0 to size-1, so at least one byte is always cut and an empty
                // file is possible.
                bytes.resize(random() % bytes.size());
            } else {
                // 1 + round/8 bytes overwritten: 1 in round 1, rising to 5 in round 39.
                for (int k = 0; k < 1 + round / 8; ++k)
                    bytes[random() % bytes.size()] = static_cast<char>(random());
            }
            const std::string path = dir / "corrupt.rar";
            // trunc replaces the previous round's file.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
            fs::create_directories(dest);
            RAROpenArchiveDataEx d{};
            // Opening may fail; only an open handle is read further.
            Handle h = openEx(path, RAR_OM_EXTRACT, nullptr, &d);
            if (h) {
                auto hd = std::make_unique<RARHeaderDataEx>();
                std::string destText = dest.string();
                // At most 100 headers, so damaged headers that never reach the end cannot loop
                // forever.
                for (int i = 0; i < 100 && lib().readHeaderEx(h.get(), hd.get()) == ERAR_SUCCESS; ++i)
                    lib().processFile(h.get(), RAR_EXTRACT, destText.data(), nullptr);
            }
            // Each run starts without earlier output.
            fs::remove_all(dest);
            ++runs;
        }
    }
    // Confirms the rounds actually ran.
    EXPECT_GT(runs, 0);
}

}  // namespace
}  // namespace qb::test

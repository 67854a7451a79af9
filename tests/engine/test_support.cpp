/*
 * Provides the shared helpers that the engine tests build on. TempDir gives each test a private
 * folder and tears it down. run forks and execs a command with standard input tied to /dev/null,
 * and collects its exit status and both output streams through temporary files; the tool checks
 * use it through a shell. readListing walks an archive's central directory into a Listing, and
 * readBothWays runs it twice on the same file, once directly and once through a ChunkedByteSource
 * of 31 bytes, and compares every field of the two results.
 */
#include "test_support.h"

#include "engine/entry_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qb::engine::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& under) {
    // mkdtemp fills in the XXXXXX in place, so the buffer must be writable; a failure throws, so a
    // test never runs without its folder.
    std::string pattern = (under / "qb-engine-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner permissions are added back first so that folders a test made read-only can be emptied;
    // errors go into ec, so the destructor never throws.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A fatal assertion in a void helper only returns from writeFile; the calling test carries on
    // with the failure recorded.
    ASSERT_TRUE(f.good()) << path;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

RunResult run(const std::vector<std::string>& argv, const std::string& cwd) {
    RunResult result;
    // Output is collected in files rather than pipes, so a child that writes a lot cannot block
    // while the parent waits for it.
    char outName[] = "/tmp/qb-run-out-XXXXXX";
    char errName[] = "/tmp/qb-run-err-XXXXXX";
    int outFd = mkstemp(outName);
    int errFd = mkstemp(errName);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outFd, 1);
        dup2(errFd, 2);
        int devNull = ::open("/dev/null", O_RDONLY);
        // Standard input is /dev/null, so any prompt in the child sees end of input; tests that
        // need to answer go through sh with a pipe.
        dup2(devNull, 0);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execvp searches PATH, so argv may start with a bare tool name.
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    close(outFd);
    close(errFd);
    // The files are read only after the child has exited and their descriptors are closed, then
    // removed.
    result.out = readFile(outName);
    result.err = readFile(errName);
    unlink(outName);
    unlink(errName);
    return result;
}

bool haveTool(const std::string& name) {
    // The shell's command -v exits with 0 only when it finds the name.
    return run({"sh", "-c", "command -v " + name}).exitCode == 0;
}

bool peerTool(const std::string& name) {
    if (haveTool(name))
        return true;
#if QB_PEER_TOOLS_REQUIRED
    // Where peer tools are required, a missing one records a non-fatal failure, but false is still
    // returned so the caller skips its check.
    ADD_FAILURE() << name << " is not installed (./test.sh installs every peer tool)";
#endif
    return false;
}

std::string missingTool(std::initializer_list<std::string> names) {
    for (const std::string& name : names)
        if (!haveTool(name))
            return name;
    return {};
}

Listing readListing(ByteSource& source) {
    Listing listing;
    ZipReader reader(source);
    listing.code = reader.open();
    // Entries are read only after a successful open; status then says whether the walk ended
    // cleanly. Detail, layout and offset are copied in every case, so a failed open still reports
    // them.
    if (listing.code == ResultCode::Success) {
        CentralEntry entry;
        while (reader.next(entry)) {
            EntryInfo info;
            describeEntry(entry, info);
            listing.entries.push_back(std::move(info));
            // rawNames holds the names as stored, index for index with entries.
            listing.rawNames.push_back(entry.rawName);
        }
        listing.code = reader.status();
    }
    listing.detail = reader.detail();
    listing.layout = reader.layout();
    listing.firstEntryOffset = reader.firstEntryOffset();
    return listing;
}

bool sameEntry(const EntryInfo& a, const EntryInfo& b) {
    return a.sFilename == b.sFilename && a.sComment == b.sComment && a.lSize == b.lSize &&
           a.lCompressedSize == b.lCompressedSize && a.nCompressionRatio == b.nCompressionRatio &&
           a.xAttributes == b.xAttributes && a.lCRC == b.lCRC && a.dtLastModified == b.dtLastModified &&
           a.dtLastAccessed == b.dtLastAccessed && a.dtCreated == b.dtCreated && a.xMethod == b.xMethod &&
           a.bEncrypted == b.bEncrypted && a.lDiskNumber == b.lDiskNumber && a.nUnixMode == b.nUnixMode &&
           a.bFolder == b.bFolder && a.bSymlink == b.bSymlink && a.nEncryptionStrength == b.nEncryptionStrength;
}

namespace {
void expectSame(const Listing& a, const Listing& b) {
    // Reading the file directly and reading it 31 bytes at a time must agree on the result, the
    // detail text, the layout, the first entry offset and every entry.
    EXPECT_EQ(a.code, b.code) << "file read and 31-byte read disagree";
    EXPECT_EQ(a.detail, b.detail);
    EXPECT_EQ(a.layout.offsetShift, b.layout.offsetShift);
    EXPECT_EQ(a.layout.comment, b.layout.comment);
    EXPECT_EQ(a.firstEntryOffset, b.firstEntryOffset);
    ASSERT_EQ(a.entries.size(), b.entries.size());
    for (std::size_t i = 0; i < a.entries.size(); ++i)
        EXPECT_TRUE(sameEntry(a.entries[i], b.entries[i])) << "entry " << i << " differs: " << a.entries[i].sFilename;
}
}  // namespace

Listing readBothWays(const std::string& path) {
    std::unique_ptr<FileByteSource> file;
    Listing listing;
    listing.code = FileByteSource::open(path, file);
    // When the file cannot be opened, only code is set and no comparison is made.
    if (listing.code != ResultCode::Success)
        return listing;
    listing = readListing(*file);
    // The chunked source wraps the same FileByteSource, and readListing reads it again with a new
    // ZipReader.
    ChunkedByteSource chunked(*file, 31);
    expectSame(listing, readListing(chunked));
    return listing;
}

}  // namespace qb::engine::test

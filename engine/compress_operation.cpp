// CompressFiles: adds the selected files to ZipFilename, writing a complete
// new archive through ArchiveReplacer (the old one stays untouched until the
// new one is on disk). Entries the update does not replace are copied raw.

#include "zip_engine.h"

#include "archive_replacer.h"
#include "byte_source.h"
#include "compress_pipeline.h"
#include "disk_selection.h"
#include "entry_copier.h"
#include "entry_encryptor.h"
#include "entry_info.h"
#include "flat_index_set.h"
#include "name_decoding.h"
#include "operation_scope.h"
#include "zip_format.h"
#include "zip_reader.h"
#include "zip_writer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace qb::engine {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStatusInterval = std::chrono::milliseconds(100);

// Files up to this size are compressed in one piece by libdeflate; larger ones
// in blocks of kPartSize on every core.
constexpr std::size_t kWholeLimit = 2u << 20;
constexpr std::size_t kPartSize = 1u << 20;
constexpr std::size_t kDictionarySize = 32u << 10;
// Input bytes read ahead of the writer: bounds memory whatever the input.
// The slowest level needs less to keep every core busy, and its compressors
// take more memory of their own.
constexpr std::uint64_t kReadAheadBudget = 6u << 20;
constexpr std::uint64_t kReadAheadBudgetMax = 3u << 20;
// A file this large gets Zip64 sizes in its local header, since its packed
// size might pass 4 GiB.
constexpr std::uint64_t kZip64LocalThreshold = 0xf0000000u;

using zip::put16;
using zip::put32;
using zip::put64;

int percentOf(std::uint64_t part, std::uint64_t whole) {
    if (whole == 0)
        return 100;
    return static_cast<int>(std::min<long double>(100, static_cast<long double>(part) * 100 / static_cast<long double>(whole)));
}

// 100 ns ticks since 1601 (NTFS times).
std::uint64_t fileTimeOf(std::int64_t unixSeconds, std::uint32_t nanos) {
    return static_cast<std::uint64_t>(unixSeconds + 11644473600LL) * 10000000ULL + nanos / 100;
}

// An entry of the archive being updated, as the plan needs it: its name and
// time. The rest is read again, in directory order, when the entry is copied,
// so an update of a huge archive holds a few dozen bytes an entry.
struct ExistingEntry {
    std::uint64_t index = 0;        // position in the central directory
    std::uint64_t nameAt = 0;       // in the names text
    std::uint32_t nameLength = 0;
    std::int64_t modified = -1;     // seconds since 1970, when the skip flags need it
};

// What a ZipPreprocessingFile handler changed beyond the disk facts: rare, so
// kept apart from the compact per-file record.
struct FileExtras {
    std::string name;      // empty: the walk's stored name
    std::string comment;
    std::string password;  // empty: the operation's password
};

// One file to add, after the skip flags and ZipPreprocessingFile. Its disk
// facts (mode, times, size) are the selection's, adjusted there.
struct NewFile {
    std::uint32_t disk = 0;         // index in the selection
    std::uint32_t extras = 0;       // 1 + index in the extras; 0: none
    std::ptrdiff_t replaces = -1;
    bool store = false;
    bool encrypted = false;
};

// The state of an entry being read, compressed and written: only the entries
// in flight have one.
struct ItemWork {
    std::string name;               // stored name
    // Producer state.
    int fd = -1;
    bool readDone = false;
    bool failed = false;
    std::string failure;
    std::uint64_t readOffset = 0;
    std::uint64_t limit = 0;        // bytes to read (size when opened)
    bool whole = true;
    std::vector<std::uint8_t> tail; // last input bytes, the next part's dictionary
    std::deque<std::shared_ptr<CompressBlock>> blocks;
    // Writer state.
    bool headerWritten = false;
    std::uint64_t headerOffset = 0;
    EntryRecord record;
    std::unique_ptr<EntryEncryptor> cipher;
    bool single = false;            // one block: every header value known before writing
    bool zip64Local = false;
    std::uint32_t crc = 0;          // of the input written so far
    std::uint64_t written = 0;      // input bytes written so far
    std::uint64_t packed = 0;       // bytes after the local header so far
    std::uint64_t packedData = 0;   // blocks written
};

// One entry of the new archive, in output order.
struct Item {
    std::ptrdiff_t existing = -1;   // raw copy of this existing entry (or the fallback of a failed file)
    NewFile* file = nullptr;
    std::unique_ptr<ItemWork> work; // from the first read until written
    bool readDone() const { return work && work->readDone; }
};

class Compressor {
public:
    Compressor(ZipEngine& engine, OperationScope& scope) : m_engine(engine), m_scope(scope) {}
    ResultCode run();

private:
    ResultCode readExisting();
    ResultCode plan();
    std::string_view existingName(std::size_t i) const {
        return std::string_view(m_existingNames).substr(m_existing[i].nameAt, m_existing[i].nameLength);
    }
    DiskFile& diskOf(const NewFile& file) { return m_selection.files[file.disk]; }
    const char* sourceOf(const NewFile& file) const { return m_selection.sourcePath(m_selection.files[file.disk]); }
    std::string nameOf(const NewFile& file) const;
    const std::string& commentOf(const NewFile& file) const;
    const std::string& passwordOf(const NewFile& file) const;
    ResultCode writeAll(ArchiveReplacer& replacer);
    void produceStep(Item& item);
    void openItem(Item& item);
    ResultCode writeRaw(std::ptrdiff_t index, OutputFile& out, ZipWriter& writer);
    void writeBlock(Item& item, CompressBlock& block, OutputFile& out);
    void finishItem(Item& item, OutputFile& out, ZipWriter& writer);
    void failItem(Item& item, OutputFile& out);
    void prepareRecord(Item& item, bool stored, std::uint32_t crc, std::uint64_t size, std::uint64_t packed);
    void maybeStatus(bool force = false);
    std::vector<std::uint8_t> takeBuffer(std::size_t want);
    void giveBack(std::vector<std::uint8_t>& buffer);
    void fileStatus(const Item& item, bool completed);
    bool aborted() const { return m_engine.Abort.load(std::memory_order_relaxed); }

    ZipEngine& m_engine;
    OperationScope& m_scope;
    int m_level = 6;
    int m_extraHeaders = 0;
    EncryptionMethod m_encryption = EncryptionMethod::Aes256;

    std::unique_ptr<FileByteSource> m_source;
    std::vector<ExistingEntry> m_existing;
    std::string m_existingNames;
    // Reads the old directory a second time, in step with the writing.
    std::unique_ptr<ZipReader> m_copyReader;
    CentralEntry m_copyEntry;
    bool m_copyEntryValid = false;
    std::string m_archiveComment;
    DiskSelection m_selection;
    std::vector<NewFile> m_newFiles;  // reserved once: items point into it
    std::vector<FileExtras> m_extras;
    std::vector<Item> m_items;
    std::unique_ptr<CompressPool> m_pool;
    std::uint64_t m_inFlight = 0;
    // Buffers of written blocks, reused for the next ones: fresh large buffers
    // cost page faults and, when freed, cross-thread TLB flushes.
    std::vector<std::vector<std::uint8_t>> m_spare;
    std::uint64_t m_spareBytes = 0;

    std::uint64_t m_skipped = 0;
    std::uint64_t m_skippedBytes = 0;
    std::uint64_t m_failures = 0;
    std::uint64_t m_added = 0;
    std::uint64_t m_filesTotal = 0;
    std::uint64_t m_bytesTotal = 0;
    std::uint64_t m_filesDone = 0;
    std::uint64_t m_bytesDone = 0;
    std::uint64_t m_packedDone = 0;
    std::uint64_t m_outputBytes = 0;
    std::string m_firstFailure;
    Clock::time_point m_lastStatus = Clock::now();
};

ResultCode Compressor::readExisting() {
    if (m_engine.OverwriteArchive)
        return ResultCode::Success;  // the file there is replaced, never read
    struct stat st {};
    if (::stat(m_engine.ZipFilename.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return ResultCode::Success;  // a new archive
        m_scope.setDetail(m_engine.ZipFilename + ": " + std::strerror(errno));
        return ResultCode::ArchiveUnreadable;
    }
    if (S_ISREG(st.st_mode) && st.st_size == 0)
        return ResultCode::Success;  // an empty file becomes the archive
    if (ResultCode rc = FileByteSource::open(m_engine.ZipFilename, m_source); rc != ResultCode::Success) {
        m_scope.setDetail(m_engine.ZipFilename);
        return rc;
    }
    ZipReader reader(*m_source);
    if (ResultCode rc = reader.open(); rc != ResultCode::Success) {
        m_scope.setDetail(reader.detail());
        return rc;
    }
    m_archiveComment = reader.layout().rawComment;
    const bool needTimes = m_engine.SkipIfOlderDate || m_engine.SkipIfOlderVersion;
    // The declared count is only a hint: a damaged directory may claim anything.
    m_existing.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(reader.layout().entryCount, 1u << 20)));
    CentralEntry entry;
    while (reader.next(entry)) {
        ExistingEntry& e = m_existing.emplace_back();
        e.index = entry.index;
        e.nameAt = m_existingNames.size();
        e.nameLength = static_cast<std::uint32_t>(entry.name.size());
        m_existingNames += entry.name;
        if (needTimes) {
            EntryInfo info;
            describeEntry(entry, info);
            e.modified = unixFromDateTime(info.dtLastModified);
        }
    }
    if (reader.status() != ResultCode::Success) {
        m_scope.setDetail(reader.detail());
        return reader.status();
    }
    return ResultCode::Success;
}

std::string Compressor::nameOf(const NewFile& file) const {
    if (file.extras && !m_extras[file.extras - 1].name.empty())
        return m_extras[file.extras - 1].name;
    return m_selection.storedName(m_selection.files[file.disk]);
}

const std::string& Compressor::commentOf(const NewFile& file) const {
    static const std::string none;
    return file.extras ? m_extras[file.extras - 1].comment : none;
}

const std::string& Compressor::passwordOf(const NewFile& file) const {
    if (file.extras && !m_extras[file.extras - 1].password.empty())
        return m_extras[file.extras - 1].password;
    return m_engine.EncryptionPassword;
}

ResultCode Compressor::plan() {
    auto nameHash = [](std::string_view name) { return std::hash<std::string_view>{}(name); };
    FlatIndexSet existingByName;
    for (std::size_t i = 0; i < m_existing.size(); ++i) {
        const std::string_view name = existingName(i);
        if (existingByName.find(nameHash(name), [&](std::uint32_t k) { return existingName(k) == name; }) < 0)
            existingByName.insert(nameHash(name), static_cast<std::uint32_t>(i));
    }
    auto findExisting = [&](std::string_view name) -> std::ptrdiff_t {
        return static_cast<std::ptrdiff_t>(
            existingByName.find(nameHash(name), [&](std::uint32_t k) { return existingName(k) == name; }));
    };

    const bool skipOlder = m_engine.SkipIfOlderDate || m_engine.SkipIfOlderVersion;
    // Stored names taken so far, as indices into m_newFiles.
    FlatIndexSet takenNames;
    auto findTaken = [&](std::string_view name) -> std::ptrdiff_t {
        return static_cast<std::ptrdiff_t>(
            takenNames.find(nameHash(name), [&](std::uint32_t k) { return nameOf(m_newFiles[k]) == name; }));
    };
    std::vector<std::uint32_t> replacing(m_existing.size(), 0);  // 1 + index in m_newFiles
    std::vector<std::uint32_t> appended;
    m_newFiles.reserve(m_selection.files.size());
    for (std::uint32_t diskIndex = 0; diskIndex < m_selection.files.size(); ++diskIndex) {
        DiskFile& disk = m_selection.files[diskIndex];
        if (aborted())
            return ResultCode::Aborted;
        maybeStatus();
        const std::string storedName = m_selection.storedName(disk);
        const std::ptrdiff_t existing = findExisting(storedName);
        int reason = SkipNone;
        if (existing >= 0 && m_engine.SkipIfExisting)
            reason = SkipExisting;
        else if (existing < 0 && m_engine.SkipIfNotExisting)
            reason = SkipNotExisting;
        else if (existing >= 0 && skipOlder) {
            const std::int64_t entryTime = m_existing[static_cast<std::size_t>(existing)].modified;
            if (entryTime >= 0 && disk.mtime <= entryTime)
                reason = m_engine.SkipIfOlderDate ? SkipOlderDate : SkipOlderVersion;
        }

        ZipPreprocessingFileArgs args;
        args.sFilename = storedName;
        args.sSourceFilename = m_selection.sourcePath(disk);
        args.lSize = disk.size;
        args.xAttributes = disk.attributes;
        args.dtLastModified = dateTimeFromUnix(disk.mtime);
        args.dtLastAccessed = dateTimeFromUnix(disk.atime);
        args.dtCreated = args.dtLastModified;
        const bool storeByDefault = m_level == 0 || disk.isFolder() || disk.isSymlink();
        args.xMethod = storeByDefault ? zip::kMethodStored : zip::kMethodDeflate;
        args.bEncrypted = !m_engine.EncryptionPassword.empty() && !disk.isFolder();
        args.sPassword = m_engine.EncryptionPassword;
        args.bExcluded = reason != SkipNone;
        args.xReason = reason;
        args.bExisting = existing >= 0;
        const DateTime offered = args.dtLastModified;
        if (m_engine.ZipPreprocessingFile)
            m_engine.ZipPreprocessingFile(args);
        if (aborted())
            return ResultCode::Aborted;
        if (args.bExcluded) {
            ++m_skipped;
            m_skippedBytes += static_cast<std::uint64_t>(disk.size);
            continue;
        }

        std::string name = args.sFilename == storedName ? storedName : sanitizeStoredName(args.sFilename);
        if (disk.isFolder() && !name.empty() && name.back() != '/')
            name += '/';
        if (name.empty() || findTaken(name) >= 0) {
            ++m_skipped;
            continue;
        }
        NewFile file;
        file.disk = diskIndex;
        FileExtras extras;
        if (name != storedName)
            extras.name = name;
        extras.comment = args.sComment;
        const bool encrypted = args.bEncrypted && !disk.isFolder() && !args.sPassword.empty();
        if (encrypted && args.sPassword != m_engine.EncryptionPassword)
            extras.password = args.sPassword;
        if (!extras.name.empty() || !extras.comment.empty() || !extras.password.empty()) {
            m_extras.push_back(std::move(extras));
            file.extras = static_cast<std::uint32_t>(m_extras.size());
        }
        file.encrypted = encrypted;
        if (!(args.dtLastModified == offered)) {
            const std::int64_t changed = unixFromDateTime(args.dtLastModified);
            if (changed >= 0 && changed != disk.mtime) {
                disk.mtime = changed;
                disk.mtimeNanos = 0;
            }
        }
        file.store = storeByDefault || args.xMethod == zip::kMethodStored;
        if ((args.xAttributes & AttrReadOnly) != (disk.attributes & AttrReadOnly) && !disk.isSymlink()) {
            if (args.xAttributes & AttrReadOnly)
                disk.mode &= ~0222u;
            else
                disk.mode |= zip::kModeOwnerWrite;
        }
        const auto index = static_cast<std::uint32_t>(m_newFiles.size());
        const std::ptrdiff_t target = name == storedName ? existing : findExisting(name);
        if (target >= 0 && !replacing[static_cast<std::size_t>(target)]) {
            file.replaces = target;
            replacing[static_cast<std::size_t>(target)] = index + 1;
        } else {
            appended.push_back(index);
        }
        m_filesTotal += 1;
        m_bytesTotal += static_cast<std::uint64_t>(std::max<std::int64_t>(0, disk.size));
        m_newFiles.push_back(file);
        takenNames.insert(nameHash(name), index);
    }

    // Same-named entries are replaced where they stand; new ones follow.
    m_items.reserve(m_existing.size() + appended.size());
    for (std::size_t i = 0; i < m_existing.size(); ++i) {
        Item item;
        item.existing = static_cast<std::ptrdiff_t>(i);
        if (replacing[i]) {
            item.file = &m_newFiles[replacing[i] - 1];
            m_items.push_back(std::move(item));
            continue;
        }
        // Further entries of a name just replaced go too: the new file supersedes them all.
        const std::ptrdiff_t taken = findTaken(existingName(i));
        if (taken >= 0 && m_newFiles[static_cast<std::size_t>(taken)].replaces >= 0 &&
            static_cast<std::size_t>(m_newFiles[static_cast<std::size_t>(taken)].replaces) != i)
            continue;
        m_items.push_back(std::move(item));
    }
    for (std::uint32_t index : appended) {
        Item item;
        item.file = &m_newFiles[index];
        m_items.push_back(std::move(item));
    }
    return ResultCode::Success;
}

void Compressor::maybeStatus(bool force) {
    if (!m_engine.GlobalStatus)
        return;
    if (!force && Clock::now() - m_lastStatus < kStatusInterval)
        return;
    m_lastStatus = Clock::now();
    GlobalStatusArgs status;
    status.lFilesTotal = static_cast<std::int64_t>(m_filesTotal);
    status.lFilesProcessed = static_cast<std::int64_t>(m_filesDone);
    status.lFilesSkipped = static_cast<std::int64_t>(m_skipped);
    status.nFilesPercent = percentOf(m_filesDone, m_filesTotal);
    status.lBytesTotal = static_cast<std::int64_t>(m_bytesTotal);
    status.lBytesProcessed = static_cast<std::int64_t>(m_bytesDone);
    status.lBytesSkipped = static_cast<std::int64_t>(m_skippedBytes);
    status.nBytesPercent = percentOf(m_bytesDone, m_bytesTotal);
    status.lBytesOutput = static_cast<std::int64_t>(m_outputBytes);
    status.nCompressionRatio = compressionRatio(static_cast<std::int64_t>(m_bytesDone), static_cast<std::int64_t>(m_packedDone));
    m_engine.GlobalStatus(status);
}

void Compressor::fileStatus(const Item& item, bool completed) {
    if (!m_engine.FileStatus)
        return;
    const ItemWork& work = *item.work;
    const std::int64_t size = m_selection.files[item.file->disk].size;
    FileStatusArgs args;
    args.sFilename = work.name;
    args.lSize = size;
    args.lCompressedSize = static_cast<std::int64_t>(work.record.compressedSize);
    args.lBytesProcessed = static_cast<std::int64_t>(work.written);
    args.nBytesPercent = percentOf(work.written, static_cast<std::uint64_t>(std::max<std::int64_t>(0, size)));
    args.nCompressionRatio = compressionRatio(static_cast<std::int64_t>(work.written), static_cast<std::int64_t>(work.record.compressedSize));
    args.bFileCompleted = completed;
    m_engine.FileStatus(args);
}

std::vector<std::uint8_t> Compressor::takeBuffer(std::size_t want) {
    // Small buffers come cheaply from the heap; a large one is reused only
    // when it is not much larger than needed, so memory stays bounded.
    if (want >= (128u << 10)) {
        for (std::size_t i = 0; i < m_spare.size(); ++i) {
            const std::size_t capacity = m_spare[i].capacity();
            if (capacity >= want && capacity <= want + want / 2) {
                std::vector<std::uint8_t> buffer = std::move(m_spare[i]);
                m_spare.erase(m_spare.begin() + static_cast<std::ptrdiff_t>(i));
                m_spareBytes -= capacity;
                buffer.clear();
                return buffer;
            }
        }
    }
    return {};
}

void Compressor::giveBack(std::vector<std::uint8_t>& buffer) {
    constexpr std::uint64_t kSpareLimit = 4u << 20;
    if (buffer.capacity() < (128u << 10) || m_spareBytes + buffer.capacity() > kSpareLimit)
        return;
    m_spareBytes += buffer.capacity();
    m_spare.push_back(std::move(buffer));
}

void Compressor::openItem(Item& item) {
    item.work = std::make_unique<ItemWork>();
    ItemWork& work = *item.work;
    work.name = nameOf(*item.file);
    DiskFile& disk = diskOf(*item.file);
    const char* source = sourceOf(*item.file);
    if (disk.isFolder()) {
        work.readDone = true;
        auto block = std::make_shared<CompressBlock>();
        block->kind = CompressBlock::Kind::Store;
        m_pool->submit(block);
        work.blocks.push_back(block);
        return;
    }
    if (disk.isSymlink()) {
        work.readDone = true;
        std::vector<char> target(4096);
        ssize_t n = ::readlink(source, target.data(), target.size());
        if (n < 0) {
            work.failed = true;
            work.failure = std::string(source) + ": " + std::strerror(errno);
            return;
        }
        auto block = std::make_shared<CompressBlock>();
        block->kind = CompressBlock::Kind::Store;
        block->input.assign(target.begin(), target.begin() + n);
        m_inFlight += block->input.size();
        m_pool->submit(block);
        work.blocks.push_back(block);
        return;
    }
    work.fd = ::open(source, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st {};
    if (work.fd < 0 || ::fstat(work.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        work.failed = true;
        work.failure = std::string(source) + ": " + (work.fd < 0 ? std::strerror(errno) : "not a regular file any more");
        if (work.fd >= 0)
            ::close(work.fd);
        work.fd = -1;
        work.readDone = true;
        return;
    }
    ::posix_fadvise(work.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // The size when opened is what gets stored, even if the file grows meanwhile.
    work.limit = static_cast<std::uint64_t>(st.st_size);
    disk.size = st.st_size;
    work.whole = work.limit <= kWholeLimit;
}

void Compressor::produceStep(Item& item) {
    if (!item.work) {
        openItem(item);
        if (item.work->readDone)
            return;
    }
    ItemWork& work = *item.work;
    const std::size_t want = static_cast<std::size_t>(
        work.whole ? work.limit : std::min<std::uint64_t>(kPartSize, work.limit - work.readOffset));
    auto block = std::make_shared<CompressBlock>();
    block->level = m_level;
    block->input = takeBuffer(want);
    block->output = takeBuffer(want + want / 16 + 1024);
    block->input.resize(want);
    std::size_t got = 0;
    while (got < want) {
        ssize_t n = ::pread(work.fd, block->input.data() + got, want - got, static_cast<off_t>(work.readOffset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            work.failed = true;
            work.failure = std::string(sourceOf(*item.file)) + ": " + std::strerror(errno);
            break;
        }
        if (n == 0)
            break;  // the file shrank: store what is there
        got += static_cast<std::size_t>(n);
    }
    block->input.resize(got);
    work.readOffset += got;
    const bool end = work.failed || got < want || work.readOffset >= work.limit;
    if (work.failed) {
        ::close(work.fd);
        work.fd = -1;
        work.readDone = true;
        return;
    }
    if (item.file->store) {
        block->kind = CompressBlock::Kind::Store;
    } else if (work.whole) {
        block->kind = CompressBlock::Kind::Whole;
    } else {
        block->kind = CompressBlock::Kind::Part;
        block->last = end;
        block->dictionary.swap(work.tail);
        const std::size_t keep = std::min(kDictionarySize, block->input.size());
        work.tail.assign(block->input.end() - static_cast<std::ptrdiff_t>(keep), block->input.end());
    }
    if (work.whole && block->input.empty())
        block->kind = CompressBlock::Kind::Store;
    m_inFlight += block->input.size();
    m_pool->submit(block);
    work.blocks.push_back(block);
    if (end) {
        ::close(work.fd);
        work.fd = -1;
        work.readDone = true;
        std::vector<std::uint8_t>().swap(work.tail);
    }
}

void Compressor::prepareRecord(Item& item, bool stored, std::uint32_t crc, std::uint64_t size, std::uint64_t packed) {
    const DiskFile& disk = diskOf(*item.file);
    const std::string& name = item.work->name;
    EntryRecord& r = item.work->record;
    r.versionMadeBy = (zip::kHostUnix << 8) | 30;
    r.method = stored ? zip::kMethodStored : zip::kMethodDeflate;
    r.versionNeeded = disk.isFolder() || !stored ? 20 : 10;
    r.flags = 0;
    if (!isAscii(name) && isValidUtf8(name))
        r.flags |= zip::kFlagUtf8;
    dosDateTime(disk.mtime, r.dosDate, r.dosTime);
    r.crc = crc;
    r.uncompressedSize = size;
    r.compressedSize = packed;
    r.rawName = name;
    r.rawComment = commentOf(*item.file);
    std::uint32_t dos = 0;
    if (disk.isFolder())
        dos |= zip::kDosDirectory;
    if (!disk.isSymlink() && (disk.mode & zip::kModeOwnerWrite) == 0)
        dos |= zip::kDosReadOnly;
    r.externalAttributes = (disk.mode << 16) | dos;
    r.internalAttributes = 0;
}

// The extra fields both headers carry, per ExtraHeaders (docs/engine.md).
std::string extraFields(const std::string& name, const DiskFile& disk, int extraHeaders, bool local) {
    std::string out;
    {
        const bool withAccess = local && (extraHeaders & 2);
        put16(out, zip::kExtraExtendedTimestamp);
        put16(out, withAccess ? 9 : 5);
        out += static_cast<char>(withAccess ? 3 : 1);
        put32(out, static_cast<std::uint32_t>(disk.mtime));
        if (withAccess)
            put32(out, static_cast<std::uint32_t>(disk.atime));
    }
    if (extraHeaders & 4) {
        put16(out, zip::kExtraNtfs);
        put16(out, 32);
        put32(out, 0);
        put16(out, 1);
        put16(out, 24);
        put64(out, fileTimeOf(disk.mtime, disk.mtimeNanos));
        put64(out, fileTimeOf(disk.atime, 0));
        put64(out, fileTimeOf(disk.mtime, disk.mtimeNanos));
    }
    if ((extraHeaders & 8) && !isAscii(name)) {
        put16(out, zip::kExtraUnicodePath);
        put16(out, static_cast<std::uint16_t>(5 + name.size()));
        out += static_cast<char>(1);
        put32(out, static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(name.data()), name.size())));
        out += name;
    }
    if (extraHeaders & 1) {
        put16(out, 0x7875);  // Info-ZIP Unix UID/GID
        put16(out, 11);
        out += static_cast<char>(1);
        out += static_cast<char>(4);
        put32(out, disk.uid);
        out += static_cast<char>(4);
        put32(out, disk.gid);
    }
    return out;
}

void Compressor::writeBlock(Item& entry, CompressBlock& block, OutputFile& out) {
    const NewFile& file = *entry.file;
    ItemWork& item = *entry.work;
    if (!item.headerWritten) {
        item.headerWritten = true;
        item.headerOffset = out.offset();
        item.single = item.whole && item.readDone && item.blocks.size() == 1;
        const bool stored = file.store || block.stored || block.kind == CompressBlock::Kind::Store;
        prepareRecord(entry, stored, block.crc, block.inputSize, block.output.size());
        item.record.localHeaderOffset = item.headerOffset;
        if (file.encrypted) {
            item.cipher = makeEntryEncryptor(m_encryption, passwordOf(file));
            if (!item.cipher) {
                item.failed = true;
                item.failure = std::string(sourceOf(file)) + ": the encryption could not be set up";
                return;
            }
            // Without the CRC up front, ZipCrypto checks the time instead and the
            // sizes follow the data in a descriptor.
            if (!item.single && m_encryption == EncryptionMethod::ZipCrypto)
                item.record.flags |= zip::kFlagDataDescriptor;
            item.cipher->adjustRecord(item.record);
            if (item.single)
                item.record.compressedSize += item.cipher->overhead();
        }
        if (!item.single) {
            item.record.crc = 0;
            item.record.uncompressedSize = 0;
            item.record.compressedSize = 0;
        }
        item.zip64Local = !item.single && item.limit >= kZip64LocalThreshold &&
                          !(item.record.flags & zip::kFlagDataDescriptor);
        std::string local = extraFields(item.name, diskOf(file), m_extraHeaders, true);
        item.record.centralExtra = extraFields(item.name, diskOf(file), m_extraHeaders, false);
        if (item.cipher) {
            local += item.cipher->extraField();
            item.record.centralExtra += item.cipher->extraField();
        }
        out.write(localHeader(item.record, local, item.zip64Local));
        if (item.cipher) {
            const std::uint8_t check = (item.record.flags & zip::kFlagDataDescriptor)
                                           ? static_cast<std::uint8_t>(item.record.dosTime >> 8)
                                           : static_cast<std::uint8_t>(block.crc >> 24);
            std::string header = item.cipher->header(check);
            out.write(header);
            item.packed += header.size();
        }
    }
    item.crc = item.written == 0 && item.packedData == 0
                   ? block.crc
                   : static_cast<std::uint32_t>(crc32_combine(item.crc, block.crc, static_cast<z_off_t>(block.inputSize)));
    if (item.cipher)
        item.cipher->encrypt(block.output.data(), block.output.size());
    out.write(block.output.data(), block.output.size());
    item.packed += block.output.size();
    item.packedData += 1;
    item.written += block.inputSize;
    m_bytesDone += block.inputSize;
    m_outputBytes = out.offset();
}

void Compressor::finishItem(Item& entry, OutputFile& out, ZipWriter& writer) {
    const NewFile& file = *entry.file;
    ItemWork& item = *entry.work;
    if (!item.headerWritten)
        return;
    if (item.cipher) {
        std::string trailer = item.cipher->trailer();
        out.write(trailer);
        item.packed += trailer.size();
    }
    if (!item.single) {
        item.record.crc = item.cipher && m_encryption == EncryptionMethod::Aes256 ? 0 : item.crc;
        item.record.uncompressedSize = item.written;
        item.record.compressedSize = item.packed;
        const bool zip64 = item.packed >= 0xffffffffu || item.written >= 0xffffffffu;
        if (item.record.flags & zip::kFlagDataDescriptor) {
            std::string descriptor;
            put32(descriptor, zip::kDataDescriptorSig);
            put32(descriptor, item.record.crc);
            if (zip64) {
                put64(descriptor, item.packed);
                put64(descriptor, item.written);
            } else {
                put32(descriptor, static_cast<std::uint32_t>(item.packed));
                put32(descriptor, static_cast<std::uint32_t>(item.written));
            }
            out.write(descriptor);
        } else {
            if (zip64 && !item.zip64Local) {
                // Cannot happen: only the size seen when opening is read. Never write a lie.
                item.failed = true;
                item.failure = std::string(sourceOf(file)) + ": grew past 4 GiB while being read";
                return;
            }
            // The sizes were unknown when the header went out: fill them in now.
            std::string crc;
            put32(crc, item.record.crc);
            out.patch(item.headerOffset + kLocalCrcOffset, crc.data(), crc.size());
            std::string sizes;
            if (item.zip64Local) {
                put64(sizes, item.written);
                put64(sizes, item.packed);
                out.patch(item.headerOffset + localZip64SizesOffset(item.record), sizes.data(), sizes.size());
            } else {
                put32(sizes, static_cast<std::uint32_t>(item.packed));
                put32(sizes, static_cast<std::uint32_t>(item.written));
                out.patch(item.headerOffset + 18, sizes.data(), sizes.size());
            }
        }
    }
    writer.addCentral(item.record);
    ++m_added;
    ++m_filesDone;
    m_packedDone += item.record.compressedSize;
    m_outputBytes = out.offset();
    fileStatus(entry, true);
}

void Compressor::failItem(Item& entry, OutputFile& out) {
    ItemWork& item = *entry.work;
    const std::int64_t size = diskOf(*entry.file).size;
    ++m_failures;
    if (m_firstFailure.empty())
        m_firstFailure = item.failure;
    if (item.headerWritten)
        out.truncate(item.headerOffset);
    m_bytesDone += size > 0 ? static_cast<std::uint64_t>(size) - std::min<std::uint64_t>(item.written, static_cast<std::uint64_t>(size)) : 0;
    for (auto& block : item.blocks) {
        if (!block->done.load())
            m_pool->waitFor(*block);
        m_inFlight -= std::min<std::uint64_t>(m_inFlight, block->inputSize);
    }
    item.blocks.clear();
    if (item.fd >= 0) {
        ::close(item.fd);
        item.fd = -1;
    }
}

ResultCode Compressor::writeRaw(std::ptrdiff_t index, OutputFile& out, ZipWriter& writer) {
    // Entries are copied in directory order: step the second reader up to this one.
    const std::uint64_t wanted = m_existing[static_cast<std::size_t>(index)].index;
    if (!m_copyReader) {
        m_copyReader = std::make_unique<ZipReader>(*m_source);
        if (ResultCode rc = m_copyReader->open(); rc != ResultCode::Success) {
            m_scope.setDetail(m_copyReader->detail());
            return rc;
        }
    }
    while (!m_copyEntryValid || m_copyEntry.index < wanted) {
        if (!m_copyReader->next(m_copyEntry)) {
            m_scope.setDetail(m_copyReader->status() != ResultCode::Success ? m_copyReader->detail()
                                                                             : "the archive changed while being updated");
            return m_copyReader->status() != ResultCode::Success ? m_copyReader->status() : ResultCode::DamagedArchive;
        }
        m_copyEntryValid = true;
    }
    if (m_copyEntry.index != wanted) {
        m_scope.setDetail("the archive changed while being updated");
        return ResultCode::DamagedArchive;
    }
    EntryRecord record;
    std::string detail;
    ResultCode rc = copyEntryRaw(*m_source, m_copyEntry, out, record, detail, [&] {
        m_outputBytes = out.offset();
        maybeStatus();
        return !aborted();
    });
    if (rc != ResultCode::Success) {
        m_scope.setDetail(detail);
        return rc;
    }
    writer.addCentral(record);
    m_outputBytes = out.offset();
    return ResultCode::Success;
}

ResultCode Compressor::writeAll(ArchiveReplacer& replacer) {
    OutputFile out(replacer.fd());
    ZipWriter writer(out);
    std::size_t produce = 0;
    std::size_t write = 0;
    while (write < m_items.size()) {
        if (aborted())
            return ResultCode::Aborted;
        if (out.error() != ResultCode::Success)
            break;
        maybeStatus();
        Item& head = m_items[write];
        if (!head.file) {
            if (ResultCode rc = writeRaw(head.existing, out, writer); rc != ResultCode::Success)
                return rc;
            ++write;
            produce = std::max(produce, write);
            continue;
        }
        // Write whatever of the head item is finished.
        bool progressed = false;
        ItemWork* work = head.work.get();
        while (work && !work->blocks.empty() && work->blocks.front()->done.load(std::memory_order_acquire)) {
            std::shared_ptr<CompressBlock> block = work->blocks.front();
            if (!block->ok) {
                work->failed = true;
                work->failure = std::string(sourceOf(*head.file)) + ": the compressor failed";
                break;
            }
            writeBlock(head, *block, out);
            m_inFlight -= std::min<std::uint64_t>(m_inFlight, block->inputSize);
            giveBack(block->input);
            giveBack(block->output);
            work->blocks.pop_front();
            progressed = true;
            if (!work->whole && !work->readDone)
                fileStatus(head, false);
        }
        if (work && !work->failed && work->readDone && work->blocks.empty())
            finishItem(head, out, writer);
        if (work && (work->failed || (work->readDone && work->blocks.empty()))) {
            if (work->failed) {
                failItem(head, out);
                // The old entry stays when its replacement cannot be read.
                if (head.existing >= 0)
                    if (ResultCode rc = writeRaw(head.existing, out, writer); rc != ResultCode::Success)
                        return rc;
            }
            head.work.reset();
            ++write;
            produce = std::max(produce, write);
            continue;
        }
        if (progressed)
            continue;
        // Read ahead while the budget allows; the head item may always have one
        // block under way, or nothing would move.
        while (produce < m_items.size() && (m_items[produce].readDone() || !m_items[produce].file))
            ++produce;
        const bool headStarved = produce == write && (!work || work->blocks.empty());
        if (produce < m_items.size() && (headStarved || m_inFlight < (m_level >= 9 ? kReadAheadBudgetMax : kReadAheadBudget))) {
            produceStep(m_items[produce]);
            continue;
        }
        if (work && !work->blocks.empty())
            m_pool->waitFor(*work->blocks.front());
    }
    if (out.error() != ResultCode::Success) {
        m_scope.setDetail(out.errorText());
        return out.error();
    }
    writer.finish(m_archiveComment);
    if (out.error() != ResultCode::Success) {
        m_scope.setDetail(out.errorText());
        return out.error();
    }
    return ResultCode::Success;
}

ResultCode Compressor::run() {
    if (m_engine.ZipFilename.empty())
        return ResultCode::NoArchiveName;
    m_level = std::clamp(m_engine.CompressionLevel, 0, 9);
    m_extraHeaders = m_engine.ExtraHeaders;
    m_encryption = m_engine.Encryption;

    DiskSelectionOptions options;
    options.filesToProcess = m_engine.FilesToProcess;
    options.filesToExclude = m_engine.FilesToExclude;
    options.preservePaths = m_engine.PreservePaths;
    options.processSubfolders = m_engine.ProcessSubfolders;
    options.requiredAttributes = m_engine.RequiredFileAttributes;
    options.excludedAttributes = m_engine.ExcludedFileAttributes;
    const std::string target = m_engine.ZipFilename;
    const bool useTempFolder = m_engine.UseTempFile;
    const std::string tempFolder = m_engine.TempFolder;
    unsigned threads = m_engine.ThreadCount > 0 ? static_cast<unsigned>(m_engine.ThreadCount)
                                                : std::max(1u, std::thread::hardware_concurrency());

    DiskSelection& selection = m_selection;
    if (ResultCode rc = selectDiskFiles(options, m_engine.Abort, selection, [this] { maybeStatus(); });
        rc != ResultCode::Success)
        return rc;
    if (ResultCode rc = readExisting(); rc != ResultCode::Success)
        return rc;
    // The archive itself is never added to itself.
    {
        struct stat archive {};
        if (::stat(target.c_str(), &archive) == 0) {
            std::erase_if(selection.files, [&](const DiskFile& f) {
                struct stat st {};
                return ::lstat(selection.sourcePath(f), &st) == 0 && st.st_dev == archive.st_dev && st.st_ino == archive.st_ino;
            });
        }
    }
    m_skipped += selection.duplicateNames;
    for (const std::string& line : selection.missing) {
        ++m_failures;
        if (m_firstFailure.empty())
            m_firstFailure = line + ": not found or unreadable";
    }
    if (ResultCode rc = plan(); rc != ResultCode::Success)
        return rc;

    ProcessCompletedArgs& totals = m_scope.totals();
    auto fillTotals = [&] {
        totals.lFilesTotal = static_cast<std::int64_t>(m_filesTotal + m_skipped);
        totals.lFilesProcessed = static_cast<std::int64_t>(m_added);
        totals.lFilesSkipped = static_cast<std::int64_t>(m_skipped);
        totals.lBytesTotal = static_cast<std::int64_t>(m_bytesTotal + m_skippedBytes);
        totals.lBytesProcessed = static_cast<std::int64_t>(m_bytesDone);
        totals.lBytesSkipped = static_cast<std::int64_t>(m_skippedBytes);
        totals.lBytesOutput = static_cast<std::int64_t>(m_outputBytes);
        totals.nCompressionRatio = compressionRatio(static_cast<std::int64_t>(m_bytesDone), static_cast<std::int64_t>(m_packedDone));
    };

    if (m_newFiles.empty()) {
        fillTotals();
        if (m_failures > 0) {
            m_scope.setDetail(m_firstFailure);
            return ResultCode::SourceFileUnreadable;
        }
        return m_skipped > 0 ? ResultCode::FilesSkipped : ResultCode::NothingToDo;
    }

    ArchiveReplacer replacer;
    if (ResultCode rc = replacer.begin(target, useTempFolder, tempFolder); rc != ResultCode::Success) {
        m_scope.setDetail(replacer.detail());
        return rc;
    }
    m_pool = std::make_unique<CompressPool>(threads);
    ResultCode rc = writeAll(replacer);
    m_pool.reset();
    for (Item& item : m_items)
        if (item.work && item.work->fd >= 0)
            ::close(item.work->fd);
    fillTotals();
    if (rc != ResultCode::Success)
        return rc;  // the replacer discards the new file; the archive is untouched
    maybeStatus(true);
    if (aborted())
        return ResultCode::Aborted;
    if (m_added == 0) {
        // Every file failed: leave the archive as it was.
        m_scope.setDetail(m_firstFailure);
        return ResultCode::SourceFileUnreadable;
    }
    if (ResultCode committed = replacer.commit(); committed != ResultCode::Success) {
        m_scope.setDetail(replacer.detail());
        return committed;
    }
    if (m_failures > 0) {
        m_scope.setDetail(m_firstFailure);
        return ResultCode::SourceFileUnreadable;
    }
    return m_skipped > 0 ? ResultCode::FilesSkipped : ResultCode::Success;
}

}  // namespace

int ZipEngine::CompressFiles() {
    return runOperation(*this, Operation::Compress, [this](OperationScope& scope) {
        Compressor compressor(*this, scope);
        return compressor.run();
    });
}

}  // namespace qb::engine

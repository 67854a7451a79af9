// The writing side of a compression: the calling thread reads the files
// ahead into blocks, hands them to the compressor pool, and writes the
// finished blocks with their headers, and the old entries that stay
// (compress_existing.cpp), in archive order. What runs per block or per file
// stays together here, where the compiler sees all of it.

#include "compressor.h"

#include "archive_replacer.h"
#include "entry_info.h"
#include "name_decoding.h"
#include "zip_format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace qb::engine::compress {

namespace {

// Files up to this size are compressed in one piece by libdeflate; larger ones
// in blocks of kPartSize on every core.
constexpr std::size_t kWholeLimit = 2u << 20;
// Part size for files above kWholeLimit; produceStep cuts them into pieces of this size, so a 5
// MiB file is read as five 1 MiB parts and a 2.5 MiB file as 1, 1 and 0.5 MiB.
constexpr std::size_t kPartSize = 1u << 20;
// Each part after the first gets at most this many of the previous part's last input bytes as its
// dictionary, carried over in ItemWork::tail.
constexpr std::size_t kDictionarySize = 32u << 10;
// Input bytes read ahead of the writer: bounds memory whatever the input.
// The slowest level needs less to keep every core busy, and its compressors
// take more memory of their own.
constexpr std::uint64_t kReadAheadBudget = 6u << 20;
// Read-ahead budget used instead of kReadAheadBudget when the level is 9 or above.
constexpr std::uint64_t kReadAheadBudgetMax = 3u << 20;
// A file this large gets Zip64 sizes in its local header, since its packed
// size might pass 4 GiB.
constexpr std::uint64_t kZip64LocalThreshold = 0xf0000000u;

using zip::put16;
using zip::put32;
using zip::put64;

// 100 ns ticks since 1601 (NTFS times).
std::uint64_t fileTimeOf(std::int64_t unixSeconds, std::uint32_t nanos) {
    // Adds the seconds between 1601 and 1970, scales to 100 ns ticks and adds the nanoseconds in
    // that unit; unixSeconds 0 with nanos 250 gives 116444736000000002.
    return static_cast<std::uint64_t>(unixSeconds + 11644473600LL) * 10000000ULL + nanos / 100;
}

// The extra fields both headers carry, per ExtraHeaders (docs/engine.md).
std::string extraFields(const std::string& name, const DiskFile& disk, int extraHeaders, bool local) {
    // The bits of extraHeaders pick the fields: 1 adds Unix UID/GID, 2 adds the access time to the
    // local timestamp, 4 adds NTFS times, 8 adds a Unicode path for non-ASCII names. The extended
    // timestamp is always written.
    std::string out;
    {
        // The access time goes only into the local header, so the central copy stays at 5 bytes of
        // data: one flag byte and the modification time.
        const bool withAccess = local && (extraHeaders & 2);
        put16(out, zip::kExtraExtendedTimestamp);
        // Data size is the flag byte plus one or two 4-byte times; flag 1 marks the modification
        // time only, 3 adds the access time.
        put16(out, withAccess ? 9 : 5);
        out += static_cast<char>(withAccess ? 3 : 1);
        put32(out, static_cast<std::uint32_t>(disk.mtime));
        if (withAccess)
            put32(out, static_cast<std::uint32_t>(disk.atime));
    }
    if (extraHeaders & 4) {
        put16(out, zip::kExtraNtfs);
        // 32 bytes of data: 4 reserved bytes, a 2-byte tag and 2-byte size, then three 8-byte
        // times.
        put16(out, 32);
        put32(out, 0);
        put16(out, 1);
        put16(out, 24);
        put64(out, fileTimeOf(disk.mtime, disk.mtimeNanos));
        put64(out, fileTimeOf(disk.atime, 0));
        // The third time slot gets the modification time again, as offerArgs also sets the
        // creation time to the modification time.
        put64(out, fileTimeOf(disk.mtime, disk.mtimeNanos));
    }
    if ((extraHeaders & 8) && !isAscii(name)) {
        put16(out, zip::kExtraUnicodePath);
        // Data is a version byte, the 4-byte CRC of the name and the name itself, hence 5 plus the
        // name length.
        put16(out, static_cast<std::uint16_t>(5 + name.size()));
        out += static_cast<char>(1);
        put32(out, static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(name.data()), name.size())));
        out += name;
    }
    if (extraHeaders & 1) {
        put16(out, 0x7875);  // Info-ZIP Unix UID/GID
        // 11 bytes: a version byte, then a size byte and a 4-byte value for the UID, and the same
        // for the GID.
        put16(out, 11);
        out += static_cast<char>(1);
        out += static_cast<char>(4);
        put32(out, disk.uid);
        out += static_cast<char>(4);
        put32(out, disk.gid);
    }
    return out;
}

}  // namespace

// Two cursors walk m_items: write is the item being written in archive order, produce the item
// being read ahead; produce is never allowed behind write. Raw copies are written at once, new
// files block by block as the pool finishes them.
ResultCode Compressor::writeAll(ArchiveReplacer& replacer) {
    OutputFile out(replacer.fd());
    ZipWriter writer(out);
    std::size_t produce = 0;
    std::size_t write = 0;
    while (write < m_items.size()) {
        if (aborted())
            return ResultCode::Aborted;
        // An output error ends the loop; the check after it reports it with its text instead of
        // finishing the archive.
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
        // Blocks are written strictly from the front, so a finished later block waits for the
        // earlier ones and the entry's data stays in input order. The flag is read with acquire
        // ordering before the block's results are used.
        while (work && !work->blocks.empty() && work->blocks.front()->done.load(std::memory_order_acquire)) {
            std::shared_ptr<CompressBlock> block = work->blocks.front();
            if (!block->ok) {
                work->failed = true;
                work->failure = std::string(sourceOf(*head.file)) + ": the compressor failed";
                break;
            }
            writeBlock(head, *block, out);
            // The min keeps m_inFlight from wrapping below zero.
            m_inFlight -= std::min<std::uint64_t>(m_inFlight, block->inputSize);
            giveBack(block->input);
            giveBack(block->output);
            work->blocks.pop_front();
            progressed = true;
            // Per-file progress mid-read is raised only for files read in parts.
            if (!work->whole && !work->readDone)
                fileStatus(head, false);
        }
        if (work && !work->failed && work->readDone && work->blocks.empty())
            finishItem(head, out, writer);
        // Catches failures set while reading, while writing a block and in finishItem just before,
        // so a failed entry is removed instead of being advanced past.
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
        // When the head item has nothing read and the reader has not moved past it, read ahead for
        // it even over budget; otherwise nothing would be in flight and the loop could never
        // finish.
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
    // Only after every item is written does the writer add the central directory and the archive
    // comment.
    writer.finish(m_archiveComment);
    if (out.error() != ResultCode::Success) {
        m_scope.setDetail(out.errorText());
        return out.error();
    }
    return ResultCode::Success;
}

// Returns an empty vector with reused capacity, or a fresh empty one; callers resize it. Example:
// want of 1 MiB accepts a spare buffer of 1 MiB up to 1.5 MiB capacity.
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
                // clear keeps the capacity, which is what is reused.
                buffer.clear();
                return buffer;
            }
        }
    }
    return {};
}

void Compressor::giveBack(std::vector<std::uint8_t>& buffer) {
    constexpr std::uint64_t kSpareLimit = 4u << 20;
    // Buffers under 128 KiB, or ones that would take the spare pool past 4 MiB, are left alone and
    // freed with their block.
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
    // A folder gets one empty Store block, so its header and central record go through the same
    // writing path as files.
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
        // readlink adds no terminator; only the n bytes it returns are stored as the entry's data.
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
    // O_NOFOLLOW refuses a symlink swapped in since the walk, and O_NONBLOCK keeps a FIFO from
    // blocking the open; the S_ISREG check then rejects anything but a regular file.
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
    // The size is taken from the open file, so status and failItem use the size that is actually
    // read.
    disk.size = st.st_size;
    // A file up to kWholeLimit is read as one Whole block; a larger one goes in parts.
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
    // Output room of the input plus 1/16 plus 1 KiB: for a 1 MiB part, 1 MiB plus 64 KiB plus 1
    // KiB.
    block->output = takeBuffer(want + want / 16 + 1024);
    block->input.resize(want);
    std::size_t got = 0;
    while (got < want) {
        ssize_t n = ::pread(work.fd, block->input.data() + got, want - got, static_cast<off_t>(work.readOffset + got));
        // An interrupted read is retried at the same offset.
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
    // Reading ends on a short read, a failure or when limit is reached. An empty file gives want
    // 0, no read, and ends at once.
    const bool end = work.failed || got < want || work.readOffset >= work.limit;
    // A failed read drops this block without submitting it.
    if (work.failed) {
        ::close(work.fd);
        work.fd = -1;
        work.readDone = true;
        return;
    }
    // Stored files still go in parts when large, only without compression.
    if (item.file->store) {
        block->kind = CompressBlock::Kind::Store;
    } else if (work.whole) {
        block->kind = CompressBlock::Kind::Whole;
    } else {
        block->kind = CompressBlock::Kind::Part;
        block->last = end;
        // The previous part's tail becomes this part's dictionary, so the first part gets an empty
        // one; this part's last bytes are then kept for the next.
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
        // Frees the tail's memory once no further part needs it.
        std::vector<std::uint8_t>().swap(work.tail);
    }
}

void Compressor::prepareRecord(Item& item, bool stored, std::uint32_t crc, std::uint64_t size, std::uint64_t packed) {
    const DiskFile& disk = diskOf(*item.file);
    const std::string& name = item.work->name;
    EntryRecord& r = item.work->record;
    r.versionMadeBy = (zip::kHostUnix << 8) | 30;
    r.method = stored ? zip::kMethodStored : zip::kMethodDeflate;
    // Folders and deflated entries need version 20, stored files 10.
    r.versionNeeded = disk.isFolder() || !stored ? 20 : 10;
    r.flags = 0;
    // The UTF-8 flag is set only for names that are not pure ASCII and are valid UTF-8.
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
    // The DOS read-only bit mirrors a cleared owner-write bit, as acceptFile leaves it; for mode
    // 0100444 it is set.
    if (!disk.isSymlink() && (disk.mode & zip::kModeOwnerWrite) == 0)
        dos |= zip::kDosReadOnly;
    // Unix mode in the high 16 bits, DOS bits in the low ones.
    r.externalAttributes = (disk.mode << 16) | dos;
    r.internalAttributes = 0;
}

void Compressor::writeBlock(Item& entry, CompressBlock& block, OutputFile& out) {
    const NewFile& file = *entry.file;
    ItemWork& item = *entry.work;
    if (!item.headerWritten) {
        item.headerWritten = true;
        item.headerOffset = out.offset();
        // Single means the only block of a fully read Whole file, so its CRC and sizes are final
        // before the header is written.
        item.single = item.whole && item.readDone && item.blocks.size() == 1;
        // The entry is stored when the plan said so, when deflate did not help, or when the block
        // was never deflated.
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
            // The encryptor may change the record before the header goes out; for a single block
            // its added bytes are counted in the packed size up front.
            item.cipher->adjustRecord(item.record);
            if (item.single)
                item.record.compressedSize += item.cipher->overhead();
        }
        // Multi-block entries leave CRC and sizes zero here; finishItem patches them in or writes
        // a data descriptor.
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
            // ZipCrypto's check byte is the high byte of the DOS time when a descriptor follows,
            // else the high byte of the CRC.
            const std::uint8_t check = (item.record.flags & zip::kFlagDataDescriptor)
                                           ? static_cast<std::uint8_t>(item.record.dosTime >> 8)
                                           : static_cast<std::uint8_t>(block.crc >> 24);
            std::string header = item.cipher->header(check);
            out.write(header);
            item.packed += header.size();
        }
    }
    // The first block's CRC is taken as is; later ones are joined with crc32_combine, which gives
    // the CRC of both inputs joined from the two CRCs and the second block's length. packedData
    // tells an empty first block from none.
    item.crc = item.written == 0 && item.packedData == 0
                   ? block.crc
                   : static_cast<std::uint32_t>(crc32_combine(item.crc, block.crc, static_cast<z_off_t>(block.inputSize)));
    // Encryption happens in place after the CRC is taken and in block order, so the cipher stream
    // follows the data.
    if (item.cipher)
        item.cipher->encrypt(block.output.data(), block.output.size());
    out.write(block.output.data(), block.output.size());
    // packed also counts the cipher header written above, so it is everything after the local
    // header.
    item.packed += block.output.size();
    item.packedData += 1;
    item.written += block.inputSize;
    m_bytesDone += block.inputSize;
    m_outputBytes = out.offset();
}

void Compressor::finishItem(Item& entry, OutputFile& out, ZipWriter& writer) {
    const NewFile& file = *entry.file;
    ItemWork& item = *entry.work;
    // An entry whose header was never written leaves nothing to finish.
    if (!item.headerWritten)
        return;
    if (item.cipher) {
        std::string trailer = item.cipher->trailer();
        out.write(trailer);
        item.packed += trailer.size();
    }
    if (!item.single) {
        // With AES-256 encryption the stored CRC is 0; otherwise it is the combined CRC of all
        // blocks.
        item.record.crc = item.cipher && m_encryption == EncryptionMethod::Aes256 ? 0 : item.crc;
        item.record.uncompressedSize = item.written;
        item.record.compressedSize = item.packed;
        const bool zip64 = item.packed >= 0xffffffffu || item.written >= 0xffffffffu;
        if (item.record.flags & zip::kFlagDataDescriptor) {
            std::string descriptor;
            put32(descriptor, zip::kDataDescriptorSig);
            put32(descriptor, item.record.crc);
            if (zip64) {
                // In Zip64 form the descriptor holds 8-byte sizes, compressed first.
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
            // The CRC sits 14 bytes into the local header, the 4-byte compressed and uncompressed
            // sizes right after it at 18.
            out.patch(item.headerOffset + kLocalCrcOffset, crc.data(), crc.size());
            std::string sizes;
            if (item.zip64Local) {
                // The Zip64 extra field holds the uncompressed size before the compressed one, the
                // reverse of the 32-bit fields.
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
    // The central record is added only once the entry's data and sizes are complete.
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
    // Progress is credited with the bytes never written, so the total still reaches the sum of
    // sizes: 10 MiB with 3 MiB written adds 7 MiB.
    m_bytesDone += size > 0 ? static_cast<std::uint64_t>(size) - std::min<std::uint64_t>(item.written, static_cast<std::uint64_t>(size)) : 0;
    for (auto& block : item.blocks) {
        // Each unfinished block is waited for before its input is taken off m_inFlight, as the
        // writer does for finished blocks.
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
    // A negative size counts as 0 for the percentage.
    args.nBytesPercent = percentOf(work.written, static_cast<std::uint64_t>(std::max<std::int64_t>(0, size)));
    args.nCompressionRatio = compressionRatio(static_cast<std::int64_t>(work.written), static_cast<std::int64_t>(work.record.compressedSize));
    args.bFileCompleted = completed;
    m_engine.FileStatus(args);
}

}  // namespace qb::engine::compress

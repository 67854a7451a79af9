#pragma once
// Compressor: the state and steps of one CompressFiles call. Private to the
// engine; its parts live in
//   compress_operation.cpp  the run: arguments, inputs, results, commit
//   compress_plan.cpp       which files go in, and where in the new archive
//   compress_write.cpp      reading files ahead, compressing, writing in order
//   compress_existing.cpp   the archive being updated: its names, raw copies
//
// The new archive is written whole through ArchiveReplacer (the old one stays
// untouched until the new one is on disk). Entries the update does not
// replace are copied raw.

#include "zip_engine.h"

#include "byte_source.h"
#include "compress_pipeline.h"
#include "disk_selection.h"
#include "entry_encryptor.h"
#include "flat_index_set.h"
#include "operation_scope.h"
#include "progress_rate.h"
#include "zip_reader.h"
#include "zip_writer.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qb::engine {

class ArchiveReplacer;

namespace compress {

using Clock = StatusClock;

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

// What the plan keeps while it runs; dropped once the items are laid out,
// so the writing does not carry it.
struct PlanState {
    bool skipOlder = false;                 // SkipIfOlderDate or SkipIfOlderVersion, when the plan began
    FlatIndexSet existingByName;            // first entry of each name, into m_existing
    FlatIndexSet takenNames;                // stored names taken so far, into m_newFiles
    std::vector<std::uint32_t> replacing;   // per existing entry: 1 + index in m_newFiles
    std::vector<std::uint32_t> appended;    // new files that replace no entry, in order
};

class Compressor {
public:
    Compressor(ZipEngine& engine, OperationScope& scope) : m_engine(engine), m_scope(scope) {}
    ResultCode run();

private:
    // The run (compress_operation.cpp).
    DiskSelectionOptions settleArguments();
    void leaveOutArchiveItself();
    void countSelectionProblems();
    ResultCode writeArchive();
    void fillTotals();
    void raiseGlobalStatus();

    // The archive being updated (compress_existing.cpp).
    ResultCode readExisting();
    ResultCode writeRaw(std::ptrdiff_t index, OutputFile& out, ZipWriter& writer);

    // The plan (compress_plan.cpp).
    ResultCode plan();
    void indexExisting(PlanState& state) const;
    std::ptrdiff_t findExisting(const PlanState& state, std::string_view name) const;
    std::ptrdiff_t findTaken(const PlanState& state, std::string_view name) const;
    ResultCode planFile(PlanState& state, std::uint32_t diskIndex);
    ZipPreprocessingFileArgs offerArgs(const PlanState& state, const DiskFile& disk, const std::string& storedName,
                                       std::ptrdiff_t existing) const;
    int skipReason(const PlanState& state, const DiskFile& disk, std::ptrdiff_t existing) const;
    bool storedByDefault(const DiskFile& disk) const { return m_level == 0 || disk.isFolder() || disk.isSymlink(); }
    std::string settledName(const ZipPreprocessingFileArgs& args, const std::string& storedName,
                            const DiskFile& disk) const;
    NewFile acceptFile(const ZipPreprocessingFileArgs& args, std::uint32_t diskIndex, const std::string& name,
                       const std::string& storedName, const DateTime& offered);
    void placeFile(PlanState& state, NewFile file, std::ptrdiff_t target, const std::string& name);
    void layOutItems(const PlanState& state);

    // Reading ahead and writing in order (compress_write.cpp).
    ResultCode writeAll(ArchiveReplacer& replacer);
    void produceStep(Item& item);
    void openItem(Item& item);
    void writeBlock(Item& item, CompressBlock& block, OutputFile& out);
    void finishItem(Item& item, OutputFile& out, ZipWriter& writer);
    void failItem(Item& item, OutputFile& out);
    void prepareRecord(Item& item, bool stored, std::uint32_t crc, std::uint64_t size, std::uint64_t packed);
    std::vector<std::uint8_t> takeBuffer(std::size_t want);
    void giveBack(std::vector<std::uint8_t>& buffer);
    void fileStatus(const Item& item, bool completed);

    // GlobalStatus when it is due (every ~100 ms), or now with force.
    void maybeStatus(bool force = false) {
        if (!m_engine.GlobalStatus)
            return;
        if (!force && Clock::now() - m_lastStatus < kStatusInterval)
            return;
        raiseGlobalStatus();
    }
    bool aborted() const { return m_engine.Abort.load(std::memory_order_relaxed); }

    std::string_view existingName(std::size_t i) const {
        return std::string_view(m_existingNames).substr(m_existing[i].nameAt, m_existing[i].nameLength);
    }
    DiskFile& diskOf(const NewFile& file) { return m_selection.files[file.disk]; }
    const char* sourceOf(const NewFile& file) const { return m_selection.sourcePath(m_selection.files[file.disk]); }
    std::string nameOf(const NewFile& file) const {
        if (file.extras && !m_extras[file.extras - 1].name.empty())
            return m_extras[file.extras - 1].name;
        return m_selection.storedName(m_selection.files[file.disk]);
    }
    const std::string& commentOf(const NewFile& file) const {
        static const std::string none;
        return file.extras ? m_extras[file.extras - 1].comment : none;
    }
    const std::string& passwordOf(const NewFile& file) const {
        if (file.extras && !m_extras[file.extras - 1].password.empty())
            return m_extras[file.extras - 1].password;
        return m_engine.EncryptionPassword;
    }

    ZipEngine& m_engine;
    OperationScope& m_scope;
    int m_level = 6;
    int m_extraHeaders = 0;
    EncryptionMethod m_encryption = EncryptionMethod::Aes256;
    // Taken when the call starts.
    std::string m_target;
    bool m_useTempFolder = true;
    std::string m_tempFolder;
    unsigned m_threads = 1;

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

}  // namespace compress
}  // namespace qb::engine

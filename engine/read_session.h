#pragma once
// What ExtractFiles, TestArchive and RemoveArchiveFiles share: opening the
// archive (split sets included, InsertDisk raised for missing parts), the
// passwords of one operation (InvalidPassword raised, a new password kept for
// later entries), counting the selection, and progress events.

#include "byte_source.h"
#include "central_entry.h"
#include "entry_data_reader.h"
#include "entry_matcher.h"
#include "operation_scope.h"
#include "zip_engine.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace qb::engine {

// Opens ZipFilename as a ByteSource and checks that a ZipReader can open it.
// Returns the reader's or the source's result; sets the scope's detail on failure.
ResultCode openArchive(ZipEngine& engine, OperationScope& scope, std::unique_ptr<ByteSource>& source);

// Passwords for one operation: EncryptionPassword first; on a misfit raises
// InvalidPassword and, while the handler sets bRetry, goes on with
// sNewPassword, which later entries then try first.
// One password for every entry, no retry: for worker threads, which must not
// raise events (the password was settled on the calling thread).
class FixedPassword final : public PasswordSource {
public:
    explicit FixedPassword(const std::string& pw) : m_pw(pw) {}
    const std::string& password() const override { return m_pw; }
    bool retry(const std::string&) override { return false; }

private:
    const std::string& m_pw;
};

class EnginePasswords final : public PasswordSource {
public:
    explicit EnginePasswords(ZipEngine& engine) : m_engine(engine), m_current(engine.EncryptionPassword) {}
    const std::string& password() const override { return m_current; }
    bool retry(const std::string& entryName) override;

private:
    ZipEngine& m_engine;
    std::string m_current;
};

// Counts the entries matcher selects and their uncompressed bytes.
// With links given, also tells whether any selected entry is a symbolic link.
ResultCode countSelection(ByteSource& source, const EntryMatcher& matcher, std::uint64_t& files, std::uint64_t& bytes,
                          std::string& detail, bool* links = nullptr);

// Progress of a run over entries: FileStatus and GlobalStatus, the latter at
// most every 100 ms unless forced, and the totals of ProcessCompleted.
class Progress {
public:
    Progress(ZipEngine& engine, ProcessCompletedArgs& totals) : m_engine(engine), m_totals(totals) {}
    void setTotals(std::uint64_t files, std::uint64_t bytes);
    void beginEntry(const CentralEntry& entry);
    // Bytes of the current entry done so far (plain and packed); raises events when due.
    void entryBytes(std::uint64_t plain, std::uint64_t packed);
    void endEntry(bool skipped);
    void addOutput(std::uint64_t bytes) { m_totals.lBytesOutput += static_cast<std::int64_t>(bytes); }
    // Work done by worker threads on entries not yet ended: counted in the
    // bytes processed; raises GlobalStatus when due.
    void background(std::uint64_t bytes);
    void global(bool force);
    void finish();

private:
    void fileStatus(bool completed);
    ZipEngine& m_engine;
    ProcessCompletedArgs& m_totals;
    std::chrono::steady_clock::time_point m_lastGlobal{};
    std::chrono::steady_clock::time_point m_lastFile{};
    std::string m_name;
    std::uint64_t m_size = 0;
    std::uint64_t m_packed = 0;
    std::uint64_t m_plainDone = 0;
    std::uint64_t m_lastFileBytes = 0;
    std::uint64_t m_packedDone = 0;
    std::int64_t m_bytesBefore = 0;
    std::int64_t m_committed = 0;     // bytes of the entries ended so far
    std::uint64_t m_packedTotal = 0;
};

// The first failure of a run wins; later ones only add detail.
struct FirstFailure {
    ResultCode code = ResultCode::Success;
    void note(ResultCode rc) {
        if (code == ResultCode::Success && rc != ResultCode::Success)
            code = rc;
    }
};

}  // namespace qb::engine

// The plan of a compression: which selected files go in (the skip flags,
// ZipPreprocessingFile, names already taken), what each one is stored as, and
// where it goes in the new archive: in the place of the old entry of its
// name, or after the old entries.

#include "compressor.h"

#include "zip_format.h"

#include <algorithm>
#include <functional>

namespace qb::engine::compress {

namespace {
std::uint64_t nameHash(std::string_view name) { return std::hash<std::string_view>{}(name); }
}  // namespace

ResultCode Compressor::plan() {
    PlanState state;
    indexExisting(state);
    state.skipOlder = m_engine.SkipIfOlderDate || m_engine.SkipIfOlderVersion;
    state.replacing.assign(m_existing.size(), 0);
    m_newFiles.reserve(m_selection.files.size());
    for (std::uint32_t diskIndex = 0; diskIndex < m_selection.files.size(); ++diskIndex) {
        if (aborted())
            return ResultCode::Aborted;
        maybeStatus();
        if (ResultCode rc = planFile(state, diskIndex); rc != ResultCode::Success)
            return rc;
    }
    layOutItems(state);
    return ResultCode::Success;
}

// The old entries by name; of several entries of one name, the first.
void Compressor::indexExisting(PlanState& state) const {
    for (std::size_t i = 0; i < m_existing.size(); ++i) {
        const std::string_view name = existingName(i);
        if (findExisting(state, name) < 0)
            state.existingByName.insert(nameHash(name), static_cast<std::uint32_t>(i));
    }
}

std::ptrdiff_t Compressor::findExisting(const PlanState& state, std::string_view name) const {
    return static_cast<std::ptrdiff_t>(
        state.existingByName.find(nameHash(name), [&](std::uint32_t k) { return existingName(k) == name; }));
}

std::ptrdiff_t Compressor::findTaken(const PlanState& state, std::string_view name) const {
    return static_cast<std::ptrdiff_t>(
        state.takenNames.find(nameHash(name), [&](std::uint32_t k) { return nameOf(m_newFiles[k]) == name; }));
}

// One selected file: offered to ZipPreprocessingFile, then taken or counted as skipped.
ResultCode Compressor::planFile(PlanState& state, std::uint32_t diskIndex) {
    DiskFile& disk = m_selection.files[diskIndex];
    const std::string storedName = m_selection.storedName(disk);
    const std::ptrdiff_t existing = findExisting(state, storedName);
    ZipPreprocessingFileArgs args = offerArgs(state, disk, storedName, existing);
    const DateTime offered = args.dtLastModified;
    if (m_engine.ZipPreprocessingFile)
        m_engine.ZipPreprocessingFile(args);
    if (aborted())
        return ResultCode::Aborted;
    if (args.bExcluded) {
        ++m_skipped;
        m_skippedBytes += static_cast<std::uint64_t>(disk.size);
        return ResultCode::Success;
    }

    const std::string name = settledName(args, storedName, disk);
    if (name.empty() || findTaken(state, name) >= 0) {
        ++m_skipped;
        return ResultCode::Success;
    }
    const NewFile file = acceptFile(args, diskIndex, name, storedName, offered);
    placeFile(state, file, name == storedName ? existing : findExisting(state, name), name);
    return ResultCode::Success;
}

// What ZipPreprocessingFile is offered: the disk facts, the defaults of the
// operation, and whether a skip flag leaves the file out.
ZipPreprocessingFileArgs Compressor::offerArgs(const PlanState& state, const DiskFile& disk,
                                               const std::string& storedName, std::ptrdiff_t existing) const {
    const int reason = skipReason(state, disk, existing);
    ZipPreprocessingFileArgs args;
    args.sFilename = storedName;
    args.sSourceFilename = m_selection.sourcePath(disk);
    args.lSize = disk.size;
    args.xAttributes = disk.attributes;
    args.dtLastModified = dateTimeFromUnix(disk.mtime);
    args.dtLastAccessed = dateTimeFromUnix(disk.atime);
    args.dtCreated = args.dtLastModified;
    args.xMethod = storedByDefault(disk) ? zip::kMethodStored : zip::kMethodDeflate;
    args.bEncrypted = !m_engine.EncryptionPassword.empty() && !disk.isFolder();
    args.sPassword = m_engine.EncryptionPassword;
    args.bExcluded = reason != SkipNone;
    args.xReason = reason;
    args.bExisting = existing >= 0;
    return args;
}

// The skip flags, against the old entry of the file's stored name (existing, or -1).
int Compressor::skipReason(const PlanState& state, const DiskFile& disk, std::ptrdiff_t existing) const {
    if (existing >= 0 && m_engine.SkipIfExisting)
        return SkipExisting;
    if (existing < 0 && m_engine.SkipIfNotExisting)
        return SkipNotExisting;
    if (existing >= 0 && state.skipOlder) {
        const std::int64_t entryTime = m_existing[static_cast<std::size_t>(existing)].modified;
        if (entryTime >= 0 && disk.mtime <= entryTime)
            return m_engine.SkipIfOlderDate ? SkipOlderDate : SkipOlderVersion;
    }
    return SkipNone;
}

// The name the file is stored under: the handler's, cleaned, or the walk's;
// a folder's ends with '/'. Empty when nothing usable is left.
std::string Compressor::settledName(const ZipPreprocessingFileArgs& args, const std::string& storedName,
                                    const DiskFile& disk) const {
    std::string name = args.sFilename == storedName ? storedName : sanitizeStoredName(args.sFilename);
    if (disk.isFolder() && !name.empty() && name.back() != '/')
        name += '/';
    return name;
}

// The file as the handler left it: its record, the extras it set, and the
// time and read-only bit it changed (applied to the disk facts).
NewFile Compressor::acceptFile(const ZipPreprocessingFileArgs& args, std::uint32_t diskIndex, const std::string& name,
                               const std::string& storedName, const DateTime& offered) {
    DiskFile& disk = m_selection.files[diskIndex];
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
    file.store = storedByDefault(disk) || args.xMethod == zip::kMethodStored;
    if ((args.xAttributes & AttrReadOnly) != (disk.attributes & AttrReadOnly) && !disk.isSymlink()) {
        if (args.xAttributes & AttrReadOnly)
            disk.mode &= ~0222u;
        else
            disk.mode |= zip::kModeOwnerWrite;
    }
    return file;
}

// Takes the file: it replaces the old entry of its name (target) unless an
// earlier file already does, else it is appended.
void Compressor::placeFile(PlanState& state, NewFile file, std::ptrdiff_t target, const std::string& name) {
    const DiskFile& disk = m_selection.files[file.disk];
    const auto at = static_cast<std::uint32_t>(m_newFiles.size());
    if (target >= 0 && !state.replacing[static_cast<std::size_t>(target)]) {
        file.replaces = target;
        state.replacing[static_cast<std::size_t>(target)] = at + 1;
    } else {
        state.appended.push_back(at);
    }
    m_filesTotal += 1;
    m_bytesTotal += static_cast<std::uint64_t>(std::max<std::int64_t>(0, disk.size));
    m_newFiles.push_back(file);
    state.takenNames.insert(nameHash(name), at);
}

// Same-named entries are replaced where they stand; new ones follow.
void Compressor::layOutItems(const PlanState& state) {
    m_items.reserve(m_existing.size() + state.appended.size());
    for (std::size_t i = 0; i < m_existing.size(); ++i) {
        Item item;
        item.existing = static_cast<std::ptrdiff_t>(i);
        if (state.replacing[i]) {
            item.file = &m_newFiles[state.replacing[i] - 1];
            m_items.push_back(std::move(item));
            continue;
        }
        // Further entries of a name just replaced go too: the new file supersedes them all.
        const std::ptrdiff_t taken = findTaken(state, existingName(i));
        if (taken >= 0 && m_newFiles[static_cast<std::size_t>(taken)].replaces >= 0 &&
            static_cast<std::size_t>(m_newFiles[static_cast<std::size_t>(taken)].replaces) != i)
            continue;
        m_items.push_back(std::move(item));
    }
    for (std::uint32_t at : state.appended) {
        Item item;
        item.file = &m_newFiles[at];
        m_items.push_back(std::move(item));
    }
}

}  // namespace qb::engine::compress

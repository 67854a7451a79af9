// RarArchive's implementation. Long (about 750 lines) for one reason: the
// volume callbacks, the header reading and the extraction share the one
// libarchive reader and its state, and each step re-opens or skips through the
// others (a wrong password re-reads from the first volume); kept together they
// read in the order a handle goes through them.
#include "rar/unrar/rar_archive.h"

#include "rar/unrar/safe_output.h"
#include "rar/unrar/text.h"
#include "rar/unrar/volume_names.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::unrar {

namespace {

// Size of the one read buffer that every slot's readSlot hands to libarchive; a block returned for
// one volume stays valid only until the next read from any volume.
constexpr std::size_t kReadBuffer = 256 * 1024;
// Upper bound on the number of volume slots buildVolumeList creates, so a chain of names that
// keeps resolving cannot grow the list without end.
constexpr std::size_t kMaxVolumes = 100000;

// libarchive's client callbacks: each volume is one "client data" slot.
using Slot = RarArchive::Slot;

// Each trampoline turns libarchive's opaque client pointer back into the Slot registered for that
// volume, and forwards to the owning RarArchive.
int slotOpen(struct archive*, void* data) {
    auto* slot = static_cast<Slot*>(data);
    return slot->owner->openSlot(*slot);
}
la_ssize_t slotRead(struct archive*, void* data, const void** buffer) {
    auto* slot = static_cast<Slot*>(data);
    return slot->owner->readSlot(*slot, buffer);
}
la_int64_t slotSkip(struct archive*, void* data, la_int64_t request) {
    auto* slot = static_cast<Slot*>(data);
    return slot->owner->skipSlot(*slot, request);
}
int slotClose(struct archive*, void* data) {
    auto* slot = static_cast<Slot*>(data);
    slot->owner->closeSlot(*slot);
    return ARCHIVE_OK;
}
// Called when the reader moves from one volume to another: the previous volume's descriptor is
// closed before the next is opened, so at most one volume file is held open by the switch; a null
// side is simply skipped.
int slotSwitch(struct archive*, void* from, void* to) {
    auto* a = static_cast<Slot*>(from);
    auto* b = static_cast<Slot*>(to);
    if (a)
        a->owner->closeSlot(*a);
    return b ? b->owner->openSlot(*b) : ARCHIVE_OK;
}

// Makes the path absolute against the working directory, so a later chdir by the caller cannot
// redirect volume lookups; on getcwd failure the path is returned unchanged.
std::string absolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/')
        return path;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd))
        return path;
    std::string base(cwd);
    // Avoids a doubled slash at the root: cwd "/" with "a.rar" gives "/a.rar", while cwd "/tmp"
    // gives "/tmp/a.rar".
    return base == "/" ? "/" + path : base + "/" + path;
}

// Decides whether a scanned file can stand at position index of the set: same format as the first
// volume and, when it records a number, exactly that number; e.g. a file numbered 3 offered for
// index 2 is rejected.
bool volumeFits(const ScannedVolume& main, const ScannedVolume& v, std::size_t index) {
    if (v.format != main.format)
        return false;
    if (v.volumeNumber >= 0 && static_cast<std::size_t>(v.volumeNumber) != index)
        return false;
    // RAR 5 volumes always carry their number; only the first may omit it.
    return !(v.format == 5 && index > 0 && v.volumeNumber < 0);
}

// Appends a volume's entries, merging a part that continues the previous entry into it; e.g. a
// 100-byte part with splitAfter followed by a 50-byte part with splitBefore becomes one entry of
// packSize 150, taking CRC and splitAfter from the later part.
void append(std::vector<ScannedEntry>& entries, const std::vector<ScannedEntry>& more) {
    for (const ScannedEntry& e : more) {
        if (e.splitBefore && !entries.empty() && entries.back().splitAfter) {
            ScannedEntry& whole = entries.back();
            whole.packSize += e.packSize;
            whole.crc = e.crc;  // the last part holds the CRC of the whole file
            whole.crcPresent = e.crcPresent;
            whole.splitAfter = e.splitAfter;
            continue;
        }
        entries.push_back(e);
    }
}

// Appends v as bytes little-endian bytes, lowest first, dropping any higher bits.
void putLe(std::string& s, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xff);
}

// Packs a compressed RAR 4 comment as the only file of a minimal archive, so
// libarchive's decoder can unpack it.
bool unpackRar4Comment(const ScannedComment& c, std::string& text) {
    // The archive is built from three blocks; each is prefixed by the low 16 bits of its CRC32,
    // and the packed comment bytes follow the file block directly.
    std::string arc("Rar!\x1a\x07\x00", 7);
    std::string main;
    main += '\x73';
    putLe(main, 0, 2);
    putLe(main, 13, 2);
    putLe(main, 0, 6);
    std::string file;
    file += '\x74';
    putLe(file, 0x8000 | (c.fileFlags & 0xe0), 2);
    putLe(file, 32 + 3, 2);
    putLe(file, c.packed.size(), 4);
    putLe(file, c.unpSize, 4);
    file += '\0';  // MS-DOS host
    putLe(file, c.crc, 4);
    putLe(file, 0x00210000, 4);  // 1980-01-01
    file += static_cast<char>(c.unpVer);
    file += static_cast<char>(c.method);
    putLe(file, 3, 2);
    putLe(file, 0x20, 4);
    file += "CMT";
    std::string end;
    end += '\x7b';
    putLe(end, 0x4000, 2);
    putLe(end, 7, 2);
    for (std::string* block : {&main, &file, &end}) {
        const auto crc = crc32Update(0, block->data(), block->size()) & 0xffff;
        std::string head;
        putLe(head, crc, 2);
        arc += head + *block;
        if (block == &file)
            arc += c.packed;
    }
    // A separate reader that only handles this in-memory archive, so the main reader's state is
    // untouched.
    struct archive* a = archive_read_new();
    if (!a)
        return false;
    archive_read_support_format_rar(a);
    bool ok = false;
    struct archive_entry* e = nullptr;
    if (archive_read_open_memory(a, arc.data(), arc.size()) == ARCHIVE_OK && archive_read_next_header(a, &e) == ARCHIVE_OK) {
        text.clear();
        char buf[4096];
        la_ssize_t n;
        // Reading stops once the text grows past 1 MiB; in that case n is still positive, so ok
        // below is false and an oversized comment is rejected.
        while ((n = archive_read_data(a, buf, sizeof buf)) > 0 && text.size() <= (1u << 20))
            text.append(buf, static_cast<std::size_t>(n));
        // Success needs a clean end of data and exactly the declared unpacked size; a short or
        // long result counts as a failure.
        ok = n == 0 && text.size() == c.unpSize;
    }
    archive_read_free(a);
    return ok;
}

}  // namespace

// Switches the calling thread's locale with uselocale for its lifetime and restores the previous
// one on destruction; with a null locale it does nothing, so callers may always create one.
class RarArchive::LocaleScope {
public:
    explicit LocaleScope(locale_t locale) : m_active(locale != nullptr) {
        if (m_active)
            m_previous = ::uselocale(locale);
    }
    ~LocaleScope() {
        if (m_active)
            ::uselocale(m_previous);
    }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    bool m_active;
    locale_t m_previous = nullptr;
};

// stopReader frees the reader and closes every slot; the loop after it finds only descriptors
// already reset to -1, because closeSlot can be repeated.
RarArchive::~RarArchive() {
    stopReader();
    for (auto& slot : m_slots)
        closeSlot(*slot);
    if (m_utf8)
        ::freelocale(m_utf8);
}

OpenOutcome RarArchive::open(const OpenRequest& request) {
    OpenOutcome out;
    m_mode = request.mode;
    m_callback = request.callback;
    m_userData = request.userData;
    m_keepBroken = request.keepBroken;
    m_firstPath = absolutePath(request.path);
    // Allocated before any reader exists, since readSlot writes into it as soon as startReader
    // opens the first volume.
    m_buffer.reset(new char[kReadBuffer]);

    // RAR 4 Unicode names are converted through the C library: the reader
    // needs a UTF-8 character type, whatever the program's own locale is.
    const char* codeset = ::nl_langinfo(CODESET);
    // A separate UTF-8 locale is only created when the current codeset is not UTF-8; otherwise
    // m_utf8 stays null and LocaleScope leaves the locale alone.
    if (!codeset || std::strcmp(codeset, "UTF-8") != 0)
        m_utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));

    ScannedVolume first;
    // An empty path or a first volume that cannot be scanned is an open error; a file that scans
    // but has no recognised format (format 0) is a bad archive.
    if (m_firstPath.empty() || !scanVolume(m_firstPath, first)) {
        out.result = ERAR_EOPEN;
        return out;
    }
    if (first.format == 0) {
        out.result = ERAR_BAD_ARCHIVE;
        return out;
    }
    m_main = first;
    // NEWNUMBERING is only reported for volumes, since the naming scheme means nothing for a
    // single-file archive.
    out.flags = (first.isVolume ? ROADF_VOLUME : 0) | (first.locked ? ROADF_LOCK : 0) | (first.solid ? ROADF_SOLID : 0) |
                (first.newNumbering && first.isVolume ? ROADF_NEWNUMBERING : 0) | (first.isSigned ? ROADF_SIGNED : 0) |
                (first.recovery ? ROADF_RECOVERY : 0) | (first.encryptedHeaders ? ROADF_ENCHEADERS : 0) |
                (first.firstVolume ? ROADF_FIRSTVOLUME : 0);
    if (first.encryptedHeaders) {
        // Names and all else are encrypted, and this library cannot decrypt RAR
        // data: no password is of use. The caller may still offer one.
        obtainPassword();
        out.result = ERAR_MISSING_PASSWORD;
        return out;
    }
    buildVolumeList(first);
    decodeComment(first.comment, out);
    if (!startReader())
        out.result = m_volumeRefused ? ERAR_EOPEN : ERAR_BAD_ARCHIVE;
    return out;
}

// Slot 0 reuses the scan done by open and is marked validated. Each following name is scanned and
// checked with volumeFits; a volume that fails or is missing still gets an unvalidated slot, so
// openSlot will ask for it when the reader reaches it.
void RarArchive::buildVolumeList(const ScannedVolume& first) {
    auto slot0 = std::make_unique<Slot>();
    slot0->owner = this;
    slot0->path = m_firstPath;
    slot0->validated = true;
    m_slots.push_back(std::move(slot0));
    append(m_entries, first.entries);
    bool complete = !first.damaged;
    bool more = first.isVolume && first.notLastVolume;
    std::string name = m_firstPath;
    while (more && m_slots.size() < kMaxVolumes) {
        name = nextVolumeName(name, first.newNumbering);
        auto slot = std::make_unique<Slot>();
        slot->owner = this;
        slot->index = m_slots.size();
        slot->path = name;
        ScannedVolume v;
        if (scanVolume(name, v) && volumeFits(first, v, slot->index)) {
            slot->validated = true;
            append(m_entries, v.entries);
            // m_entriesComplete later lets readHeader treat errors after the last known entry as
            // the end of the archive, so it must stay false if any volume was damaged or missing.
            complete = complete && !v.damaged;
            more = v.notLastVolume;
        } else {
            // Missing or wrong: it will be asked for when its data is needed.
            // Later volumes that are present still belong to the set.
            complete = false;
            // After a missing volume the walk only goes on if the next name exists; e.g. with
            // part2 missing but part3 present, part2 keeps its slot and part3 is still scanned.
            more = ::access(nextVolumeName(name, first.newNumbering).c_str(), F_OK) == 0;
        }
        m_slots.push_back(std::move(slot));
    }
    m_entriesComplete = complete;
}

// Fills the comment fields of out. Stored comments are copied as is; compressed RAR 4 comments are
// unpacked through unpackRar4Comment; compressed RAR 5 comments are reported as an unknown format
// with no text.
void RarArchive::decodeComment(const ScannedComment& c, OpenOutcome& out) {
    if (!c.present)
        return;
    out.hasComment = true;
    out.flags |= ROADF_COMMENT;
    const bool stored = c.format == 4 ? c.method == 0x30 : ((c.method >> 7) & 7) == 0;
    std::string text;
    if (stored) {
        // The copy is capped by both the declared size and the bytes actually present, so a header
        // claiming more than was stored cannot read past packed.
        text = c.packed.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(c.unpSize, c.packed.size())));
    } else if (c.format == 4) {
        LocaleScope scope(m_utf8);
        if (!unpackRar4Comment(c, text)) {
            out.commentState = ERAR_BAD_DATA;
            return;
        }
    } else {
        out.commentState = ERAR_UNKNOWN_FORMAT;
        return;
    }
    // Trailing NUL bytes are dropped so the comment text ends with its last real character.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    out.comment = std::move(text);
    out.commentState = 1;
}

// Registers every slot in volume order, slot 0 as the first client data and the rest appended, so
// libarchive reaches volume i through slot i; archive_read_open1 then opens slot 0 via slotOpen.
bool RarArchive::startReader() {
    LocaleScope scope(m_utf8);
    m_reader = archive_read_new();
    if (!m_reader)
        return false;
    archive_read_support_format_rar(m_reader);
    archive_read_support_format_rar5(m_reader);
    archive_read_set_open_callback(m_reader, slotOpen);
    archive_read_set_read_callback(m_reader, slotRead);
    archive_read_set_skip_callback(m_reader, slotSkip);
    archive_read_set_close_callback(m_reader, slotClose);
    archive_read_set_switch_callback(m_reader, slotSwitch);
    archive_read_set_callback_data(m_reader, m_slots.front().get());
    for (std::size_t i = 1; i < m_slots.size(); ++i)
        archive_read_append_callback_data(m_reader, m_slots[i].get());
    if (archive_read_open1(m_reader) != ARCHIVE_OK) {
        // A failed open frees the half-built reader and closes any slot it managed to open.
        stopReader();
        return false;
    }
    return true;
}

void RarArchive::stopReader() {
    if (m_reader) {
        LocaleScope scope(m_utf8);
        archive_read_free(m_reader);
        m_reader = nullptr;
    }
    // m_entry belongs to the freed reader, so it must not outlive it.
    m_entry = nullptr;
    for (auto& slot : m_slots)
        closeSlot(*slot);
}

// Restarts reading from the first volume after a fatal error and walks past the m_consumed headers
// already handed out, skipping their data, so the next readHeader returns the entry after the last
// one given. Directories are not skipped since they carry no data.
bool RarArchive::reopenAndSkip() {
    stopReader();
    m_volumeRefused = false;
    m_readError = false;
    m_needReopen = false;
    if (!startReader())
        return false;
    LocaleScope scope(m_utf8);
    for (std::size_t i = 0; i < m_consumed; ++i) {
        struct archive_entry* e = nullptr;
        if (archive_read_next_header(m_reader, &e) < ARCHIVE_WARN)
            return false;
        if (archive_entry_filetype(e) != AE_IFDIR && archive_read_data_skip(m_reader) < ARCHIVE_WARN)
            return false;
    }
    return true;
}

// Loops until a volume opens or the caller refuses. A validated slot opens directly; otherwise the
// file is rescanned and checked. Any failure clears validated, asks the caller with RAR_VOL_ASK
// and retries with the name the caller gave, made absolute.
int RarArchive::openSlot(Slot& slot) {
    for (;;) {
        bool fits = slot.validated;
        if (!fits) {
            ScannedVolume v;
            fits = scanVolume(slot.path, v) && volumeFits(m_main, v, slot.index);
        }
        if (fits) {
            slot.fd = ::open(slot.path.c_str(), O_RDONLY | O_CLOEXEC);
            if (slot.fd >= 0) {
                // Every volume after the first, once opened, is reported with RAR_VOL_NOTIFY; a
                // refusal closes it and stops the reader with m_volumeRefused set so callers
                // report ERAR_EOPEN.
                if (slot.index > 0) {
                    std::string name = slot.path;
                    if (!askForVolume(name, RAR_VOL_NOTIFY)) {
                        m_volumeRefused = true;
                        closeSlot(slot);
                        return ARCHIVE_FATAL;
                    }
                }
                return ARCHIVE_OK;
            }
        }
        slot.validated = false;
        std::string name = slot.path;
        if (!askForVolume(name, RAR_VOL_ASK)) {
            m_volumeRefused = true;
            return ARCHIVE_FATAL;
        }
        slot.path = absolutePath(name);
    }
}

void RarArchive::closeSlot(Slot& slot) {
    if (slot.fd >= 0) {
        ::close(slot.fd);
        slot.fd = -1;
    }
}

// An unopened slot reads as end of data. EINTR retries the read; any other error sets m_readError
// so dataFailure reports ERAR_EREAD rather than bad data.
long RarArchive::readSlot(Slot& slot, const void** buffer) {
    *buffer = m_buffer.get();
    if (slot.fd < 0)
        return 0;
    for (;;) {
        const ssize_t n = ::read(slot.fd, m_buffer.get(), kReadBuffer);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno != EINTR) {
            m_readError = true;
            return ARCHIVE_FATAL;
        }
    }
}

// Skips by seeking, clamped to the bytes left in the file; e.g. size 1000, position 900, request
// 500 seeks 100 and returns 100. Any seek or stat failure returns 0.
std::int64_t RarArchive::skipSlot(Slot& slot, std::int64_t request) {
    if (slot.fd < 0 || request <= 0)
        return 0;
    struct stat st {};
    const off_t at = ::lseek(slot.fd, 0, SEEK_CUR);
    if (at < 0 || ::fstat(slot.fd, &st) != 0)
        return 0;
    const std::int64_t room = st.st_size > at ? st.st_size - at : 0;
    const std::int64_t step = std::min(request, room);
    if (step > 0 && ::lseek(slot.fd, step, SEEK_CUR) < 0)
        return 0;
    return step;
}

// Asks the caller for a volume in up to three steps: the wide callback, then the narrow callback
// if the name is unchanged, then the change-volume procedure if still unchanged. Returns false
// when any step aborts (-1 from a callback, 0 from the procedure).
bool RarArchive::askForVolume(std::string& name, int mode) {
    bool changed = false;
    bool aborted = false;
    if (m_callback) {
        std::vector<wchar_t> wide(1024, L'\0');
        copyWide(wide.data(), wide.size(), utf8ToWide(name));
        if (m_callback(UCM_CHANGEVOLUMEW, m_userData, reinterpret_cast<LPARAM>(wide.data()), mode) == -1) {
            aborted = true;
        } else {
            // The name is replaced only when the caller wrote a different, non-empty name; writing
            // nothing keeps the current one.
            const std::string now = wideToUtf8(wide.data(), wide.size());
            if (now != name && !now.empty()) {
                name = now;
                changed = true;
            }
        }
        if (!aborted && !changed) {
            std::vector<char> narrow(1024, '\0');
            copyNarrow(narrow.data(), narrow.size(), name);
            if (m_callback(UCM_CHANGEVOLUME, m_userData, reinterpret_cast<LPARAM>(narrow.data()), mode) == -1) {
                aborted = true;
            } else {
                // Forces a terminator in case the caller filled the whole buffer.
                narrow.back() = '\0';
                const std::string now(narrow.data());
                if (now != name && !now.empty()) {
                    name = now;
                    changed = true;
                }
            }
        }
    }
    if (!aborted && !changed && m_changeVolProc) {
        std::vector<char> narrow(1024, '\0');
        copyNarrow(narrow.data(), narrow.size(), name);
        if (m_changeVolProc(narrow.data(), mode) == 0) {
            aborted = true;
        } else {
            narrow.back() = '\0';
            if (narrow[0])
                name = narrow.data();
        }
    }
    // In notify mode having no handler is accepted, but an ask with no handler cannot produce a
    // volume and fails.
    if (mode == RAR_VOL_ASK && !m_callback && !m_changeVolProc)
        aborted = true;  // nobody to ask
    return !aborted;
}

// Once a password has been set, the callback is never asked again and the result is whether it is
// non-empty. Otherwise the wide request is tried first, then the narrow one; an empty reply counts
// as no password.
bool RarArchive::obtainPassword() {
    if (m_passwordSet)
        return !m_password.empty();
    if (!m_callback)
        return false;
    std::vector<wchar_t> wide(512, L'\0');
    if (m_callback(UCM_NEEDPASSWORDW, m_userData, reinterpret_cast<LPARAM>(wide.data()), static_cast<LPARAM>(wide.size())) != -1 &&
        wide[0]) {
        // The last wide character is left out of the conversion, so the text stays terminated even
        // if the caller filled the buffer.
        setPassword(wideToUtf8(wide.data(), wide.size() - 1));
        return true;
    }
    std::vector<char> narrow(512, '\0');
    if (m_callback(UCM_NEEDPASSWORD, m_userData, reinterpret_cast<LPARAM>(narrow.data()), static_cast<LPARAM>(narrow.size())) != -1 &&
        narrow[0]) {
        narrow.back() = '\0';
        setPassword(narrow.data());
        return true;
    }
    return false;
}

// Sends data to the callback and the data procedure in chunks of at most 1 GiB, so each size fits
// an int; e.g. 2.5 GiB goes out as 1, 1 and 0.5 GiB. Either receiver can stop extraction: -1 from
// the callback, 0 from the procedure.
bool RarArchive::deliver(const void* data, std::size_t size) {
    auto* p = static_cast<unsigned char*>(const_cast<void*>(data));
    while (size > 0) {
        const std::size_t n = std::min<std::size_t>(size, 1u << 30);
        if (m_callback && m_callback(UCM_PROCESSDATA, m_userData, reinterpret_cast<LPARAM>(p), static_cast<LPARAM>(n)) == -1)
            return false;
        if (m_processDataProc && m_processDataProc(p, static_cast<int>(n)) == 0)
            return false;
        p += n;
        size -= n;
    }
    return true;
}

// A refused volume outranks a read error, which outranks plain damage, when choosing the ERAR
// code.
int RarArchive::dataFailure() const {
    if (m_volumeRefused)
        return ERAR_EOPEN;
    if (m_readError)
        return ERAR_EREAD;
    return ERAR_BAD_DATA;
}

// Pairs the current libarchive entry with the scanned entry at the same position (m_consumed - 1),
// but only if both agree on being a directory and, for files that are not links, on the unpacked
// size; otherwise null, and the caller falls back on libarchive's fields.
const ScannedEntry* RarArchive::scannedForCurrent() const {
    if (!m_entry || m_consumed == 0 || m_consumed > m_entries.size())
        return nullptr;
    const ScannedEntry& s = m_entries[m_consumed - 1];
    const bool dir = archive_entry_filetype(m_entry) == AE_IFDIR;
    if (s.directory != dir)
        return nullptr;
    if (!dir && archive_entry_size_is_set(m_entry) && s.unpSize != static_cast<std::uint64_t>(archive_entry_size(m_entry)) &&
        s.redirType == 0)
        return nullptr;
    return &s;
}

int RarArchive::readHeader(EntryHeader& h) {
    if (m_dead || !m_reader)
        return m_volumeRefused ? ERAR_EOPEN : ERAR_BAD_DATA;
    // Cleared first so processFile refuses to act unless this call produced a new header.
    m_haveHeader = false;
    if (m_needReopen) {
        // When every known entry has already been handed out, there is nothing to reopen for, so
        // the end is reported instead of reopening.
        if (m_entriesComplete && m_consumed >= m_entries.size())
            return ERAR_END_ARCHIVE;
        if (m_volumeRefused) {
            // Asking again for a volume the caller refused would only repeat the question.
            m_dead = true;
            return ERAR_EOPEN;
        }
        if (!reopenAndSkip()) {
            m_dead = true;
            return m_volumeRefused ? ERAR_EOPEN : ERAR_BAD_DATA;
        }
    }
    LocaleScope scope(m_utf8);
    const int r = archive_read_next_header(m_reader, &m_entry);
    if (r == ARCHIVE_EOF)
        return ERAR_END_ARCHIVE;
    // An error after all known entries counts as the end of the archive; otherwise only a fatal
    // error stops the handle for good.
    if (r < ARCHIVE_WARN) {
        m_entry = nullptr;
        if (m_entriesComplete && m_consumed >= m_entries.size())
            return ERAR_END_ARCHIVE;
        if (r == ARCHIVE_FATAL)
            m_dead = true;
        return dataFailure();
    }
    m_haveHeader = true;
    ++m_consumed;

    const char* name = archive_entry_pathname_utf8(m_entry);
    if (!name)
        name = archive_entry_pathname(m_entry);
    h = EntryHeader{};
    h.arcName = m_firstPath;
    h.name = name ? name : "";
    // Names are normalised to '/' separators with trailing slashes removed, but a lone "/" is
    // kept.
    for (char& c : h.name)
        if (c == '\\')
            c = '/';
    while (h.name.size() > 1 && h.name.back() == '/')
        h.name.pop_back();

    const bool dir = archive_entry_filetype(m_entry) == AE_IFDIR;
    const bool libEncrypted = archive_entry_is_data_encrypted(m_entry) > 0;
    if (const ScannedEntry* s = scannedForCurrent()) {
        h.flags = s->flags;
        h.packSize = s->packSize;
        h.unpSize = s->unpSize;
        h.hostOs = s->hostOs;
        h.crc = s->crc;
        h.dosTime = s->dosTime;
        h.unpVer = s->unpVer;
        h.method = s->method;
        h.attr = s->attr;
        h.dictKB = s->dictKB;
        h.redirType = s->redirType;
        h.redirTarget = s->redirTarget;
        h.mtime = s->mtime;
        h.ctime = s->ctime;
        h.atime = s->atime;
        h.dirTarget = s->dirTarget;
        if (!s->hash.empty()) {
            h.hashType = RAR_HASH_BLAKE2;
            h.hash = s->hash;
        } else if (!s->directory) {
            h.hashType = RAR_HASH_CRC32;
        }
    } else {
        h.flags = dir ? RHDF_DIRECTORY : 0;
        h.unpSize = archive_entry_size_is_set(m_entry) ? static_cast<std::uint64_t>(archive_entry_size(m_entry)) : 0;
        h.attr = static_cast<unsigned>(archive_entry_mode(m_entry));
        h.dosTime = unixToDosTime(archive_entry_mtime(m_entry));
        h.mtime = unixToFileTime(archive_entry_mtime(m_entry), static_cast<std::uint32_t>(archive_entry_mtime_nsec(m_entry)));
        h.hashType = dir ? RAR_HASH_NONE : RAR_HASH_CRC32;
    }
    if (libEncrypted)
        h.flags |= RHDF_ENCRYPTED;
    if (const char* link = archive_entry_symlink(m_entry)) {
        // A link type already taken from the scanned header is kept; otherwise a libarchive
        // symlink is reported as a Unix symlink. A hard link always overrides.
        h.redirType = h.redirType ? h.redirType : FSREDIR_UNIXSYMLINK;
        h.redirTarget = link;
    } else if (const char* hard = archive_entry_hardlink(m_entry)) {
        h.redirType = FSREDIR_HARDLINK;
        h.redirTarget = hard;
    }
    return ERAR_SUCCESS;
}

// A fatal skip marks the reader for reopening, so the next readHeader restarts from the first
// volume and skips back to the current position.
int RarArchive::skipData() {
    if (!m_entry || archive_entry_filetype(m_entry) == AE_IFDIR)
        return ERAR_SUCCESS;  // RAR 5 folders have no data to skip
    LocaleScope scope(m_utf8);
    const int r = archive_read_data_skip(m_reader);
    if (r < ARCHIVE_WARN) {
        if (r == ARCHIVE_FATAL)
            m_needReopen = true;
        return dataFailure();
    }
    return ERAR_SUCCESS;
}

// m_haveHeader is cleared before anything else, so a second call for the same header returns
// ERAR_UNKNOWN. Outside extract mode, or for RAR_SKIP, the data is only skipped; an unknown
// operation skips and fails.
int RarArchive::processFile(int operation, const std::optional<std::string>& destPath, const std::optional<std::string>& destName) {
    if (m_dead || !m_reader)
        return m_volumeRefused ? ERAR_EOPEN : ERAR_BAD_DATA;
    if (!m_haveHeader)
        return ERAR_UNKNOWN;
    m_haveHeader = false;
    if (m_mode != RAR_OM_EXTRACT || operation == RAR_SKIP)
        return skipData();
    if (operation != RAR_TEST && operation != RAR_EXTRACT) {
        skipData();
        return ERAR_UNKNOWN;
    }
    return extractEntry(operation, destPath, destName);
}

int RarArchive::extractEntry(int operation, const std::optional<std::string>& destPath, const std::optional<std::string>& destName) {
    const ScannedEntry* scanned = scannedForCurrent();
    const bool test = operation == RAR_TEST;
    // Encrypted data is skipped and reported as a missing password.
    if (archive_entry_is_data_encrypted(m_entry) > 0 || (scanned && scanned->encrypted)) {
        // libarchive cannot decrypt RAR data: reading it only gives misleading
        // errors. A password, set or offered through the callback, changes
        // nothing: the entry has no usable password either way. Nothing of it is
        // written, and the next entry can follow.
        obtainPassword();
        skipData();
        return ERAR_MISSING_PASSWORD;
    }

    const char* rawName = archive_entry_pathname_utf8(m_entry);
    if (!rawName)
        rawName = archive_entry_pathname(m_entry);
    const std::string root = destPath.value_or(std::string());
    std::optional<std::vector<std::string>> parts;
    if (!destName) {
        parts = safeComponents(rawName ? rawName : "");
        // A name that safeComponents rejects blocks extraction, but testing goes on since nothing
        // is written.
        if (!parts && !test) {
            skipData();
            return ERAR_ECREATE;
        }
    }

    const mode_t type = archive_entry_filetype(m_entry);
    const unsigned perm = static_cast<unsigned>(archive_entry_perm(m_entry));
    if (type == AE_IFDIR) {
        if (test)
            return ERAR_SUCCESS;
        return destName ? makeDirectoryAt(*destName, perm) : makeDirectoryBelow(root, *parts, perm);
    }
    if (const char* link = archive_entry_symlink(m_entry)) {
        const std::string target = link;
        const int rc = skipData();
        if (rc || test)
            return rc;
        // The link's own folder is its path without the last component; linkStaysInside checks the
        // target against it. With destName the folder is empty.
        const std::vector<std::string> folder =
            parts ? std::vector<std::string>(parts->begin(), parts->end() - 1) : std::vector<std::string>{};
        if (!linkStaysInside(folder, target))
            return ERAR_ECREATE;
        return destName ? makeSymlinkAt(*destName, target) : makeSymlinkBelow(root, *parts, target);
    }
    if (const char* hard = archive_entry_hardlink(m_entry)) {
        const auto targetParts = safeComponents(hard);
        const int rc = skipData();
        if (rc || test)
            return rc;
        if (!targetParts || destName)
            return ERAR_ECREATE;
        return makeHardLinkBelow(root, *parts, *targetParts);
    }

    std::optional<OutputFile> out;
    if (!test) {
        out.emplace();
        // The expected size comes from libarchive when it is set and positive, otherwise from the
        // scanned entry; any open or size failure skips the entry's data before returning the
        // error.
        int rc = destName ? out->openAt(*destName) : out->openBelow(root, *parts);
        // A file the disk has no room for is given up before it fills the disk.
        if (!rc && archive_entry_size_is_set(m_entry) && archive_entry_size(m_entry) > 0)
            rc = out->expectSize(static_cast<std::uint64_t>(archive_entry_size(m_entry)));
        else if (!rc && scanned)
            rc = out->expectSize(scanned->unpSize);
        if (rc) {
            skipData();
            return rc;
        }
    }
    // libarchive 3.6 checks the CRC of what it decompresses, but not of stored
    // data; checking every entry whose CRC is known costs little next to decoding.
    const bool checkCrc = scanned && scanned->crcPresent;
    uLong crc = ::crc32(0L, Z_NULL, 0);
    LocaleScope scope(m_utf8);
    std::int64_t position = 0;
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(m_reader, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN) {
            if (r == ARCHIVE_FATAL)
                m_needReopen = true;
            return keepBroken(out, dataFailure());
        }
        // A gap before the block's offset is filled by padTo, so sparse output keeps each block at
        // its offset.
        if (offset > position) {
            if (out) {
                if (const int rc = out->padTo(offset))
                    return rc;
            }
            position = offset;
        }
        if (size > 0) {
            if (checkCrc)
                crc = ::crc32(crc, static_cast<const Bytef*>(block), static_cast<uInt>(size));
            // The data reaches the callbacks before it is written; a refusal stops without
            // committing the partial file.
            if (!deliver(block, size))
                return ERAR_UNKNOWN;
            if (out) {
                if (const int rc = out->write(block, size))
                    return rc;
            }
            position += static_cast<std::int64_t>(size);
        }
    }
    // libarchive 3.6 does not notice a missing or out-of-order RAR 5 volume:
    // the data just ends early. The size in the header is the judge.
    std::int64_t expected = -1;
    if (archive_entry_size_is_set(m_entry))
        expected = archive_entry_size(m_entry);
    else if (scanned)
        expected = static_cast<std::int64_t>(scanned->unpSize);
    // Output shorter or longer than the expected size is treated as damage and marks the reader
    // for reopening from the first volume.
    if (expected >= 0 && position != expected) {
        m_needReopen = true;
        return keepBroken(out, dataFailure());
    }
    if (checkCrc && static_cast<std::uint32_t>(crc) != scanned->crc)
        return keepBroken(out, ERAR_BAD_DATA);
    if (!out)
        return ERAR_SUCCESS;
    return out->commit(attributesOfCurrent());
}

OutputAttributes RarArchive::attributesOfCurrent() const {
    OutputAttributes attributes;
    const auto perm = static_cast<unsigned>(archive_entry_perm(m_entry));
    // A permission of 0 is replaced by 0644 so the extracted file stays readable.
    attributes.mode = perm ? perm : 0644;
    attributes.hasMtime = archive_entry_mtime_is_set(m_entry);
    attributes.mtime = archive_entry_mtime(m_entry);
    attributes.mtimeNsec = archive_entry_mtime_nsec(m_entry);
    return attributes;
}

// The commit result is ignored: the caller always gets the original error code.
int RarArchive::keepBroken(std::optional<OutputFile>& out, int code) {
    // Only damaged data is kept, and only when the caller asked for it.
    if (m_keepBroken && code == ERAR_BAD_DATA && out)
        out->commit(attributesOfCurrent());
    return code;
}

}  // namespace qb::unrar

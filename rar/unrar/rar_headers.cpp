/*
 * Finds the RAR signature in a file, searching past a self-extracting stub, then walks that
 * volume's block headers in the RAR 4 or RAR 5 layout. It fills a ScannedVolume with the archive
 * flags, volume numbering, the first comment block and one ScannedEntry per file header. Each
 * header is read whole into memory and CRC-checked, then parsed through Cursor, whose sticky bad
 * flag lets a run of reads be tested once. A short read, a bad CRC or an overrun sets damaged and
 * ends the walk; encrypted headers, the end block or a clean end of file end it without damage.
 */
#include "rar/unrar/rar_headers.h"

#include "rar/unrar/unrar_api.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace qb::unrar {

namespace {

// The first six bytes are shared by both markers; findMarker tells the formats apart by the bytes
// after them.
constexpr unsigned char kRar4Marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1a, 0x07, 0x00};
constexpr unsigned char kRar5Marker[8] = {0x52, 0x61, 0x72, 0x21, 0x1a, 0x07, 0x01, 0x00};
constexpr std::int64_t kSfxSearch = 1 << 20;       // an SFX stub is smaller than this
constexpr std::uint64_t kMaxRar5Header = 2 << 20;  // the format's own limit
// Largest comment data read into memory; a larger CMT block is left unread.
constexpr std::size_t kMaxComment = 1 << 20;

// Builds the standard reflected CRC-32 table: entry i is the CRC of the single byte i, so
// crc32Update handles one byte per lookup.
std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

// Deleter for File, so the stream is closed on every return path of scanVolume.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// True only when all size bytes were read at offset; a short read at end of file counts as
// failure, which callers turn into a damaged or finished walk.
bool readAt(std::FILE* f, std::int64_t offset, void* buf, std::size_t size) {
    if (fseeko(f, offset, SEEK_SET) != 0)
        return false;
    return std::fread(buf, 1, size, f) == size;
}

// Bounds-checked little-endian reader over one header's bytes. Every read past
// the end sets `bad`, which the walk turns into "damaged".
struct Cursor {
    // p and size bound one header's bytes, and pos never passes size.
    const unsigned char* p;
    std::size_t size;
    std::size_t pos = 0;
    // Once set, bad stays set and every later read returns 0 or empty, so callers test it once
    // after a run of reads.
    bool bad = false;

    // Comparing n with size - pos rather than pos + n with size cannot wrap, because pos never
    // exceeds size.
    bool need(std::size_t n) {
        if (bad || n > size - pos) {
            bad = true;
            return false;
        }
        return true;
    }
    // Reads n bytes little-endian, n at most 8; e.g. bytes 0x34 0x12 with n 2 give 0x1234.
    std::uint64_t le(int n) {
        if (!need(static_cast<std::size_t>(n)))
            return 0;
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= static_cast<std::uint64_t>(p[pos + i]) << (8 * i);
        pos += n;
        return v;
    }
    // Variable-length integer: 7 bits per byte, low group first, high bit meaning more bytes
    // follow; 0x81 0x01 gives 1 + (1 << 7) = 129. Bits past 64 are dropped, and more than ten
    // bytes sets bad.
    std::uint64_t vint() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 70; shift += 7) {
            if (!need(1))
                return 0;
            const unsigned char b = p[pos++];
            if (shift < 64)
                v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80))
                return v;
        }
        bad = true;
        return 0;
    }
    // Copies n bytes as they are, embedded zero bytes included.
    std::string bytes(std::uint64_t n) {
        if (!need(n))
            return {};
        std::string s(reinterpret_cast<const char*>(p + pos), n);
        pos += n;
        return s;
    }
    void skip(std::uint64_t n) {
        if (need(n))
            pos += n;
    }
};

std::string slashes(std::string s) {
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

// Returns the marker's offset and sets format to 4 or 5, or returns -1 when no marker lies in the
// first kSfxSearch bytes or the file ends first.
std::int64_t findMarker(std::FILE* f, int& format) {
    // Most archives start with the marker; a self-extracting one has a stub first.
    constexpr std::size_t kChunk = 64 * 1024;
    std::unique_ptr<unsigned char[]> head(new unsigned char[kChunk + 8]);
    std::int64_t base = 0;
    std::size_t kept = 0;  // bytes carried over from the previous chunk
    while (base < kSfxSearch) {
        if (fseeko(f, base + static_cast<std::int64_t>(kept), SEEK_SET) != 0)
            return -1;
        // Each later pass reads kChunk bytes after the 8 carried ones, so a marker straddling two
        // chunks is still seen whole.
        const std::size_t got = kept + std::fread(head.get() + kept, 1, kChunk + 8 - kept, f);
        for (std::size_t i = 0; i + 7 <= got; ++i) {
            if (head[i] != 0x52 || std::memcmp(&head[i], kRar4Marker, 6) != 0)
                continue;
            // A RAR 5 marker also matches the first six RAR 4 bytes, so the longer match is tried
            // first.
            if (i + 8 <= got && std::memcmp(&head[i], kRar5Marker, 8) == 0) {
                format = 5;
                return base + static_cast<std::int64_t>(i);
            }
            if (head[i + 6] == 0x00) {
                format = 4;
                return base + static_cast<std::int64_t>(i);
            }
        }
        // A short read means end of file, so no later chunk exists.
        if (got < kChunk + 8)
            return -1;
        // The last 8 bytes become the start of the next buffer, which then begins at file offset
        // base + kChunk.
        std::memmove(head.get(), head.get() + kChunk, 8);
        kept = 8;
        base += kChunk;
    }
    return -1;
}

// RAR 4 walk: each block starts with a 7-byte base (CRC16, type, flags, header size), followed by
// addSize bytes of data that are skipped unless they hold the comment.
void scanRar4(std::FILE* f, std::int64_t pos, ScannedVolume& v) {
    // Indexed by flag bits 5 to 7; value 3 means 512 KB, and all three bits set marks a directory
    // instead.
    const std::uint32_t dictKB[8] = {64, 128, 256, 512, 1024, 2048, 4096, 0};
    // Skips the 7-byte marker.
    pos += 7;
    for (;;) {
        unsigned char base[7];
        if (!readAt(f, pos, base, 7))
            return;  // physical end: RAR 2 archives often have no end block
        const unsigned type = base[2];
        const unsigned flags = base[3] | (base[4] << 8);
        const unsigned headSize = base[5] | (base[6] << 8);
        // A size below 7 could not even hold the base it was read from.
        if (headSize < 7) {
            v.damaged = true;
            return;
        }
        std::vector<unsigned char> h(headSize);
        if (!readAt(f, pos, h.data(), headSize)) {
            v.damaged = true;
            return;
        }
        // The stored check is the low 16 bits of the CRC-32 over the header after its own two CRC
        // bytes.
        const std::uint16_t crc = static_cast<std::uint16_t>(crc32Update(0, h.data() + 2, headSize - 2) & 0xffff);
        const std::uint16_t stored = static_cast<std::uint16_t>(h[0] | (h[1] << 8));
        // Old RAR 2 comment and sub blocks carry a CRC of other data; check the rest.
        if (crc != stored && type != 0x75 && type != 0x77) {
            v.damaged = true;
            return;
        }
        Cursor c{h.data(), h.size()};
        // Fields begin after the 7-byte base.
        c.pos = 7;
        std::uint64_t addSize = 0;
        if (type == 0x73) {  // main header
            v.isVolume = flags & 0x0001;
            v.locked = flags & 0x0004;
            v.solid = flags & 0x0008;
            v.newNumbering = flags & 0x0010;
            v.isSigned = flags & 0x0020;
            v.recovery = flags & 0x0040;
            v.encryptedHeaders = flags & 0x0080;
            v.firstVolume = flags & 0x0100;
            // Later headers cannot be read, so the walk stops with only these flags known.
            if (v.encryptedHeaders)
                return;
        } else if (type == 0x74 || type == 0x7a) {  // file or service header
            const std::uint64_t packLow = c.le(4);
            const std::uint64_t unpLow = c.le(4);
            const unsigned host = static_cast<unsigned>(c.le(1));
            const std::uint32_t fileCrc = static_cast<std::uint32_t>(c.le(4));
            const std::uint32_t ftime = static_cast<std::uint32_t>(c.le(4));
            const unsigned unpVer = static_cast<unsigned>(c.le(1));
            const unsigned method = static_cast<unsigned>(c.le(1));
            const unsigned nameSize = static_cast<unsigned>(c.le(2));
            const std::uint32_t attr = static_cast<std::uint32_t>(c.le(4));
            std::uint64_t packHigh = 0, unpHigh = 0;
            // Large files add high 32-bit halves; e.g. packLow 0x10 with packHigh 1 gives
            // 0x100000010.
            if (flags & 0x0100) {
                packHigh = c.le(4);
                unpHigh = c.le(4);
            }
            std::string name = c.bytes(nameSize);
            if (c.bad) {
                v.damaged = true;
                return;
            }
            addSize = packLow | (packHigh << 32);
            if (type == 0x74) {
                ScannedEntry e;
                // Only the bytes before the first zero stay in name.
                if (const auto zero = name.find('\0'); zero != std::string::npos)
                    name.resize(zero);
                e.name = slashes(name);
                e.packSize = addSize;
                e.unpSize = unpLow | (unpHigh << 32);
                e.hostOs = host;
                e.crc = fileCrc;
                e.crcPresent = true;
                e.dosTime = ftime;
                e.unpVer = unpVer;
                e.method = method;
                e.attr = attr;
                e.splitBefore = flags & 0x01;
                e.splitAfter = flags & 0x02;
                e.encrypted = flags & 0x04;
                e.directory = (flags & 0xe0) == 0xe0;
                e.dictKB = e.directory ? 0 : dictKB[(flags >> 5) & 7];
                e.flags = (e.splitBefore ? RHDF_SPLITBEFORE : 0) | (e.splitAfter ? RHDF_SPLITAFTER : 0) |
                          (e.encrypted ? RHDF_ENCRYPTED : 0) | ((flags & 0x10) ? RHDF_SOLID : 0) |
                          (e.directory ? RHDF_DIRECTORY : 0);
                // A Unix host with a symbolic-link file type in attr marks the entry as a Unix
                // symlink.
                if (host == 3 && (attr & 0170000) == 0120000)
                    e.redirType = FSREDIR_UNIXSYMLINK;
                // The DOS time is read as local time and turned into FILETIME ticks.
                e.mtime = unixToFileTime(dosToUnixTime(ftime), 0);
                v.entries.push_back(std::move(e));
            } else if (name == "CMT" && !v.comment.present && addSize <= kMaxComment) {
                ScannedComment& cm = v.comment;
                cm.present = true;
                cm.format = 4;
                cm.method = method;
                cm.unpVer = unpVer;
                cm.crc = fileCrc;
                cm.unpSize = unpLow | (unpHigh << 32);
                cm.fileFlags = flags;
                cm.packed.resize(addSize);
                // A failed read leaves the comment marked absent but does not mark the volume
                // damaged.
                if (addSize && !readAt(f, pos + headSize, cm.packed.data(), addSize))
                    cm.present = false;
            }
        } else if (type == 0x7b) {  // end of archive
            v.notLastVolume = flags & 0x0001;
            if (flags & 0x0002)
                c.le(4);
            if (flags & 0x0008)
                v.volumeNumber = static_cast<long>(c.le(2));
            // Only a multi-volume archive can continue into another volume.
            if (!v.isVolume)
                v.notLastVolume = false;
            return;
        } else if (flags & 0x8000) {
            if (h.size() < 11) {
                v.damaged = true;
                return;
            }
            addSize = h[7] | (h[8] << 8) | (h[9] << 16) | (static_cast<std::uint64_t>(h[10]) << 24);
        }
        // The next block starts after this header and its data.
        pos += static_cast<std::int64_t>(headSize + addSize);
        // A volume without an end block continues when its last file does.
        if (v.isVolume && !v.entries.empty())
            v.notLastVolume = v.entries.back().splitAfter;
    }
}

// Walks a RAR 5 extra area, records of a vint size followed by that many bytes that begin with a
// vint type, and copies encryption, times, hash and link data into e. Each record gets its own
// Cursor r, so a bad record cannot read into the next one. A record whose size is 0 or overruns
// the area ends the walk.
void parseRar5Extra(Cursor c, ScannedEntry& e) {
    while (!c.bad && c.pos < c.size) {
        const std::uint64_t size = c.vint();
        if (c.bad || size == 0 || size > c.size - c.pos)
            return;
        Cursor r{c.p + c.pos, static_cast<std::size_t>(size)};
        c.pos += size;
        const std::uint64_t type = r.vint();
        if (type == 0x01) {
            e.encrypted = true;
        } else if (type == 0x03) {
            const std::uint64_t tf = r.vint();
            const bool unixTime = tf & 0x1;
            // Reads one time field when its flag is set: 4-byte Unix seconds turned into ticks
            // when bit 0 of tf is set, otherwise an 8-byte FILETIME.
            auto one = [&](bool present) -> std::uint64_t {
                if (!present)
                    return 0;
                return unixTime ? unixToFileTime(static_cast<std::int64_t>(r.le(4)), 0) : r.le(8);
            };
            const std::uint64_t m = one(tf & 0x2), cr = one(tf & 0x4), a = one(tf & 0x8);
            // A truncated time record is ignored whole; c has already moved past it.
            if (r.bad)
                continue;
            // A zero mtime here keeps the one from the file header.
            if (m)
                e.mtime = m;
            e.ctime = cr;
            e.atime = a;
        } else if (type == 0x02) {
            // Hash type 0 is followed by a 32-byte digest; other hash types are left unread.
            if (r.vint() == 0) {  // BLAKE2sp
                std::string digest = r.bytes(32);
                if (!r.bad)
                    e.hash = std::move(digest);
            }
        } else if (type == 0x05) {
            const std::uint64_t rt = r.vint();
            e.dirTarget = r.vint() & 0x1;
            const std::uint64_t len = r.vint();
            std::string target = r.bytes(len);
            // Only link types 1 to 5 are recorded; any other leaves the entry a plain file.
            if (!r.bad && rt >= 1 && rt <= 5) {
                e.redirType = static_cast<std::uint32_t>(rt);
                e.redirTarget = std::move(target);
            }
        }
    }
}

// RAR 5 walk: each block is a 4-byte CRC-32, a vint header size, that many header bytes, then
// optional data. The CRC covers the size vint as well as the header, so both are read into h
// before the check. An empty read at a block boundary ends cleanly; anything partial marks damage.
void scanRar5(std::FILE* f, std::int64_t pos, ScannedVolume& v) {
    pos += 8;
    for (;;) {
        // Holds 4 CRC bytes plus up to 10 bytes of size vint.
        unsigned char pre[14];
        std::size_t got = 0;
        if (fseeko(f, pos, SEEK_SET) != 0)
            return;
        got = std::fread(pre, 1, sizeof pre, f);
        if (got == 0)
            return;
        if (got < 5) {
            v.damaged = true;
            return;
        }
        Cursor sc{pre + 4, got - 4};
        const std::uint64_t headSize = sc.vint();
        // Bounding headSize keeps the allocation below at most kMaxRar5Header plus the vint
        // length.
        if (sc.bad || headSize == 0 || headSize > kMaxRar5Header) {
            v.damaged = true;
            return;
        }
        // Length of the size vint; e.g. a 200-byte header is stored as 0xC8 0x01, so sizeLen is 2.
        const std::size_t sizeLen = sc.pos;
        std::vector<unsigned char> h(sizeLen + headSize);
        if (!readAt(f, pos + 4, h.data(), h.size())) {
            v.damaged = true;
            return;
        }
        const std::uint32_t stored = pre[0] | (pre[1] << 8) | (pre[2] << 16) | (static_cast<std::uint32_t>(pre[3]) << 24);
        if (crc32Update(0, h.data(), h.size()) != stored) {
            v.damaged = true;
            return;
        }
        Cursor c{h.data() + sizeLen, static_cast<std::size_t>(headSize)};
        const std::uint64_t type = c.vint();
        const std::uint64_t flags = c.vint();
        // The extra area lies at the end of the header and the data after the header; each size is
        // present only when its flag bit is set.
        const std::uint64_t extraSize = (flags & 0x1) ? c.vint() : 0;
        const std::uint64_t dataSize = (flags & 0x2) ? c.vint() : 0;
        if (c.bad || extraSize > headSize) {
            v.damaged = true;
            return;
        }
        if (type == 1) {  // main archive header
            const std::uint64_t af = c.vint();
            v.isVolume = af & 0x1;
            v.solid = af & 0x4;
            v.recovery = af & 0x8;
            v.locked = af & 0x10;
            v.newNumbering = true;
            // The volume number is stored only when flag 0x2 is set; without it the volume counts
            // as number 0.
            v.volumeNumber = (af & 0x2) ? static_cast<long>(c.vint()) : 0;
            v.firstVolume = v.isVolume && v.volumeNumber == 0;
        } else if (type == 2 || type == 3) {  // file or service header
            const std::uint64_t ff = c.vint();
            const std::uint64_t unp = c.vint();
            const std::uint64_t attr = c.vint();
            const std::uint32_t mtime = (ff & 0x2) ? static_cast<std::uint32_t>(c.le(4)) : 0;
            const std::uint32_t crc = (ff & 0x4) ? static_cast<std::uint32_t>(c.le(4)) : 0;
            const std::uint64_t comp = c.vint();
            const std::uint64_t host = c.vint();
            const std::uint64_t nameLen = c.vint();
            std::string name = c.bytes(nameLen);
            if (c.bad) {
                v.damaged = true;
                return;
            }
            if (type == 2) {
                ScannedEntry e;
                e.name = slashes(name);
                e.packSize = dataSize;
                // Flag 0x8 means the unpacked size is unknown, reported as 0.
                e.unpSize = (ff & 0x8) ? 0 : unp;
                e.hostOs = host == 0 ? 2 : 3;  // Windows, Unix
                e.crc = crc;
                e.crcPresent = ff & 0x4;
                e.attr = static_cast<std::uint32_t>(attr);
                // The low six bits of the compression info pick the version (0 gives 50, anything
                // else 70); bits 7 to 9 give the method, with 0 giving 0x30.
                e.unpVer = (comp & 0x3f) == 0 ? 50 : 70;
                e.method = 0x30 + static_cast<std::uint32_t>((comp >> 7) & 7);
                e.directory = ff & 0x1;
                // Bits 10 to 13 scale a 128 KB base; value 2 gives 512 KB.
                e.dictKB = e.directory ? 0 : (128u << ((comp >> 10) & 0xf));
                e.splitBefore = flags & 0x08;
                e.splitAfter = flags & 0x10;
                if (ff & 0x2) {
                    e.mtime = unixToFileTime(mtime, 0);
                    e.dosTime = unixToDosTime(mtime);
                }
                if (extraSize)
                    parseRar5Extra(Cursor{c.p + headSize - extraSize, static_cast<std::size_t>(extraSize)}, e);
                // Without a header mtime, a FILETIME from the extra area supplies the DOS time:
                // ticks divided by 10^7 give seconds since 1601, and subtracting 11644473600 gives
                // Unix seconds.
                if (!(ff & 0x2) && e.mtime)
                    e.dosTime = unixToDosTime(static_cast<std::int64_t>(e.mtime / 10000000ull) - 11644473600ll);
                e.flags = (e.splitBefore ? RHDF_SPLITBEFORE : 0) | (e.splitAfter ? RHDF_SPLITAFTER : 0) |
                          (e.encrypted ? RHDF_ENCRYPTED : 0) | ((comp & 0x40) ? RHDF_SOLID : 0) |
                          (e.directory ? RHDF_DIRECTORY : 0);
                v.entries.push_back(std::move(e));
            } else if (name == "CMT" && !v.comment.present && dataSize <= kMaxComment) {
                ScannedComment& cm = v.comment;
                // Parsed only to learn whether the comment data is encrypted; an encrypted comment
                // is not kept.
                ScannedEntry probe;
                if (extraSize)
                    parseRar5Extra(Cursor{c.p + headSize - extraSize, static_cast<std::size_t>(extraSize)}, probe);
                cm.present = !probe.encrypted;
                cm.format = 5;
                cm.method = static_cast<std::uint32_t>(comp);
                cm.crc = crc;
                cm.unpSize = unp;
                cm.packed.resize(dataSize);
                // The data begins after the CRC, the size vint and the header.
                if (dataSize && !readAt(f, pos + 4 + static_cast<std::int64_t>(h.size()), cm.packed.data(), dataSize))
                    cm.present = false;
            }
        } else if (type == 4) {  // archive encryption header: everything after it is encrypted
            v.encryptedHeaders = true;
            return;
        } else if (type == 5) {  // end of archive
            // Flag 0x1 of the end block means more volumes follow.
            v.notLastVolume = v.isVolume && (c.vint() & 0x1);
            return;
        }
        pos += 4 + static_cast<std::int64_t>(h.size()) + static_cast<std::int64_t>(dataSize);
    }
}

}  // namespace

// Standard CRC-32 with inversion on entry and exit, so calls chain: crc32Update(crc32Update(0, a),
// b) equals the CRC of a followed by b. Start from 0.
std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t size) {
    static const std::array<std::uint32_t, 256> table = makeCrcTable();
    const auto* p = static_cast<const unsigned char*>(data);
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t unixToDosTime(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // DOS dates hold year - 1980 in 7 bits, so only 1980 to 2107 fit; other years give 0.
    if (!localtime_r(&t, &tm) || tm.tm_year < 80 || tm.tm_year > 207)
        return 0;
    // Packs year, month, day, hour, minute and seconds / 2; 2000-01-01 00:00:00 gives 20 << 25 | 1
    // << 21 | 1 << 16.
    return static_cast<std::uint32_t>(((tm.tm_year - 80) << 25) | ((tm.tm_mon + 1) << 21) | (tm.tm_mday << 16) |
                                      (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

std::int64_t dosToUnixTime(std::uint32_t dos) {
    std::tm tm{};
    tm.tm_year = static_cast<int>((dos >> 25) & 0x7f) + 80;
    tm.tm_mon = static_cast<int>((dos >> 21) & 0xf) - 1;
    tm.tm_mday = static_cast<int>((dos >> 16) & 0x1f);
    tm.tm_hour = static_cast<int>((dos >> 11) & 0x1f);
    tm.tm_min = static_cast<int>((dos >> 5) & 0x3f);
    tm.tm_sec = static_cast<int>((dos & 0x1f) * 2);
    // Lets mktime decide daylight saving for that local date, matching the local-time reading in
    // unixToDosTime.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

std::uint64_t unixToFileTime(std::int64_t seconds, std::uint32_t nanoseconds) {
    // FILETIME counts 100 ns ticks from 1601, and 11644473600 is the seconds from then to 1970, so
    // Unix time 0 gives 116444736000000000. Times before 1601 become 0.
    const std::int64_t ticks = (seconds + 11644473600ll) * 10000000ll + nanoseconds / 100;
    return ticks > 0 ? static_cast<std::uint64_t>(ticks) : 0;
}

bool scanVolume(const std::string& path, ScannedVolume& out) {
    // Cleared first so no data from an earlier scan survives any outcome.
    out = ScannedVolume{};
    File f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return false;
    int format = 0;
    const std::int64_t marker = findMarker(f.get(), format);
    // Not a RAR file: success with format 0.
    if (marker < 0)
        return true;
    out.format = format;
    out.markerOffset = marker;
    if (format == 4)
        scanRar4(f.get(), marker, out);
    else
        scanRar5(f.get(), marker, out);
    return true;
}

}  // namespace qb::unrar

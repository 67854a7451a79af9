#pragma once
// Writes small RAR 5 archives with stored entries: plain, damaged (wrong CRC)
// or marked as encrypted (an encryption record in the extra area, the data
// being 16-byte blocks that libarchive cannot read).

#include "rar/rar4_writer.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace qb::test::rar5 {

struct Entry {
    std::string name;
    std::string data;
    bool encrypted = false;
    bool damaged = false;
};

inline std::string vint(std::uint64_t v) {
    std::string out;
    do {
        unsigned char b = v & 0x7f;
        v >>= 7;
        if (v)
            b |= 0x80;
        out += static_cast<char>(b);
    } while (v);
    return out;
}

// CRC32, size, then the header data (type onwards).
inline std::string header(const std::string& body) {
    const std::string sized = vint(body.size()) + body;
    std::string out;
    rar4::le(out, rar4::crc32(sized), 4);
    return out + sized;
}

// `comment`: the archive comment, stored in a "CMT" service header when not empty.
inline std::string archive(const std::vector<Entry>& entries, const std::string& comment = {}) {
    std::string out("Rar!\x1a\x07\x01\x00", 8);
    out += header(vint(1) + vint(0) + vint(0));  // main header, no flags
    if (!comment.empty()) {
        std::string crc;
        rar4::le(crc, rar4::crc32(comment), 4);
        out += header(vint(3) + vint(0x0002) + vint(comment.size()) + vint(0x0004) + vint(comment.size()) + vint(0) + crc +
                      vint(0) + vint(1) + vint(3) + "CMT") +
               comment;
    }
    for (const Entry& e : entries) {
        std::string extra;
        std::string data = e.data;
        if (e.encrypted) {
            std::string record = vint(0x01) + vint(0) + vint(0) + std::string(1, '\x0f') + std::string(16, 's') + std::string(16, 'i');
            extra = vint(record.size()) + record;
            data.resize((data.size() + 15) / 16 * 16, '\x5a');
        }
        std::string body = vint(2) + vint(0x0002 | (extra.empty() ? 0 : 0x0001));
        if (!extra.empty())
            body += vint(extra.size());
        body += vint(data.size());
        body += vint(0x0004);  // CRC present
        body += vint(e.data.size());
        body += vint(0644);
        std::string crc;
        rar4::le(crc, rar4::crc32(e.data) ^ (e.damaged ? 0x01020304u : 0u), 4);
        body += crc;
        body += vint(0);  // stored, version 0
        body += vint(1);  // Unix
        body += vint(e.name.size()) + e.name;
        body += extra;
        out += header(body) + data;
    }
    out += header(vint(5) + vint(0) + vint(0));
    return out;
}

// An archive whose headers are encrypted: the archive encryption header comes
// first, and everything after it cannot be read without the password.
inline std::string headerEncryptedArchive() {
    std::string out("Rar!\x1a\x07\x01\x00", 8);
    // version 0 (AES-256), password check present, 2^15 rounds, salt, check value
    out += header(vint(4) + vint(0) + vint(0) + vint(0x0001) + std::string(1, '\x0f') + std::string(16, 's') + std::string(12, 'c'));
    return out + std::string(16, 'i') + std::string(48, '\x5a');
}

inline void write(const std::string& path, const std::vector<Entry>& entries, const std::string& comment = {}) {
    std::ofstream(path, std::ios::binary) << archive(entries, comment);
}

}  // namespace qb::test::rar5

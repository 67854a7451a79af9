#pragma once
// Writes small RAR 4 archives with stored entries, for cases no fixture holds:
// hostile names, symbolic links, damaged data in the middle of an archive,
// entries marked as encrypted (the data padded to 16-byte blocks nobody can
// read), an archive whose headers are encrypted.
// Header-only so the library, reader and window tests can all use it.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace qb::test::rar4 {

struct Entry {
    std::string name;
    std::string data;          // a link's target for symlinks
    enum Kind { File, Folder, Symlink } kind = File;
    bool damaged = false;      // the stored CRC does not match the data
    bool unicode = false;      // the name is UTF-8, flagged as a Unicode name
    bool encrypted = false;    // flagged as encrypted, with a salt
};

inline std::uint32_t crc32(const std::string& s) {
    std::uint32_t c = 0xffffffffu;
    for (const unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

inline void le(std::string& s, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xff);
}

// One block: the CRC-16 (low half of the CRC-32) of everything after it.
inline std::string block(const std::string& body) {
    std::string out;
    le(out, crc32(body) & 0xffff, 2);
    return out + body;
}

inline std::string archive(const std::vector<Entry>& entries) {
    std::string out("Rar!\x1a\x07\x00", 7);
    std::string main;
    main += '\x73';
    le(main, 0, 2);
    le(main, 13, 2);
    le(main, 0, 6);
    out += block(main);
    for (const Entry& e : entries) {
        std::string packed = e.data;
        if (e.encrypted)
            packed.resize((packed.size() + 15) / 16 * 16, '\x5a');
        std::string h;
        h += '\x74';
        le(h, 0x8000 | (e.kind == Entry::Folder ? 0xe0 : 0) | (e.unicode ? 0x200 : 0) | (e.encrypted ? 0x404 : 0), 2);
        le(h, 32 + e.name.size() + (e.encrypted ? 8 : 0), 2);
        le(h, packed.size(), 4);
        le(h, e.data.size(), 4);
        h += '\x03';  // Unix
        le(h, crc32(e.data) ^ (e.damaged ? 0x5a5a5a5au : 0u), 4);
        le(h, (41u << 25) | (3u << 21) | (4u << 16) | (5u << 11) | (6u << 5) | 4u, 4);  // 2021-03-04 05:06:08
        h += e.encrypted ? '\x1d' : '\x14';  // version 2.9 (AES) or 2.0
        h += '\x30';  // stored
        le(h, e.name.size(), 2);
        le(h, e.kind == Entry::Folder ? 040755 : e.kind == Entry::Symlink ? 0120777 : 0100644, 4);
        h += e.name;
        if (e.encrypted)
            h += std::string(8, 's');  // salt
        out += block(h) + packed;
    }
    std::string end;
    end += '\x7b';
    le(end, 0x4000, 2);
    le(end, 7, 2);
    out += block(end);
    return out;
}

// An archive whose headers are encrypted: the main header says so, and what
// follows it cannot be read without the password.
inline std::string headerEncryptedArchive() {
    std::string out("Rar!\x1a\x07\x00", 7);
    std::string main;
    main += '\x73';
    le(main, 0x0080, 2);
    le(main, 13, 2);
    le(main, 0, 6);
    return out + block(main) + std::string(8, 's') + std::string(48, '\x5a');
}

// The volumes of a set holding one stored file, `parts` being its data in each
// volume (new numbering: name.part1.rar ...; old: name.rar, name.r00 ...).
inline std::vector<std::string> volumeSet(const std::string& name, const std::vector<std::string>& parts, bool newNumbering) {
    std::string whole;
    for (const std::string& p : parts)
        whole += p;
    std::vector<std::string> out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        std::string v("Rar!\x1a\x07\x00", 7);
        std::string main;
        main += '\x73';
        le(main, 0x0001 | (newNumbering ? 0x0010 : 0) | (i == 0 ? 0x0100 : 0), 2);
        le(main, 13, 2);
        le(main, 0, 6);
        v += block(main);
        std::string h;
        h += '\x74';
        le(h, 0x8000 | (i > 0 ? 0x01 : 0) | (last ? 0 : 0x02), 2);
        le(h, 32 + name.size(), 2);
        le(h, parts[i].size(), 4);
        le(h, whole.size(), 4);
        h += '\x03';
        le(h, crc32(last ? whole : parts[i]), 4);  // the last part holds the whole file's CRC
        le(h, (41u << 25) | (3u << 21) | (4u << 16), 4);
        h += '\x14';
        h += '\x30';
        le(h, name.size(), 2);
        le(h, 0100644, 4);
        h += name;
        v += block(h) + parts[i];
        std::string end;
        end += '\x7b';
        le(end, 0x4000 | (last ? 0 : 0x0001) | 0x0008, 2);
        le(end, 9, 2);
        le(end, i, 2);
        v += block(end);
        out.push_back(v);
    }
    return out;
}

inline void write(const std::string& path, const std::vector<Entry>& entries) {
    std::ofstream(path, std::ios::binary) << archive(entries);
}

}  // namespace qb::test::rar4

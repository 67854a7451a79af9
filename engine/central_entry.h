#pragma once
// CentralEntry: one central-directory record as the reader found it, with its
// Zip64 values applied and its name and comment decoded. Presentation (times,
// attributes, ratio) is derived from it by describeEntry() in entry_info.h.

#include "extra_fields.h"

#include <cstdint>
#include <string>

namespace qb::engine {

struct CentralEntry {
    std::uint64_t index = 0;                // position in the central directory, from 0
    std::uint16_t versionMadeBy = 0;        // high byte: host system
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;               // as stored (99 for WinZip AES)
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint16_t internalAttributes = 0;
    std::uint32_t crc = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t diskStart = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t localHeaderOffset = 0;    // as stored
    std::uint64_t localHeaderPosition = 0;  // where the local header is in the source (offset + shift)
    std::string rawName;                    // the stored bytes
    std::string rawExtra;
    std::string rawComment;
    std::string name;                       // UTF-8
    std::string comment;                    // UTF-8
    ExtraFields extra;                      // views in it point into rawExtra
};

}  // namespace qb::engine

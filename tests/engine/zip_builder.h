#pragma once
// ZipBuilder: writes small ZIP archives byte by byte, so tests can make the
// cases peer tools never produce (CP437 names, stale Unicode Path fields,
// unadjusted self-extractor offsets, Zip64 records on a tiny archive, broken
// fields). Entries are stored (or carry the bytes they are given as-is).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace qb::engine::test {

std::string le16(std::uint16_t v);
std::string le32(std::uint32_t v);
std::string le64(std::uint64_t v);
std::uint32_t crcOf(std::string_view bytes);

// Extra fields.
std::string extraField(std::uint16_t id, std::string_view data);
std::string unicodePathExtra(std::string_view headerName, std::string_view utf8Name);
std::string extendedTimestampExtra(std::uint8_t flags, const std::vector<std::int32_t>& times);
std::string ntfsTimesExtra(std::uint64_t modified, std::uint64_t accessed, std::uint64_t created);
std::string aesExtra(std::uint8_t strength, std::uint16_t method);

struct TestEntry {
    std::string name;                         // header bytes
    std::string data;                         // bytes stored after the local header
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint16_t versionMadeBy = (3 << 8) | 30;  // Unix, 3.0
    std::uint32_t externalAttributes = 0100644u << 16;
    std::uint16_t dosDate = (44 << 9) | (3 << 5) | 14;  // 2024-03-14
    std::uint16_t dosTime = (15 << 11) | (9 << 5) | 13;  // 15:09:26
    std::string centralExtra;
    std::string comment;
    std::optional<std::uint32_t> crc;         // default: CRC of data
    std::optional<std::uint64_t> size;        // default: data.size()
    bool zip64 = false;                       // sizes and offset in a Zip64 extra field
    // The local header, when it is not a copy of the central one: its extra
    // block, and sizes deferred to a data descriptor (CRC 0, both size fields
    // set to the value given, usually 0 or 0xffffffff).
    std::string localExtra;
    std::optional<std::uint32_t> deferredSizes;
    std::string afterData;                    // bytes between the data and the next record (a descriptor)
};

// A stored entry with these name and bytes, everything else as above.
inline TestEntry storedEntry(std::string name, std::string data) {
    TestEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    return e;
}

struct ArchiveOptions {
    std::string prefix;            // bytes before the first entry (a self-extractor stub)
    bool adjustOffsets = false;    // offsets count the prefix (as zip -A does)
    std::string comment;
    std::string trailing;          // junk after the end record
    bool zip64End = false;         // write Zip64 end records, saturating the classic one
};

std::string buildZip(const std::vector<TestEntry>& entries, const ArchiveOptions& options = {});

// Offsets of the records in the last archive layout buildZip() would produce,
// for tests that break a field on purpose.
struct BuiltLayout {
    std::vector<std::uint64_t> localHeaderOffsets;  // from the start of the file
    std::uint64_t centralDirOffset = 0;
    std::uint64_t endRecordOffset = 0;
};
BuiltLayout layoutOf(const std::vector<TestEntry>& entries, const ArchiveOptions& options = {});

}  // namespace qb::engine::test

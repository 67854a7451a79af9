#pragma once
// Opening an archive that may be split into parts.
//
// Two kinds of split archives are read transparently:
// - disk sets written by zip -s: name.z01, name.z02, ..., name.zip. The last
//   part (the one opened) says in its end record how many parts there are;
//   each part is a disk whose offsets count from its own start.
// - byte splits: name.zip.001, name.zip.002, ... cut from one ordinary archive;
//   they read as one file.
//
// When a part is missing, askForPart(number) is called with the part's
// 1-based number (0 for the last part of a disk set); it returns true to look
// again (the user inserted the disk or restored the file), false to give up,
// which ends the open with MissingSplitPart.

#include "byte_source.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qb::engine {

using AskForPart = std::function<bool(int partNumber)>;

// Opens path as a plain archive or as the set it belongs to. Success;
// ArchiveNotFound; ArchiveUnreadable; MissingSplitPart; Aborted (askForPart
// may report an abort by returning false after the caller set its flag).
ResultCode openArchiveSource(const std::string& path, const AskForPart& askForPart, std::unique_ptr<ByteSource>& out,
                             std::string& detail);

// Several files presented as one byte range. With disks == true each file is
// a disk of a split set (partCount() is the number of files); otherwise the
// files are the pieces of one archive and the whole reads as a single disk.
class MultiPartByteSource final : public ByteSource {
public:
    struct Part {
        int fd = -1;
        std::uint64_t size = 0;
        std::uint64_t start = 0;
    };
    MultiPartByteSource(std::vector<Part> parts, bool disks);
    ~MultiPartByteSource() override;
    MultiPartByteSource(const MultiPartByteSource&) = delete;
    MultiPartByteSource& operator=(const MultiPartByteSource&) = delete;

    std::uint64_t size() const override { return m_size; }
    ReadResult readAt(std::uint64_t offset, void* buffer, std::size_t length) override;
    std::uint32_t partCount() const override { return m_disks ? static_cast<std::uint32_t>(m_parts.size()) : 1; }
    std::uint64_t partStart(std::uint32_t disk) const override {
        return m_disks && disk < m_parts.size() ? m_parts[disk].start : 0;
    }

private:
    std::vector<Part> m_parts;
    bool m_disks;
    std::uint64_t m_size = 0;
};

}  // namespace qb::engine

#pragma once
// Copying an entry from one archive to another as it is: local header,
// compressed (and possibly encrypted) data, data descriptor. Nothing is
// decompressed or recompressed. Used for the entries an update leaves alone,
// for repaired copies and for self-extractors.

#include "byte_source.h"
#include "central_entry.h"
#include "result_codes.h"
#include "zip_writer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qb::engine {

// Bytes the entry occupies from its local header on (header, data, descriptor).
// Success, or DamagedArchive (no local header there, or the entry runs past the
// end of the source; detail says which), or the source's read error.
ResultCode measureEntry(ByteSource& source, const CentralEntry& entry, std::uint64_t& length, std::string& detail);

// A data descriptor: the CRC and sizes that follow an entry's data when its
// local header could not hold them (flag bit 3). Its layout is not marked in
// the archive: a signature may lead (4 bytes), then the CRC, then the two
// sizes in 4 bytes each, or in 8 each for a Zip64 entry.
struct DataDescriptor {
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t length = 0;  // bytes on disk
};

// Bytes of the data descriptor that follows the entry's data at dataEnd; 0 when
// neither header announces one. localFlags: the local header's flags.
//
// The layout is the one whose CRC and sizes are the entry's. When several fit
// (an empty entry fits both widths), the one followed by the next record (or
// the end of the file) wins, then the width the entry's Zip64 fields call for
// (sizes of 4 GiB and more, a Zip64 field in either header). When none fits,
// the descriptor is taken to be there as announced in that width (with a
// signature if one is there); announced only by the central header, it is taken
// to be absent.
std::uint64_t dataDescriptorLength(ByteSource& source, const CentralEntry& entry, std::uint16_t localFlags,
                                   std::uint64_t dataEnd);

// Reads a data descriptor with its signature at `at` whose compressed size is
// compressedSize (when scanning for the end of an entry whose local header at
// entry.localHeaderPosition deferred its sizes). The width is chosen as by
// dataDescriptorLength. False when no layout gives that compressed size.
bool readDataDescriptor(ByteSource& source, const CentralEntry& entry, std::uint64_t at, std::uint64_t compressedSize,
                        DataDescriptor& out);

// Called between pieces of a long copy (every MiB): raise progress there; false stops the copy with Aborted.
using CopyTick = std::function<bool()>;

// Copies the entry to out at out.offset() and fills record with its central
// record at that offset. Result as measureEntry, out's WriteError, or Aborted.
ResultCode copyEntryRaw(ByteSource& source, const CentralEntry& entry, OutputFile& out, EntryRecord& record,
                        std::string& detail, const CopyTick& tick = {});

}  // namespace qb::engine

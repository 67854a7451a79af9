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

// Called between pieces of a long copy (every MiB): raise progress there; false stops the copy with Aborted.
using CopyTick = std::function<bool()>;

// Copies the entry to out at out.offset() and fills record with its central
// record at that offset. Result as measureEntry, out's WriteError, or Aborted.
ResultCode copyEntryRaw(ByteSource& source, const CentralEntry& entry, OutputFile& out, EntryRecord& record,
                        std::string& detail, const CopyTick& tick = {});

}  // namespace qb::engine

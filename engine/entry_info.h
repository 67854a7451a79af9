#pragma once
// From a central-directory record to what handlers see (EntryInfo): times,
// attributes, Unix mode, type, encryption, ratio. The rules are written down
// in docs/engine.md.

#include "central_entry.h"
#include "engine_events.h"

#include <cstdint>

namespace qb::engine {

// Fills every EntryInfo field from entry; bExcluded and xReason are cleared.
void describeEntry(const CentralEntry& entry, EntryInfo& out);

// Percent of size saved by packing it into packed bytes, rounded, 0..100; 0 when size is 0.
int compressionRatio(std::int64_t size, std::int64_t packed);

// Human name of a ZIP method number, from the codec table: "Stored",
// "Deflate", ..., else "Method N".
// buffer must hold at least 16 bytes; returns a pointer to the text.
const char* methodName(int method, char* buffer);

}  // namespace qb::engine

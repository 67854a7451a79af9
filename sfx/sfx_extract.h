#pragma once
// The stub's own extraction, used when the engine it was built with has no
// ExtractFiles. Same protections: no entry is written outside the
// destination (names with "..", absolute names and names that would pass
// through a symbolic link are refused), links pointing outside are refused,
// set-uid and set-gid bits are dropped, and a file whose CRC or
// authentication code fails is removed.

#include "engine/byte_source.h"
#include "engine/central_entry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qb::sfx {

struct ExtractOutcome {
    std::uint64_t extracted = 0;
    std::uint64_t failed = 0;
    bool wrongPassword = false;   // an encrypted entry did not accept the password
    std::string firstProblem;
};

// Extracts every entry into destination (created if missing).
ExtractOutcome extractAll(engine::ByteSource& source, const std::vector<engine::CentralEntry>& entries,
                          const std::string& destination, const std::string& password);

}  // namespace qb::sfx

#pragma once
// What the self-extractor carries behind its own program: the configuration
// block and the archive. WriteArchiveAs writes both after a copy of the stub.

#include "engine/sfx_config.h"

#include <string>

namespace qb::sfx {

// Reads the archive's central directory in the file at path and the
// configuration block just in front of the archive's first entry. False when
// the file carries no readable archive or no valid block; config may then hold
// what was read of the block before it turned out bad.
bool readPayload(const std::string& path, engine::SfxConfig& config);

}  // namespace qb::sfx

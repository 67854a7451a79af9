#pragma once
// The two routines that copy the Configure dialog's controls into the main
// engine right before an operation: zipstat for operations that write or test
// archives, unzipstat for extraction. Both also reset the per-operation
// properties, so the calling command sets its own files, password and folder after.

namespace qb::engine {
class ZipEngine;
}

namespace qb {

class ConfigureDialog;

void zipstat(engine::ZipEngine& engine, const ConfigureDialog& settings);
void unzipstat(engine::ZipEngine& engine, const ConfigureDialog& settings);

// Compression slider position (0 Max, 1 Normal, 2 UltraFast, 3 Store) to level 9, 6, 1, 0.
int compressionLevelFor(int sliderPosition);

}  // namespace qb

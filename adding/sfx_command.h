#pragma once
// Make EXE File: the open archive becomes a self-extracting program through
// the SFX Extractor dialog and the engine's WriteArchiveAs with the stub
// `sfx.bin` from the program's own folder.

namespace qb {

class WindowContext;

// Refuses while an engine runs or no archive is open; otherwise shows the
// SFX Extractor dialog, whose OK hands its fields to the engine and writes
// the program.
void makeSelfExtractor(WindowContext& window);

}  // namespace qb

#pragma once
// Extract RAR Archive (File menu): picks a RAR archive and a folder and runs
// the window's RAR reader RAR1, whose notifications fill the status bar and
// report failures in message boxes.

class QString;

namespace qb {

class WindowContext;

namespace rar {
class RarReader;
}

// ExtractRARArchive1Click: busy guard, library check, archive prompt, then the run.
void extractRarArchive(WindowContext& window);

// The RAR extraction run, from the destination prompt on; also used when a
// single RAR archive is dropped onto the window.
void runRarExtraction(WindowContext& window, const QString& archivePath);

// True when the file starts with a RAR 4 or RAR 5 signature.
bool isRarArchive(const QString& path);

// The window's RAR reader, created with its handlers at first use and kept for
// the window's life. The library is looked for in the executable's folder first.
rar::RarReader& rarReaderOf(WindowContext& window);

}  // namespace qb

#pragma once
// New, Add and Create new archive from browser: files picked in the Add files
// dialog or selected in the browser are compressed into the open archive or
// into a new one, and the archive list shows the result.

#include "platform/platform_services.h"

#include <QString>

#include <optional>

namespace qb {

class WindowContext;

// New: busy guard, the settings applied, the browser shown and the archive
// closed; then Add, which takes its create path.
void newArchive(WindowContext& window);

// Add: busy guard; with an archive open, the settings applied and the picked
// files added to it; without one, the picked files go into a new archive named
// in the Save dialog. Either way the engine's password is cleared afterwards,
// so a password given in the dialog serves one operation only.
void addFiles(WindowContext& window);

// Create new archive from browser: the selected rows of the browser list
// (folders expanded) go into a new archive named in the Save dialog.
void createArchiveFromBrowser(WindowContext& window);

// The Save dialog of the create paths: "Create archive", proposing
// "NewArchive.ZIP", one filter "Standard ZIP Archive"; a name without an
// extension gets ".ZIP". The chosen name made absolute; nothing when cancelled.
std::optional<QString> askNewArchiveName(WindowContext& window, ReplacePrompt prompt);

}  // namespace qb

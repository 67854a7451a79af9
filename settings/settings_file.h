#pragma once
// zipcfg.dat: thirteen text lines, each ending with CR LF.
//   1-7   "1"/"0": Zip opened files, Usetempfile, StorePath, Store NT Attributes,
//         Store Unicode Attributes, File Time Stamp, Extra File Stamp
//   8     the compression slider position, 0..3
//   9-12  "1"/"0": the four skip boxes row by row (Skip if Existing, Skip if Older
//         Date, Skip if not existing, Skip if Older Version)
//   13    the temporary folder, as typed
// A box is checked only when its line is exactly "1". A Ctrl+Z ends the file;
// missing lines read as empty.

#include <QString>
#include <QStringList>

#include <optional>

namespace qb {

class PlatformServices;

inline constexpr int kSettingsLines = 13;

// Where the settings file lives: next to the executable when that folder is
// writable or the file is already there, else in the user's configuration
// folder; always there for an installed copy (marked by the file
// "settings-in-user-folder" beside the executable).
QString settingsFilePath(PlatformServices& platform);

// The file's thirteen lines (missing ones empty); nothing when there is no file.
// A file that cannot be read reads as thirteen empty lines.
std::optional<QStringList> readSettingsLines(const QString& path);

// Writes the lines through a new file renamed over the old one. On failure the
// old file stays and `error` says why.
bool writeSettingsLines(const QString& path, const QStringList& lines, QString* error);

}  // namespace qb

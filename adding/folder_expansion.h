#pragma once
// Folder expansion: selected or dropped folders become the full path of every
// file under them, found by the preview engine (XceedZip2) exactly as a
// compression would walk them, and appended to the scratch list one a line.
// Shared by the Add files dialog, Create new archive from browser and the drop.

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace qb {

class WindowContext;

// The preview engine's PreviewingFile handler: each file a compression would
// take goes into the scratch list as its full path.
void collectPreviewedFile(WindowContext& window, const std::string& sourceFilename);

// `name` in `folder` with one separator; an absolute name stands for itself.
QString pathInFolder(const QString& folder, const QString& name);

struct ExpansionOptions {
    QString mask = QStringLiteral("*");  // a folder is previewed as its path + "/" + mask
    bool withSubfolders = false;         // set the preview engine's ProcessSubfolders for each folder
    std::function<void()> beforeFolder;  // status texts shown before each folder is walked
};

// Empties the scratch list, then appends the full path of each name in `names`
// (relative to `folder`, or absolute), in order: a folder through the preview
// engine, anything else as it is; ".." is never taken. Returns false when the
// person aborted an expansion: the scratch list is then empty again.
bool collectSelection(WindowContext& window, const QString& folder, const QStringList& names,
                      const ExpansionOptions& options);

}  // namespace qb

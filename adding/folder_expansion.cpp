/*
 * Turns selected or dropped names into full file paths in Memo1. Plain files are appended
 * directly. Folders are walked by the preview engine XceedZip2, whose PreviewingFile handler
 * collectPreviewedFile appends each file it finds.
 */
#include "adding/folder_expansion.h"

#include "app/window_context.h"
#include "platform/paths.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace qb {

void collectPreviewedFile(WindowContext& window, const std::string& sourceFilename) {
    window.Memo1.add(QString::fromStdString(sourceFilename));
}

QString pathInFolder(const QString& folder, const QString& name) {
    // Only a leading '/' counts as absolute: with folder "/home/a", "b" is joined onto the folder,
    // while "/etc/x" stays as it is.
    if (name.startsWith(u'/') || folder.isEmpty())
        return name;
    return joinPath(folder, name);
}

bool collectSelection(WindowContext& window, const QString& folder, const QStringList& names,
                      const ExpansionOptions& options) {
    window.Memo1.clear();
    engine::ZipEngine& preview = window.XceedZip2;
    for (const QString& name : names) {
        if (name == u".."_s)
            continue;
        const QString path = pathInFolder(folder, name);
        // Anything that is not a directory, including a path that does not exist, is appended
        // without checks.
        if (!QFileInfo(path).isDir()) {
            window.Memo1.add(path);
            continue;
        }
        preview.FilesToProcess = joinPath(path, options.mask).toStdString();
        // Only ever switched on; with withSubfolders false the engine keeps its earlier setting.
        if (options.withSubfolders)
            preview.ProcessSubfolders = true;
        if (options.beforeFolder)
            options.beforeFolder();
        // Any other result keeps what was found before the walk stopped.
        const int result = window.runPreviewEngine([&preview] { return preview.PreviewFiles(false); });
        if (result == static_cast<int>(engine::ResultCode::Aborted)) {
            window.Memo1.clear();
            return false;
        }
    }
    return true;
}

}  // namespace qb

#pragma once
// Path joining on this platform: one '/' between the parts, never two.

#include <QString>

namespace qb {

// `folder` with exactly one trailing separator ("/" stays "/").
inline QString folderWithSeparator(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

// `folder` and `name` joined with exactly one separator.
inline QString joinPath(const QString& folder, const QString& name) {
    QString tail = name;
    while (tail.startsWith(u'/'))
        tail.remove(0, 1);
    return folderWithSeparator(folder) + tail;
}

}  // namespace qb

#pragma once
// Files dropped onto the main window: a single ZIP archive is opened, a single
// RAR archive is extracted, anything else is compressed into the open archive
// or into a new one.

#include <QStringList>

namespace qb {

class WindowContext;

// `paths` are the dropped local files and folders, full paths, in drop order.
void dropFiles(WindowContext& window, const QStringList& paths);

// The extension of a dropped item: the text after the last full stop of its own
// file name, upper-cased; empty when the name has none.
QString droppedExtension(const QString& path);

}  // namespace qb

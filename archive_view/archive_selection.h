#pragma once
// The selected rows of the archive list as the commands hand them to the engine.

#include <QStringList>

namespace qb {

class WindowContext;

// The text of `column` of every selected row, in the list's current order: for the Name and
// Path columns the entry's real name, never the escaped one the list shows.
QStringList selectedArchiveTexts(WindowContext& window, int column);

// Puts those texts into the scratch list (after what it holds) and returns them.
void addSelectedToScratch(WindowContext& window, int column);

}  // namespace qb

#pragma once
// The selected rows of the archive list as the commands hand them to the engine.

#include <QStringList>

namespace qb {

class WindowContext;

// The text of `column` of every selected row, in the list's current order.
QStringList selectedArchiveTexts(WindowContext& window, int column);

// Puts those texts into the scratch list (after what it holds) and returns them.
void addSelectedToScratch(WindowContext& window, int column);

}  // namespace qb

#pragma once
// Delete: removes the selected entries after the "Delete files" confirmation.

namespace qb {

class WindowContext;

void deleteEntries(WindowContext& window);

}  // namespace qb

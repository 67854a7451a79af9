#pragma once
// View and Execute: one entry extracted to this run's private folder inside the
// temporary-folder setting (WindowContext::privateTempFolder), then shown in
// the text editor or handed to the desktop's default application.

namespace qb {

class WindowContext;

void viewEntry(WindowContext& window);
void executeEntry(WindowContext& window);

}  // namespace qb

#pragma once
// View and Execute: one entry extracted to this run's private folder inside the
// temporary-folder setting (MainWindow::privateTempFolder), then shown in
// the text editor or handed to the desktop's default application.

namespace qb {

class MainWindow;

void viewEntry(MainWindow& window);
void executeEntry(MainWindow& window);

}  // namespace qb

/*
 * Selection and display commands for the main window's two lists and toolbar. Each reads the
 * window's state at the moment it is called and acts on the list that state points to.
 */
#include "app/selection_commands.h"

#include "app/command_table.h"
#include "app/main_window.h"
#include "widgets/flat_tool_bar.h"
#include "widgets/report_list_view.h"

#include <QAction>

using namespace Qt::StringLiterals;

namespace qb {

// Each list's hidden flag is tested on its own rather than asking which view shows, so if both
// were visible both would get every row selected.
void selectAll(MainWindow& window) {
    if (!window.browserList().isHidden())
        window.browserList().selectAllRows();
    if (!window.archiveList().isHidden())
        window.archiveList().selectAllRows();
}

void invertSelection(MainWindow& window) {
    // The browser passes 1 and the archive list 0; per the header, this keeps the browser's first
    // row in its state.
    if (window.browserViewShowing())
        window.browserList().invertSelection(1);
    else
        window.archiveList().invertSelection(0);
}

void showBrowserInReportStyle(MainWindow& window) {
    window.browserList().setViewStyle(ReportListView::ViewStyle::Report);
}

void showBrowserInListStyle(MainWindow& window) { window.browserList().setViewStyle(ReportListView::ViewStyle::List); }

void applyToolbarVisibility(MainWindow& window) {
    // The toolbar copies the item's current check state instead of toggling, so repeated calls
    // leave it unchanged.
    window.commands().toolBar()->setVisible(window.commands().action(u"Viewtoolbar1"_s)->isChecked());
}

}  // namespace qb

#include "browser/selection_commands.h"

#include "app/window_context.h"
#include "widgets/report_list_view.h"

namespace qb {

// Each list is checked on its own, so every list that is not hidden gets all its rows selected.
void selectAll(WindowContext& window) {
    if (!window.browserList().isHidden())
        window.browserList().selectAllRows();
    if (!window.archiveList().isHidden())
        window.archiveList().selectAllRows();
}

// The browser passes 1 and the archive list 0; per the header, this keeps the state of the
// browser's first row.
void invertSelection(WindowContext& window) {
    if (window.browserViewShowing())
        window.browserList().invertSelection(1);
    else
        window.archiveList().invertSelection(0);
}

void showBrowserInReportStyle(WindowContext& window) {
    window.browserList().setViewStyle(ReportListView::ViewStyle::Report);
}

void showBrowserInListStyle(WindowContext& window) { window.browserList().setViewStyle(ReportListView::ViewStyle::List); }

}  // namespace qb

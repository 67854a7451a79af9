#include "browser/browser_mode.h"

#include "app/window_context.h"
#include "archive_view/progress_feedback.h"
#include "browser/browser_list_model.h"
#include "browser/browser_listing.h"
#include "browser/browser_navigation.h"
#include "platform/platform_services.h"
#include "widgets/panel_status_bar.h"

#include <cstdlib>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace qb {

namespace {
bool currentFolderReadable() {
    char* cwd = getcwd(nullptr, 0);
    const bool ok = cwd != nullptr && access(cwd, R_OK | X_OK) == 0;
    std::free(cwd);
    return ok;
}
}  // namespace

void browserMode(WindowContext& window) {
    if (window.refuseWhenBusy())
        return;
    window.statusPanels().setGaugeStyle(PanelStatusBar::GaugeStyle::Percentage);
    window.setCurrentArchivePath({});
    window.switchToBrowserView();
    window.browserModel().setRows({});

    if (!currentFolderReadable()) {
        window.platform().showMessage(u"Press OK select drive"_s, u"Error in accesing drive"_s, MessageIcon::None,
                                      OkButton);
        changeFolder(window);
    }
    // The rows are built anew and replace the list at once, so a listing that a
    // folder change above already made is never shown twice.
    BrowserListing listing = listFolder(u"."_s);
    const QString summary = browserSummary(listing);
    window.browserModel().setRows(std::move(listing.rows));
    window.statusPanels().setPanelText(MessagePanel, summary);
}

}  // namespace qb

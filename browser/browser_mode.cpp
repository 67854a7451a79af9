#include "browser/browser_mode.h"

#include "app/main_window.h"
#include "browser/browser_list_model.h"
#include "widgets/panel_status_bar.h"

namespace qb {

void browserMode(MainWindow& window) {
    if (window.refuseWhenBusy())
        return;
    window.statusPanels().setGaugeStyle(PanelStatusBar::GaugeStyle::Percentage);
    window.setCurrentArchivePath({});
    window.switchToBrowserView();
    // The folder listing itself lands with the file browser.
    window.browserModel().setRows({});
}

}  // namespace qb

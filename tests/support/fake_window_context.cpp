/*
 * Builds the fake's lists, models and status panels as children of the plain parent widget, and
 * answers the busy checks from the two engines' state. The widget pointers do not own anything:
 * the parent widget deletes its children when it is destroyed. The busy refusal goes through the
 * same shared helper, with the test's platform services receiving any prompt it shows.
 */
#include "support/fake_window_context.h"

#include "app/busy_guard.h"
#include "archive_view/archive_list_model.h"
#include "archive_view/progress_feedback.h"
#include "browser/browser_list_model.h"
#include "widgets/panel_status_bar.h"
#include "widgets/report_list_view.h"

namespace qb::test {

FakeWindowContext::FakeWindowContext(PlatformServices& platform) : m_platform(platform) {
    // As many panels as the window has, each where the commands expect it.
    QList<PanelStatusBar::Panel> panels(SkippedPanel + 1);
    panels[GaugePanel].kind = PanelStatusBar::PanelKind::Gauge;
    m_panels = new PanelStatusBar(panels, &m_widget);
    m_archiveModel = new ArchiveListModel(&m_widget);
    m_archiveList = new ReportListView(&m_widget);
    m_archiveList->setModel(m_archiveModel);
    m_browserModel = new BrowserListModel(&m_widget);
    m_browserList = new ReportListView(&m_widget);
    m_browserList->setModel(m_browserModel);
}

// Nothing to free here: destroying m_widget deletes the panels, lists and models parented to it.
FakeWindowContext::~FakeWindowContext() = default;

// True if either of the two engines reports busy.
bool FakeWindowContext::engineRunning() const { return engineBusy(XceedZip1) || engineBusy(XceedZip2); }

bool FakeWindowContext::refuseWhenBusy() { return qb::refuseWhenBusy(engineRunning(), m_platform); }

}  // namespace qb::test

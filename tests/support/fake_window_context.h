#pragma once
// FakeWindowContext: the commands' view of the window without the window. The
// lists, models and status panels are real widgets on a plain parent widget;
// the window's own state (closing, the view shown, the archive path) is set by
// the test, and the window-level commands a command runs are counted. Engine
// operations run directly, with no event pumping.

#include "app/window_context.h"

#include <QString>
#include <QWidget>

namespace qb::test {

class FakeWindowContext final : public WindowContext {
public:
    explicit FakeWindowContext(PlatformServices& platform);
    ~FakeWindowContext() override;

    // ---- Set by the test. ----
    Dialogs forms;
    QString archivePath;
    QString tempFolder;
    bool browserShowing = false;
    bool beep = false;
    bool closing = false;

    // ---- What the commands asked of the window. ----
    int browserModeRuns = 0;
    int showStepRuns = 0;

    // WindowContext
    QWidget& widget() override { return m_widget; }
    PlatformServices& platform() override { return m_platform; }
    const Dialogs& dialogs() const override { return forms; }
    PanelStatusBar& statusPanels() override { return *m_panels; }
    ReportListView& archiveList() override { return *m_archiveList; }
    ArchiveListModel& archiveModel() override { return *m_archiveModel; }
    ReportListView& browserList() override { return *m_browserList; }
    BrowserListModel& browserModel() override { return *m_browserModel; }
    const QString& currentArchivePath() const override { return archivePath; }
    void setCurrentArchivePath(const QString& path) override { archivePath = path; }
    QString privateTempFolder() override { return tempFolder; }
    void switchToArchiveView() override { browserShowing = false; }
    void switchToBrowserView() override { browserShowing = true; }
    bool browserViewShowing() const override { return browserShowing; }
    void Browser1Click() override { ++browserModeRuns; }
    void runShowStep() override { ++showStepRuns; }
    bool beepAfterOperation() const override { return beep; }
    bool engineRunning() const override;
    bool refuseWhenBusy() override;
    bool closeRequested() const override { return closing; }
    int runMainEngine(const std::function<int()>& operation) override { return operation(); }
    int runPreviewEngine(const std::function<int()>& operation) override { return operation(); }
    void pumpEvents() override {}
    void pumpEventsSometimes() override {}

private:
    PlatformServices& m_platform;
    QWidget m_widget;
    PanelStatusBar* m_panels = nullptr;
    ReportListView* m_archiveList = nullptr;
    ArchiveListModel* m_archiveModel = nullptr;
    ReportListView* m_browserList = nullptr;
    BrowserListModel* m_browserModel = nullptr;
};

}  // namespace qb::test

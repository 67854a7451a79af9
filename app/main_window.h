#pragma once
// MainWindow (Form1): the one window of the program. It owns the shared state
// every command acts on (see app/window_context.h): the current archive path,
// the view (archive list or browser list), the scratch list, the two engines,
// the status bar, the menus and toolbar, and the dialogs. Commands live in
// their feature folders as functions over a WindowContext; the window wires
// them to menus, keys and events.

#include "app/dialogs.h"
#include "app/event_pump.h"
#include "app/private_temp_folder.h"
#include "app/window_context.h"
#include "dragout/drag_out.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QKeyEvent;
class QDragEnterEvent;
class QDropEvent;

namespace qb {

class ArchiveListModel;
class BrowserListModel;
class CommandTable;
class PanelStatusBar;
class PlatformServices;
class ReportListView;

class MainWindow final : public QMainWindow, public WindowContext {
    Q_OBJECT
public:
    // `arguments` are the command-line arguments after the program name; a
    // relative archive path is made absolute against the current folder now.
    MainWindow(PlatformServices& platform, const QStringList& arguments, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Hands over the dialogs created after the window (see app/startup.h).
    void setDialogs(const Dialogs& dialogs) { m_dialogs = dialogs; }

    // ---- The window's parts, as the commands see them (WindowContext). ----
    QWidget& widget() override { return *this; }
    PlatformServices& platform() override { return m_platform; }
    const Dialogs& dialogs() const override { return m_dialogs; }
    PanelStatusBar& statusPanels() override { return *m_statusPanels; }
    ReportListView& archiveList() override { return *m_listview1; }
    ArchiveListModel& archiveModel() override { return *m_archiveModel; }
    ReportListView& browserList() override { return *m_listview2; }
    BrowserListModel& browserModel() override { return *m_browserModel; }

    const QString& currentArchivePath() const override { return m_currentArchivePath; }
    void setCurrentArchivePath(const QString& path) override { m_currentArchivePath = path; }
    QString privateTempFolder() override;

    void switchToArchiveView() override;
    void switchToBrowserView() override;
    bool browserViewShowing() const override;
    bool beepAfterOperation() const override;

    bool engineRunning() const override;
    bool refuseWhenBusy() override;
    bool closeRequested() const override { return m_closeRequested; }
    int runMainEngine(const std::function<int()>& operation) override;
    int runPreviewEngine(const std::function<int()>& operation) override;
    void pumpEvents() override { m_pump.pump(); }
    void pumpEventsSometimes() override { m_pump.pumpSometimes(); }

    // The show step; runs once after the window is first shown, and again
    // after a folder change from the drive panel.
    void runShowStep() override;

    // ---- Parts only the window itself and its tests use. ----
    DragOutSource& DropFileSource1() { return m_dragOut; }
    CommandTable& commands() { return *m_commands; }
    // The command-line archive, already absolute; empty without one.
    const QString& commandLineArchive() const { return m_commandLineArchive; }

    // ---- Handlers of the menu items and buttons this window owns. ----
    void Opennewarchive1Click();
    void Refresh1Click();
    void Abortoperation1Click();
    void Beepafteroperation1Click();
    void Browser1Click() override;
    void Exit1Click();
    void About2Click();
    void homepaClick();
    void Enviroment1Click();
    void GetstatClick();
    void unzipstat1Click();
    void CreateDirectory1Click();
    void SelectAll1Click();
    void InvertSelection1Click();
    void ShortView1Click();
    void DetailView1Click();
    void Viewtoolbar1Click();
    // A click on the status bar's drive picture.
    void changeFolderFromDrivePanel();
    void UnZipSelected1Click();
    void UnZipAllfiles1Click();
    void ToDesktop1Click();
    void ToFloppyDriveA1Click();
    void View1Click();
    void View2Click();
    void Testfiles1Click();
    void ToolButton8Click();
    void RemovefilesDEL1Click();
    void Newarchive1Click();
    void AddandUpdateallfiles1Click();
    void NewArchive2Click();
    void EXEFile1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLists();
    void buildStatusBar();
    void wireCommands();
    void wireEngineEvents();
    void archiveListKeyPressed(QKeyEvent* event);
    void closeIfAsked();

    PlatformServices& m_platform;
    Dialogs m_dialogs;
    std::unique_ptr<CommandTable> m_commands;
    ReportListView* m_listview1 = nullptr;
    ReportListView* m_listview2 = nullptr;
    ArchiveListModel* m_archiveModel = nullptr;
    BrowserListModel* m_browserModel = nullptr;
    PanelStatusBar* m_statusPanels = nullptr;
    EventPump m_pump;
    PrivateTempFolders m_tempFolders;
    DragOutSource m_dragOut{*this};

    QString m_currentArchivePath;
    QString m_commandLineArchive;
    // A RAR archive named on the command line (a file manager's "Open with"):
    // extracted once, at the first show step.
    QString m_commandLineRar;
    bool m_shown = false;
    bool m_closeRequested = false;
};

}  // namespace qb

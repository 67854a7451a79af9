#pragma once
// MainWindow (Form1): the one window of the program. It owns the shared state
// every command acts on: the current archive path, the view (archive list or
// browser list), the scratch list, the two engines, the status bar, the menus
// and toolbar, and the dialogs. Commands live in their feature folders as
// functions over this state; the window wires them to menus, keys and events.

#include "app/dialogs.h"
#include "app/event_pump.h"
#include "app/private_temp_folder.h"
#include "app/scratch_list.h"
#include "dragout/drag_out.h"
#include "engine/zip_engine.h"

#include <QMainWindow>

class QKeyEvent;
class QDragEnterEvent;
class QDropEvent;
#include <QStringList>

#include <functional>
#include <memory>

namespace qb {

class ArchiveListModel;
class BrowserListModel;
class CommandTable;
class PanelStatusBar;
class PlatformServices;
class ReportListView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `arguments` are the command-line arguments after the program name; a
    // relative archive path is made absolute against the current folder now.
    MainWindow(PlatformServices& platform, const QStringList& arguments, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Hands over the dialogs created after the window (see app/startup.h).
    void setDialogs(const Dialogs& dialogs) { m_dialogs = dialogs; }
    const Dialogs& dialogs() const { return m_dialogs; }

    // ---- Shared state. ----
    engine::ZipEngine XceedZip1;  // every archive operation
    engine::ZipEngine XceedZip2;  // previewing folders only
    ScratchList Memo1;

    PlatformServices& platform() { return m_platform; }
    DragOutSource& DropFileSource1() { return m_dragOut; }
    CommandTable& commands() { return *m_commands; }
    ReportListView& archiveList() { return *m_listview1; }
    ArchiveListModel& archiveModel() { return *m_archiveModel; }
    ReportListView& browserList() { return *m_listview2; }
    BrowserListModel& browserModel() { return *m_browserModel; }
    PanelStatusBar& statusPanels() { return *m_statusPanels; }

    // This run's own folder inside the temporary-folder setting (made on first
    // use, removed with the window); empty when it cannot be made.
    QString privateTempFolder();
    // True once closing the window has asked a running operation to stop.
    bool closeRequested() const { return m_closeRequested; }

    const QString& currentArchivePath() const { return m_currentArchivePath; }
    void setCurrentArchivePath(const QString& path) { m_currentArchivePath = path; }
    // The command-line archive, already absolute; empty without one.
    const QString& commandLineArchive() const { return m_commandLineArchive; }

    void switchToArchiveView();
    void switchToBrowserView();
    bool browserViewShowing() const;

    bool beepAfterOperation() const;

    // True while either engine runs an operation: a folder expansion on the
    // preview engine counts as much as a main-engine operation.
    bool engineRunning() const;
    // Busy guard with its message; true when the command must not start.
    bool refuseWhenBusy();

    // Runs one main-engine operation: publishes the rows it listed and, if the
    // window was asked to close meanwhile, closes it once the engines are idle.
    int runMainEngine(const std::function<int()>& operation);
    // The same for one preview-engine operation.
    int runPreviewEngine(const std::function<int()>& operation);

    // Lets the window process input during an engine operation (see EventPump).
    void pumpEvents(bool force = false) { m_pump.pump(force); }
    void pumpEventsSometimes() { m_pump.pumpSometimes(); }

    // The show step: Detect and Load the settings, then list the command-line
    // archive or show the browser. Runs once after the window is first shown.
    void runShowStep();

    // ---- Handlers of the menu items and buttons this window owns. ----
    void Opennewarchive1Click();
    void Refresh1Click();
    void Abortoperation1Click();
    void Beepafteroperation1Click();
    void Browser1Click();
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
    bool m_shown = false;
    bool m_closeRequested = false;
};

}  // namespace qb

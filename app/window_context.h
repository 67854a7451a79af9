#pragma once
// WindowContext: what the commands of the feature folders (adding/,
// extracting/, archive_view/, browser/, dragout/, the RAR command) see of the
// main window. It holds the shared state every command acts on, the two
// engines and the scratch list, and names the window's parts and services
// they use; MainWindow implements it and wires the commands to menus, keys and
// events. A command takes a WindowContext& and never the window itself, so the
// feature folders build without the window.

#include "app/dialogs.h"
#include "app/scratch_list.h"
#include "engine/zip_engine.h"

#include <functional>

class QString;
class QWidget;

namespace qb {

class ArchiveListModel;
class BrowserListModel;
class PanelStatusBar;
class PlatformServices;
class ReportListView;

class WindowContext {
public:
    virtual ~WindowContext() = default;

    // ---- Shared state. ----
    engine::ZipEngine XceedZip1;  // every archive operation
    engine::ZipEngine XceedZip2;  // previewing folders only
    ScratchList Memo1;

    // ---- Parts of the window. ----
    // The window itself: parent of the dialogs and helpers commands create, and its caption.
    virtual QWidget& widget() = 0;
    virtual PlatformServices& platform() = 0;
    // The dialogs created after the window (see app/startup.h); null until then.
    virtual const Dialogs& dialogs() const = 0;
    virtual PanelStatusBar& statusPanels() = 0;
    virtual ReportListView& archiveList() = 0;
    virtual ArchiveListModel& archiveModel() = 0;
    virtual ReportListView& browserList() = 0;
    virtual BrowserListModel& browserModel() = 0;

    // The archive the commands act on: an absolute path, or empty in the browser.
    virtual const QString& currentArchivePath() const = 0;
    virtual void setCurrentArchivePath(const QString& path) = 0;
    // This run's own folder inside the temporary-folder setting (made on first
    // use, removed with the window); empty when it cannot be made.
    virtual QString privateTempFolder() = 0;

    // ---- Views. ----
    virtual void switchToArchiveView() = 0;
    virtual void switchToBrowserView() = 0;
    virtual bool browserViewShowing() const = 0;
    // Browser Mode: leaves the archive and lists the current folder in the browser.
    virtual void Browser1Click() = 0;
    // The show step: Detect and Load the settings, then list the command-line
    // archive or show the browser.
    virtual void runShowStep() = 0;
    // The "Beep after operation" item's check mark.
    virtual bool beepAfterOperation() const = 0;

    // ---- Running operations. ----
    // True while either engine runs an operation: a folder expansion on the
    // preview engine counts as much as a main-engine operation.
    virtual bool engineRunning() const = 0;
    // Busy guard with its message; true when the command must not start.
    virtual bool refuseWhenBusy() = 0;
    // True once closing the window has asked a running operation to stop.
    virtual bool closeRequested() const = 0;
    // Runs one main-engine operation: publishes the rows it listed and, if the
    // window was asked to close meanwhile, closes it once the engines are idle.
    virtual int runMainEngine(const std::function<int()>& operation) = 0;
    // The same for one preview-engine operation.
    virtual int runPreviewEngine(const std::function<int()>& operation) = 0;
    // Lets the window process input during an engine operation (see app/event_pump.h):
    // at most every ~100 ms, and for the per-entry events on every 64th call only.
    virtual void pumpEvents() = 0;
    virtual void pumpEventsSometimes() = 0;

protected:
    WindowContext() = default;
    WindowContext(const WindowContext&) = delete;
    WindowContext& operator=(const WindowContext&) = delete;
};

}  // namespace qb

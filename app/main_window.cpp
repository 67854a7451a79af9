/*
 * Runs the main window: it builds the command table, two lists of which only one shows at a time
 * (the archive list `m_listview1` and the folder browser `m_listview2`) and a panel status bar,
 * and wires each command item to a Click method. Each Click method forwards to a command function
 * that takes the window, so the window mostly holds shared state and routing. The engines'
 * callbacks show file names in the message panel and let the event pump keep the window responsive
 * during a call. Engine work runs synchronously through runMainEngine or runPreviewEngine, which
 * flush queued rows and close the window if a close was asked for while an engine was busy.
 * Start-up work waits for the first showing through a zero timer.
 */
#include "app/main_window.h"

#include "adding/create_commands.h"
#include "adding/drop_handler.h"
#include "adding/folder_expansion.h"
#include "adding/sfx_command.h"
#include "app/about_dialog.h"
#include "app/busy_guard.h"
#include "app/command_table.h"
#include "app/tooltip_timing.h"
#include "archive_view/archive_commands.h"
#include "archive_view/archive_list_model.h"
#include "archive_view/progress_feedback.h"
#include "browser/browser_list_model.h"
#include "browser/browser_mode.h"
#include "browser/browser_navigation.h"
#include "browser/selection_commands.h"
#include "extracting/delete_command.h"
#include "extracting/engine_prompts.h"
#include "extracting/extract_commands.h"
#include "extracting/test_repair_commands.h"
#include "extracting/view_commands.h"
#include "platform/platform_services.h"
#include "rar/rar_command.h"
#include "settings/apply_settings.h"
#include "settings/configure_dialog.h"
#include "widgets/flat_tool_bar.h"
#include "widgets/icons.h"
#include "widgets/panel_status_bar.h"
#include "widgets/report_list_view.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QKeyEvent>
#include <QListView>
#include <QFileInfo>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qb {

// The pump's callback flushes `m_archiveModel`, which buildLists only creates later in the
// constructor, so no pump may run before construction has finished.
MainWindow::MainWindow(PlatformServices& platform, const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), m_platform(platform), m_pump([this] { m_archiveModel->flush(); }) {
    setObjectName(u"Form1"_s);
    setWindowTitle(u"Quillbark"_s);
    setWindowIcon(applicationIcon());
    resize(710, 489);
    // The window is centred on the primary screen's free area; without a screen it stays where it
    // was placed.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Only the first argument is used, and an empty one is ignored. It is made absolute against
    // the current folder, and a RAR archive is kept apart from a ZIP archive, so at most one of
    // the two is set.
    if (!arguments.isEmpty() && !arguments.first().isEmpty()) {
        const QString path = QFileInfo(arguments.first()).absoluteFilePath();
        if (isRarArchive(path))
            m_commandLineRar = path;
        else
            m_commandLineArchive = path;
    }

    // The order matters: buildLists uses the command table's pop-ups, and wireCommands connects to
    // the lists and the status panels, so both must exist before it runs.
    m_commands = std::make_unique<CommandTable>(*this);
    buildLists();
    buildStatusBar();
    wireCommands();
    wireEngineEvents();
    setAcceptDrops(true);
    m_currentArchivePath.clear();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildLists() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_archiveModel = new ArchiveListModel(this);
    m_listview1 = new ReportListView(central);
    m_listview1->setObjectName(u"listview1"_s);
    // The accessible name goes on the list widget and on both inner views, so it is there
    // whichever display style is showing.
    for (QWidget* part : {static_cast<QWidget*>(m_listview1), static_cast<QWidget*>(m_listview1->reportView()),
                          static_cast<QWidget*>(m_listview1->listView())})
        part->setAccessibleName(u"Archive contents"_s);
    m_listview1->setModel(m_archiveModel);
    m_listview1->setHeaderSorting(true);
    // After the sorting: the headings keep room for the arrow.
    m_listview1->setColumnWidths(ArchiveListModel::columnWidths(*m_listview1));
    // A new listing arrives unsorted: its heading shows no arrow.
    connect(m_archiveModel, &QAbstractItemModel::modelReset, m_listview1, [this] { m_listview1->setSortIndicator(-1); });
    // The archive pop-up serves as this list's context menu.
    m_listview1->setContextMenu(m_commands->archivePopup());
    m_listview1->setDragStartEnabled(true);
    // Dragging entries out of the archive starts the drag-out handler.
    connect(m_listview1, &ReportListView::dragStartRequested, this, [this] { m_dragOut.start(); });
    // Hidden at first: the folder browser is the list that shows until an archive is opened.
    m_listview1->hide();
    layout->addWidget(m_listview1);

    m_browserModel = new BrowserListModel(this);
    m_listview2 = new ReportListView(central);
    m_listview2->setObjectName(u"listview2"_s);
    for (QWidget* part : {static_cast<QWidget*>(m_listview2), static_cast<QWidget*>(m_listview2->reportView()),
                          static_cast<QWidget*>(m_listview2->listView())})
        part->setAccessibleName(u"Folder contents"_s);
    m_listview2->setModel(m_browserModel);
    // The folder browser's headings do not sort.
    m_listview2->setHeaderSorting(false);
    m_listview2->setColumnWidths(BrowserListModel::columnWidths(*m_listview2));
    m_listview2->setContextMenu(m_commands->browserPopup());
    layout->addWidget(m_listview2);

    setCentralWidget(central);
}

void MainWindow::buildStatusBar() {
    using Kind = PanelStatusBar::PanelKind;
    // Widths at an 8-point font; each text panel is at least as wide as the widest text it shows
    // during an operation. The message panel takes whatever the window leaves.
    const QList<PanelStatusBar::Panel> panels = {
        {20, Kind::Picture, Qt::AlignCenter, u"Change drive in Browser mode."_s, true, {}},
        {100, Kind::Gauge, Qt::AlignCenter, u"Progress meter"_s, false, {}},
        {40, Kind::Text, Qt::AlignCenter, u"Current compression ratio of archive"_s, false, u"100%"_s},
        {70, Kind::Text, Qt::AlignLeft, QString(), false, u"999999/999999"_s},
        {60, Kind::Text, Qt::AlignLeft, QString(), false, u" 9999999 Kb"_s},
        {-1, Kind::Text, Qt::AlignLeft, QString(), false, {}},
        {50, Kind::Text, Qt::AlignLeft, QString(), false, u"Skipped files: 99999"_s},
    };
    // The panel order fixes the panel numbers the code uses, such as DrivePanel and MessagePanel.
    m_statusPanels = new PanelStatusBar(panels, this);
    m_statusPanels->setObjectName(u"StatusBar1"_s);
    m_statusPanels->setAccessibleName(u"Status bar"_s);
    m_statusPanels->setPanelPixmap(DrivePanel, driveImage());
    // Removes the default status bar before the holder that frames the panels is installed.
    setStatusBar(nullptr);
    auto* holder = new QStatusBar(this);
    // No size grip: the panels fill the holder to its right edge.
    holder->setSizeGripEnabled(false);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(m_statusPanels, 1);
    // A status bar keeps a few pixels free above and below its widgets: as high as that needs,
    // so the panels' lower edge is not cut off.
    holder->setFixedHeight(holder->sizeHint().height());
    setStatusBar(holder);
}

void MainWindow::wireCommands() {
    CommandTable& c = *m_commands;
    // A menu item and its toolbar button are separate actions, so each is wired on its own to the
    // same Click method.
    c.wire(u"Newarchive1"_s, [this] { Newarchive1Click(); });
    c.wire(u"ToolButton4"_s, [this] { Newarchive1Click(); });
    c.wire(u"AddandUpdateallfiles1"_s, [this] { AddandUpdateallfiles1Click(); });
    c.wire(u"ToolButton5"_s, [this] { AddandUpdateallfiles1Click(); });
    c.wire(u"NewArchive2"_s, [this] { NewArchive2Click(); });
    c.wire(u"EXEFile1"_s, [this] { EXEFile1Click(); });
    c.wire(u"ToolButton1"_s, [this] { EXEFile1Click(); });
    c.wire(u"Opennewarchive1"_s, [this] { Opennewarchive1Click(); });
    c.wire(u"Refresh1"_s, [this] { Refresh1Click(); });
    c.wire(u"Abortoperation1"_s, [this] { Abortoperation1Click(); });
    c.wire(u"ToolButton2"_s, [this] { Abortoperation1Click(); });
    c.wire(u"Beepafteroperation1"_s, [this] { Beepafteroperation1Click(); });
    c.wire(u"Browser1"_s, [this] { Browser1Click(); });
    c.wire(u"Removefiles1"_s, [this] { Browser1Click(); });
    c.wire(u"Exit1"_s, [this] { Exit1Click(); });
    c.wire(u"About2"_s, [this] { About2Click(); });
    c.wire(u"homepa"_s, [this] { homepaClick(); });
    // RAR extraction goes straight to the command function; it has no Click method of its own.
    c.wire(u"ExtractRARArchive1"_s, [this] { extractRarArchive(*this); });
    c.wire(u"Enviroment1"_s, [this] { Enviroment1Click(); });
    c.wire(u"ToolButton10"_s, [this] { Enviroment1Click(); });
    c.wire(u"Getstat"_s, [this] { GetstatClick(); });
    c.wire(u"unzipstat1"_s, [this] { unzipstat1Click(); });
    c.wire(u"CreateDirectory1"_s, [this] { CreateDirectory1Click(); });
    c.wire(u"CreateDirectory2"_s, [this] { CreateDirectory1Click(); });
    // The main menu and both pop-ups each have their own Select All item; all three run the same
    // method, as do the three Invert Selection items.
    for (const char16_t* item : {u"SelectAll1", u"SelectAll2", u"SelectAll3"})
        c.wire(QString::fromUtf16(item), [this] { SelectAll1Click(); });
    for (const char16_t* item : {u"InvertSelection1", u"Invertselection2", u"InvertSelection3"})
        c.wire(QString::fromUtf16(item), [this] { InvertSelection1Click(); });
    c.wire(u"ShortView1"_s, [this] { ShortView1Click(); });
    c.wire(u"Short1"_s, [this] { ShortView1Click(); });
    c.wire(u"DetailView1"_s, [this] { DetailView1Click(); });
    c.wire(u"Details1"_s, [this] { DetailView1Click(); });
    c.wire(u"Viewtoolbar1"_s, [this] { Viewtoolbar1Click(); });
    // The UnZip submenu's "Custom" entry extracts the selection just like the Extract command.
    for (const char16_t* item : {u"UnZipSelected1", u"ToolButton9", u"Custom1"})
        c.wire(QString::fromUtf16(item), [this] { UnZipSelected1Click(); });
    c.wire(u"UnZipAllfiles1"_s, [this] { UnZipAllfiles1Click(); });
    c.wire(u"ToDesktop1"_s, [this] { ToDesktop1Click(); });
    c.wire(u"ToFloppyDriveA1"_s, [this] { ToFloppyDriveA1Click(); });
    c.wire(u"View1"_s, [this] { View1Click(); });
    c.wire(u"Viewselectedfile1"_s, [this] { View1Click(); });
    c.wire(u"View2"_s, [this] { View2Click(); });
    c.wire(u"Testfiles1"_s, [this] { Testfiles1Click(); });
    c.wire(u"Testarchive1"_s, [this] { Testfiles1Click(); });
    c.wire(u"ToolButton8"_s, [this] { ToolButton8Click(); });
    for (const char16_t* item : {u"RemovefilesDEL1", u"ToolButton6", u"Removefiles2"})
        c.wire(QString::fromUtf16(item), [this] { RemovefilesDEL1Click(); });
    // Activating a row of the archive list executes the entry; "View" stays a separate command.
    connect(m_listview1, &ReportListView::rowActivated, this, [this](int) { View2Click(); });

    // Activating a row in the folder browser opens it, and keys in each list go to their own
    // handler.
    connect(m_listview2, &ReportListView::rowActivated, this, [this](int) { openBrowserRow(*this); });
    connect(m_listview2, &ReportListView::keyPressed, this, [this](QKeyEvent* e) { browserKeyPressed(*this, e); });
    connect(m_listview1, &ReportListView::keyPressed, this, [this](QKeyEvent* e) { archiveListKeyPressed(e); });
    // Only a click on the drive panel changes the folder; the other panels do nothing.
    connect(m_statusPanels, &PanelStatusBar::panelClicked, this, [this](int panel) {
        if (panel == DrivePanel)
            changeFolderFromDrivePanel();
    });
}

void MainWindow::wireEngineEvents() {
    // The engine's events are callback members, replaced here once for the whole run.
    XceedZip1.ListingFile = [this](engine::ListingFileArgs& e) { onListingFile(*this, e); };
    XceedZip1.GlobalStatus = [this](engine::GlobalStatusArgs& e) {
        // On the first status of a listing (nothing processed yet), room for the total number of
        // entries is reserved in the model before rows arrive.
        if (e.lFilesProcessed == 0 && XceedZip1.CurrentOperation() == std::uint16_t(engine::Operation::List))
            m_archiveModel->reserve(e.lFilesTotal);
        onGlobalStatus(*this, e);
    };
    XceedZip1.FileStatus = [this](engine::FileStatusArgs& e) { onFileStatus(*this, e); };
    XceedZip1.ProcessCompleted = [this](engine::ProcessCompletedArgs& e) { onProcessCompleted(*this, XceedZip1, e); };
    XceedZip1.TestingFile = [this](engine::TestingFileArgs& e) {
        // Testing, removing and preprocessing each show the current file name in the message panel
        // and give the window its turn.
        statusPanels().setPanelText(MessagePanel, QString::fromStdString(e.sFilename));
        pumpEvents();
    };
    XceedZip1.RemovingFile = [this](engine::RemovingFileArgs& e) {
        statusPanels().setPanelText(MessagePanel, QString::fromStdString(e.sFilename));
        pumpEvents();
    };
    // XceedZip2 is the engine that walks folders: each previewed file is collected, and the pump
    // runs on every 64th file only.
    XceedZip2.PreviewingFile = [this](engine::PreviewingFileArgs& e) {
        collectPreviewedFile(*this, e.sSourceFilename);
        pumpEventsSometimes();
    };
    // The walk of a large tree reports nothing else for a while: keep the window alive.
    XceedZip2.GlobalStatus = [this](engine::GlobalStatusArgs&) { pumpEvents(); };
    XceedZip1.ZipPreprocessingFile = [this](engine::ZipPreprocessingFileArgs& e) {
        statusPanels().setPanelText(MessagePanel, QString::fromStdString(e.sFilename));
        pumpEvents();
    };
    // Password, disk and medium requests are answered by dialogs while the engine waits.
    XceedZip1.InvalidPassword = [this](engine::InvalidPasswordArgs& e) { askPassword(*this, e); };
    XceedZip1.InsertDisk = [this](engine::InsertDiskArgs& e) { askDisk(*this, e); };
    XceedZip1.DiskNotEmpty = [this](engine::DiskNotEmptyArgs& e) { askMedium(*this, e); };
}

// The two views swap by hiding one list and showing the other.
void MainWindow::switchToArchiveView() {
    m_listview2->hide();
    m_listview1->show();
}

void MainWindow::switchToBrowserView() {
    m_listview1->hide();
    m_listview2->show();
}

// Without a configure dialog there is no temporary folder setting, and the result is an empty
// string.
QString MainWindow::privateTempFolder() {
    return m_dialogs.Form10 ? m_tempFolders.inside(m_dialogs.Form10->temporaryFolder()) : QString();
}

// isHidden reflects the explicit hide and show calls, so the answer holds even before the window
// is on screen, when isVisible would be false.
bool MainWindow::browserViewShowing() const { return !m_listview2->isHidden(); }

bool MainWindow::beepAfterOperation() const { return m_commands->action(u"Beepafteroperation1"_s)->isChecked(); }

bool MainWindow::engineRunning() const { return engineBusy(XceedZip1) || engineBusy(XceedZip2); }

// Either engine running blocks a long command.
bool MainWindow::refuseWhenBusy() { return qb::refuseWhenBusy(engineRunning(), m_platform); }

// A fresh interval means an operation shorter than one interval is not interrupted; after it, rows
// still queued are published and a pending close is honoured. The operation's result is returned
// unchanged.
int MainWindow::runMainEngine(const std::function<int()>& operation) {
    m_pump.restart();
    const int result = operation();
    m_archiveModel->flush();
    closeIfAsked();
    return result;
}

int MainWindow::runPreviewEngine(const std::function<int()>& operation) {
    // No fresh interval here: a command walks its folders one after another,
    // and the window must get its turn every ~100 ms over all of them.
    const int result = operation();
    closeIfAsked();
    return result;
}

// The close is queued with a zero timer so it runs after the current call has returned; closeEvent
// then finds no engine running and lets the window close.
void MainWindow::closeIfAsked() {
    if (m_closeRequested && !engineRunning())
        QTimer::singleShot(0, this, &QWidget::close);
}

void MainWindow::runShowStep() {
    // Tooltip timing is set once, before any other start-up work.
    applyToolTipTiming(5, 20000);
    // The settings are detected and loaded before anything is listed, so commands started from
    // here use them.
    if (m_dialogs.Form10) {
        m_dialogs.Form10->detect();
        m_dialogs.Form10->load();
    }
    // Without a ZIP archive on the command line the browser is shown, and a RAR archive given
    // instead is extracted once the browser is up; std::exchange clears it, so the extraction
    // starts only once.
    if (m_commandLineArchive.isEmpty()) {
        Browser1Click();
        if (!m_commandLineRar.isEmpty()) {
            const QString rarArchive = std::exchange(m_commandLineRar, QString());
            QTimer::singleShot(0, this, [this, rarArchive] { runRarExtraction(*this, rarArchive); });
        }
        return;
    }
    // A ZIP archive from the command line is listed instead of showing the browser.
    listArchiveAt(*this, m_commandLineArchive);
}

namespace {
// The local files of a drag, as full paths; empty when it carries anything else.
QStringList localFilesOf(const QMimeData* data) {
    // A single non-local URL rejects the whole drag, so a mixed drag is refused rather than half
    // used.
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}
}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Entries dragged out of this window are not dropped back into it (nor extracted on the way).
    if (auto* from = qobject_cast<QWidget*>(event->source()); from && isAncestorOf(from))
        return;
    // A drag without local files is not accepted, so the cursor shows that it cannot be dropped.
    if (!localFilesOf(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

// The drop is checked again, since only the files it carries are known here.
void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList paths = localFilesOf(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // The dropped paths go to the drop handler, which decides whether to add or open them.
    dropFiles(*this, paths);
}

// The base class runs first; `m_shown` makes the start-up step run on the first showing only, and
// the zero timer lets the window paint before that work begins.
void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    QTimer::singleShot(0, this, &MainWindow::runShowStep);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (engineRunning()) {
        // Closing in the middle of an operation: stop it first; the window closes
        // when the operation has ended and left the archive intact.
        m_closeRequested = true;
        // Both engines are asked to stop, since either may be running.
        XceedZip1.Abort = true;
        XceedZip2.Abort = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::Opennewarchive1Click() { openArchive(*this); }
void MainWindow::Refresh1Click() { refreshArchive(*this); }
void MainWindow::Abortoperation1Click() { abortOperation(*this); }
void MainWindow::Browser1Click() { browserMode(*this); }
// Exit goes through closeEvent, so exiting during an operation is deferred in the same way.
void MainWindow::Exit1Click() { close(); }

void MainWindow::Beepafteroperation1Click() {
    // The item is checkable: the trigger itself has inverted its check mark.
}

// The dialogs are created once at start; a null one is simply not shown.
void MainWindow::About2Click() {
    if (m_dialogs.Form6)
        m_platform.showModal(*m_dialogs.Form6);
}

void MainWindow::homepaClick() { m_platform.openWithShell(homePageAddress()); }

void MainWindow::Enviroment1Click() {
    if (m_dialogs.Form10)
        m_platform.showModal(*m_dialogs.Form10);
}

void MainWindow::GetstatClick() { zipstat(XceedZip1, *m_dialogs.Form10); }
void MainWindow::unzipstat1Click() { unzipstat(XceedZip1, *m_dialogs.Form10); }
void MainWindow::CreateDirectory1Click() { createDirectory(*this); }
void MainWindow::SelectAll1Click() { selectAll(*this); }
void MainWindow::InvertSelection1Click() { invertSelection(*this); }
void MainWindow::ShortView1Click() { showBrowserInListStyle(*this); }
void MainWindow::DetailView1Click() { showBrowserInReportStyle(*this); }
// The trigger has already inverted the check mark, so the toolbar just follows it.
void MainWindow::Viewtoolbar1Click() { m_commands->applyToolbarVisibility(); }
void MainWindow::changeFolderFromDrivePanel() { changeFolder(*this); }
void MainWindow::UnZipSelected1Click() { extractSelected(*this); }
void MainWindow::UnZipAllfiles1Click() { extractAll(*this); }
void MainWindow::ToDesktop1Click() { extractToDesktop(*this); }
void MainWindow::ToFloppyDriveA1Click() { extractToRemovableDrive(*this); }
void MainWindow::View1Click() { viewEntry(*this); }
void MainWindow::View2Click() { executeEntry(*this); }
void MainWindow::Testfiles1Click() { testArchive(*this); }
void MainWindow::ToolButton8Click() { repairArchive(*this); }
void MainWindow::RemovefilesDEL1Click() { deleteEntries(*this); }
void MainWindow::Newarchive1Click() { newArchive(*this); }
void MainWindow::AddandUpdateallfiles1Click() { addFiles(*this); }
void MainWindow::NewArchive2Click() { createArchiveFromBrowser(*this); }
void MainWindow::EXEFile1Click() { makeSelfExtractor(*this); }

// Escape deletes the selected entries. Other keys count only from the numeric keypad: plus selects
// all, and asterisk or slash inverts the selection. Any other key is left unaccepted, so the list
// handles it as usual.
void MainWindow::archiveListKeyPressed(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        RemovefilesDEL1Click();
        event->accept();
        return;
    }
    if (!(event->modifiers() & Qt::KeypadModifier))
        return;
    switch (event->key()) {
    case Qt::Key_Plus:
        SelectAll1Click();
        break;
    case Qt::Key_Asterisk:
    case Qt::Key_Slash:
        InvertSelection1Click();
        break;
    default:
        return;
    }
    event->accept();
}

}  // namespace qb

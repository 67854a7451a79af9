/*
 * Builds every command of the window as a QAction named after its item and records each one in
 * `m_actions`, so `action` and `wire` find menu items, pop-up items, submenu entries and toolbar
 * buttons by the same name. addItem creates menu actions disabled; the toolbar loop does the same
 * for buttons, and `wire` enables an item only when it connects a handler. The main menu, the two
 * pop-ups and the toolbar are built in that order by the constructor, the toolbar from the
 * `kToolBar` table.
 */
#include "app/command_table.h"

#include "widgets/flat_tool_bar.h"
#include "widgets/icons.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

using namespace Qt::StringLiterals;

namespace qb {

namespace {

// One toolbar button: its item name, the caption under its picture, its tooltip and which toolbar
// picture it shows.
struct ToolRow {
    const char16_t* item;     // empty for an 8-pixel gap
    const char16_t* caption;
    const char16_t* tooltip;
    ToolbarImage image;
};

// The gap row has an empty item; its image value lies past the real pictures and is never used,
// because the loop skips gap rows before reading the image.
constexpr ToolRow kGap = {u"", u"", u"", ToolbarImageCount};

// Buttons appear in this order, with two gaps splitting them into groups; the spaces around "Add"
// and "Setup" are part of the captions.
constexpr ToolRow kToolBar[] = {
    {u"ToolButton4", u"New", u"Create New Archive", ToolbarNew},
    {u"ToolButton5", u"   Add   ", u"Create New files or Add to open Archive", ToolbarAdd},
    {u"ToolButton9", u"Extract", u"Extract selected files", ToolbarExtract},
    {u"ToolButton6", u"Delete", u"Delete files from Archive", ToolbarDelete},
    kGap,
    {u"ToolButton8", u"Repair", u"Repair broken archive", ToolbarRepair},
    {u"ToolButton1", u"SFX", u"Make SFX Extractor", ToolbarSfx},
    {u"ToolButton10", u"   Setup   ", u"Change configuration of Quillbark", ToolbarSetup},
    kGap,
    {u"ToolButton2", u"Abort", u"Abort operation", ToolbarAbort},
};

}  // namespace

CommandTable::CommandTable(QMainWindow& window) {
    buildMainMenu(window);
    buildPopups(window);
    buildToolBar(window);
}

// Looks the item up by its objectName; an unknown name gives nullptr.
QAction* CommandTable::action(const QString& item) const { return m_actions.value(item, nullptr); }

// An unknown item trips the assertion in debug builds and is silently ignored otherwise. The
// action is the connection's context, so the handler goes away with it; wiring the same item twice
// connects twice and runs both handlers.
void CommandTable::wire(const QString& item, std::function<void()> handler) {
    QAction* a = action(item);
    Q_ASSERT_X(a, "CommandTable::wire", "unknown item");
    if (!a)
        return;
    QObject::connect(a, &QAction::triggered, a, [handler = std::move(handler)] { handler(); });
    a->setEnabled(true);
}

// The "Viewtoolbar1" item is always created by buildMainMenu, so the lookup finds it.
void CommandTable::applyToolbarVisibility() { m_toolBar->setVisible(action(u"Viewtoolbar1"_s)->isChecked()); }

// The action is owned by its menu and starts disabled; a second item with the same name would
// replace the first in the table.
QAction* CommandTable::addItem(QMenu* menu, const QString& item, const QString& caption) {
    auto* a = new QAction(caption, menu);
    a->setObjectName(item);
    a->setEnabled(false);
    menu->addAction(a);
    m_actions.insert(item, a);
    return a;
}

void CommandTable::buildMainMenu(QMainWindow& window) {
    m_menuBar = window.menuBar();

    QMenu* file = m_menuBar->addMenu(u"&File"_s);
    file->setObjectName(u"File1"_s);
    // Ctrl+N opens a new archive; see the note at "Invert Selection" below.
    addItem(file, u"Newarchive1"_s, u"&New archive"_s)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    addItem(file, u"Opennewarchive1"_s, u"&Open archive"_s);
    addItem(file, u"ExtractRARArchive1"_s, u"&Extract RAR Archive"_s);
    file->addSeparator();
    addItem(file, u"CreateDirectory1"_s, u"&Create Directory"_s);
    file->addSeparator();
    addItem(file, u"ShortView1"_s, u"&Short View..."_s);
    addItem(file, u"DetailView1"_s, u"&Detail View..."_s);
    file->addSeparator();
    // Exit takes Ctrl+X as its shortcut.
    addItem(file, u"Exit1"_s, u"&Exit"_s)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));

    QMenu* act = m_menuBar->addMenu(u"&Action"_s);
    act->setObjectName(u"Action1"_s);
    act->setToolTipsVisible(true);
    QAction* add = addItem(act, u"AddandUpdateallfiles1"_s, u"Add..."_s);
    add->setToolTip(u"Add all files to archive [update+upgrade]"_s);
    add->setStatusTip(add->toolTip());
    addItem(act, u"RemovefilesDEL1"_s, u"&Delete..."_s)->setShortcut(QKeySequence(Qt::Key_Delete));
    addItem(act, u"UnZipSelected1"_s, u"&Extract.."_s);
    // Extract All is reached with Ctrl+U.
    addItem(act, u"UnZipAllfiles1"_s, u"E&xtract All..."_s)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    addItem(act, u"View1"_s, u"&View"_s);
    addItem(act, u"View2"_s, u"&Execute"_s);
    act->addSeparator();
    // Select All takes Ctrl+S.
    addItem(act, u"SelectAll1"_s, u"Select All"_s)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // Ctrl+N belongs to "New archive", which comes first in menu order: this item only shows
    // the key (after the tab) and has no working shortcut of its own.
    addItem(act, u"InvertSelection1"_s, u"Invert Selection\tCtrl+N"_s);
    act->addSeparator();
    addItem(act, u"EXEFile1"_s, u"&Make EXE File"_s);
    addItem(act, u"Testfiles1"_s, u"&Test"_s)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    act->addSeparator();
    addItem(act, u"Refresh1"_s, u"&Refresh"_s);
    addItem(act, u"Abortoperation1"_s, u"&Abort operation"_s);

    QMenu* option = m_menuBar->addMenu(u"&Option"_s);
    option->setObjectName(u"Option1"_s);
    addItem(option, u"Enviroment1"_s, u"&Enviroment..."_s);
    option->addSeparator();
    // Checked at start, so beeping is on until the user clears the mark.
    QAction* beep = addItem(option, u"Beepafteroperation1"_s, u"Beep after operation"_s);
    beep->setCheckable(true);
    beep->setChecked(true);
    // Checked at start to match a visible toolbar; applyToolbarVisibility reads this mark.
    QAction* toolbar = addItem(option, u"Viewtoolbar1"_s, u"&View toolbar"_s);
    toolbar->setCheckable(true);
    toolbar->setChecked(true);

    QMenu* show = m_menuBar->addMenu(u"&Show"_s);
    show->setObjectName(u"Show1"_s);
    addItem(show, u"Browser1"_s, u"&Browser Mode"_s);

    QMenu* about = m_menuBar->addMenu(u"&About"_s);
    about->setObjectName(u"About1"_s);
    addItem(about, u"homepa"_s, u"WWW HomePage..."_s);
    about->addSeparator();
    addItem(about, u"About2"_s, u"&About Quillbark..."_s);
    // These two items are hidden from the menu but still registered, so the window can wire them
    // by name.
    addItem(about, u"Getstat"_s, u"zipstat"_s)->setVisible(false);
    addItem(about, u"unzipstat1"_s, u"unzipstat"_s)->setVisible(false);

    // Shortcuts work in the whole window, ahead of the lists' own keys.
    for (QAction* a : std::as_const(m_actions))
        a->setShortcutContext(Qt::WindowShortcut);
}

void CommandTable::buildPopups(QMainWindow& window) {
    // Both pop-ups are owned by the window and are shown only as the lists' context menus.
    m_archivePopup = new QMenu(&window);
    m_archivePopup->setObjectName(u"PopupMenu1"_s);
    // Despite its item name, this entry is the one captioned "Browser mode".
    addItem(m_archivePopup, u"Removefiles1"_s, u"&Browser mode"_s);
    QMenu* sendTo = m_archivePopup->addMenu(u"&UnZip"_s);
    sendTo->setObjectName(u"SendTo1"_s);
    // The submenu's own action is registered under the submenu's name so `action` finds it too; it
    // does not pass through addItem.
    m_actions.insert(u"SendTo1"_s, sendTo->menuAction());
    addItem(sendTo, u"ToDesktop1"_s, u"&To Desktop"_s);
    addItem(sendTo, u"ToFloppyDriveA1"_s, u"To &FloppyDrive A:"_s);
    addItem(sendTo, u"Custom1"_s, u"&Custom"_s);
    m_archivePopup->addSeparator();
    addItem(m_archivePopup, u"SelectAll3"_s, u"&Select All"_s);
    addItem(m_archivePopup, u"InvertSelection3"_s, u"&Invert Selection"_s);
    m_archivePopup->addSeparator();
    addItem(m_archivePopup, u"Viewselectedfile1"_s, u"&View selected file"_s);
    addItem(m_archivePopup, u"Testarchive1"_s, u"&Test archive"_s);
    m_archivePopup->addSeparator();
    addItem(m_archivePopup, u"Removefiles2"_s, u"&Delete files"_s);

    m_browserPopup = new QMenu(&window);
    m_browserPopup->setObjectName(u"PopupMenu2"_s);
    addItem(m_browserPopup, u"NewArchive2"_s, u"&Create New Archive"_s);
    addItem(m_browserPopup, u"CreateDirectory2"_s, u"Make &Directory"_s);
    m_browserPopup->addSeparator();
    addItem(m_browserPopup, u"SelectAll2"_s, u"Select &All"_s);
    addItem(m_browserPopup, u"Invertselection2"_s, u"&Invert Selection"_s);
    m_browserPopup->addSeparator();
    QMenu* mode = m_browserPopup->addMenu(u"&Mode"_s);
    mode->setObjectName(u"Mode1"_s);
    // Registered the same way as the UnZip submenu above.
    m_actions.insert(u"Mode1"_s, mode->menuAction());
    addItem(mode, u"Details1"_s, u"&Show in Details "_s);
    addItem(mode, u"Short1"_s, u"Short &view"_s);
}

void CommandTable::buildToolBar(QMainWindow& window) {
    // The toolbar is owned by the window and goes into the top toolbar area.
    m_toolBar = new FlatToolBar(&window);
    m_toolBar->setObjectName(u"ToolBar1"_s);
    window.addToolBar(Qt::TopToolBarArea, m_toolBar);
    for (const ToolRow& row : kToolBar) {
        const QString item = QString::fromUtf16(row.item);
        // An empty item name marks a gap row: an 8-pixel space, no action.
        if (item.isEmpty()) {
            m_toolBar->addGap();
            continue;
        }
        // Each button's action is owned by the toolbar, starts disabled like the menu items and is
        // registered under its item name.
        auto* a = new QAction(QIcon(toolbarImage(row.image)), QString::fromUtf16(row.caption), m_toolBar);
        a->setObjectName(item);
        a->setToolTip(QString::fromUtf16(row.tooltip));
        a->setEnabled(false);
        m_toolBar->addButton(a);
        m_actions.insert(item, a);
    }
}

}  // namespace qb

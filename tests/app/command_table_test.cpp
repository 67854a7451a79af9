// The menus, pop-up menus and toolbar: every item in its place.
#include "app/command_table.h"
#include "support/window_fixture.h"
#include "widgets/flat_tool_bar.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace qb::test {
namespace {

// Checks the window's command table against a fixed layout. The menu bar's five menus and the two
// pop-up menus are flattened into strings by describe and compared whole, so an added, moved or
// renamed item fails. Further tests check shortcuts, the toolbar's buttons, captions, tooltips and
// gaps, that every visible item is enabled, and what the About and home page items do. Each test
// calls start() first to build the window.
class CommandTableTest : public WindowTest {};

// "-" for a separator, "name: caption" for an item, "> caption" for a submenu.
QStringList describe(const QMenu* menu) {
    QStringList out;
    // A submenu is matched by its caption only; its own items are compared where a test calls
    // describe on that action's menu, as for SendTo1 and Mode1.
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            out << u"-"_s;
        else if (a->menu())
            out << u"> "_s + a->text();
        else
            out << a->objectName() + u": "_s + a->text();
    }
    return out;
}

TEST_F(CommandTableTest, MainMenuHasEveryItemInPlace) {
    start();
    QStringList menus;
    for (QAction* a : window->menuBar()->actions())
        menus << a->text();
    // The menu bar's order fixes which index each describe call below reads.
    EXPECT_EQ(menus, (QStringList{u"&File"_s, u"&Action"_s, u"&Option"_s, u"&Show"_s, u"&About"_s}));

    const QList<QAction*> top = window->menuBar()->actions();
    EXPECT_EQ(describe(top[0]->menu()),
              (QStringList{u"Newarchive1: &New archive"_s, u"Opennewarchive1: &Open archive"_s,
                           u"ExtractRARArchive1: &Extract RAR Archive"_s, u"-"_s,
                           u"CreateDirectory1: &Create Directory"_s, u"-"_s, u"ShortView1: &Short View..."_s,
                           u"DetailView1: &Detail View..."_s, u"-"_s, u"Exit1: &Exit"_s}));
    EXPECT_EQ(describe(top[1]->menu()),
              (QStringList{u"AddandUpdateallfiles1: Add..."_s, u"RemovefilesDEL1: &Delete..."_s,
                           u"UnZipSelected1: &Extract.."_s, u"UnZipAllfiles1: E&xtract All..."_s, u"View1: &View"_s,
                           u"View2: &Execute"_s, u"-"_s, u"SelectAll1: Select All"_s,
                           u"InvertSelection1: Invert Selection\tCtrl+N"_s, u"-"_s, u"EXEFile1: &Make EXE File"_s,
                           u"Testfiles1: &Test"_s, u"-"_s, u"Refresh1: &Refresh"_s,
                           u"Abortoperation1: &Abort operation"_s}));
    EXPECT_EQ(describe(top[2]->menu()),
              (QStringList{u"Enviroment1: &Enviroment..."_s, u"-"_s, u"Beepafteroperation1: Beep after operation"_s,
                           u"Viewtoolbar1: &View toolbar"_s}));
    EXPECT_EQ(describe(top[3]->menu()), (QStringList{u"Browser1: &Browser Mode"_s}));
    EXPECT_EQ(describe(top[4]->menu()),
              (QStringList{u"homepa: WWW HomePage..."_s, u"-"_s, u"About2: &About Quillbark..."_s,
                           u"Getstat: zipstat"_s, u"unzipstat1: unzipstat"_s}));

    // The two stat items are in the About menu but hidden, and both Beep after operation and View
    // toolbar start checked.
    CommandTable& c = window->commands();
    EXPECT_FALSE(c.action(u"Getstat"_s)->isVisible());
    EXPECT_FALSE(c.action(u"unzipstat1"_s)->isVisible());
    EXPECT_TRUE(c.action(u"Beepafteroperation1"_s)->isChecked());
    EXPECT_TRUE(c.action(u"Viewtoolbar1"_s)->isChecked());
    EXPECT_EQ(c.action(u"AddandUpdateallfiles1"_s)->toolTip(), u"Add all files to archive [update+upgrade]"_s);
}

TEST_F(CommandTableTest, ShortcutsAndTheSharedCtrlN) {
    start();
    CommandTable& c = window->commands();
    struct Case {
        const char16_t* item;
        QKeySequence key;
    };
    // InvertSelection1 shows Ctrl+N only inside its caption text, so its expected shortcut is
    // empty; Ctrl+N belongs to Newarchive1 alone, since two actions holding the same key would
    // make it ambiguous in Qt.
    const Case cases[] = {
        {u"Newarchive1", QKeySequence(Qt::CTRL | Qt::Key_N)},  {u"Exit1", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {u"UnZipAllfiles1", QKeySequence(Qt::CTRL | Qt::Key_U)}, {u"SelectAll1", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {u"Testfiles1", QKeySequence(Qt::CTRL | Qt::Key_T)},    {u"RemovefilesDEL1", QKeySequence(Qt::Key_Delete)},
        {u"InvertSelection1", QKeySequence()},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.action(QString::fromUtf16(k.item))->shortcut(), k.key) << QString::fromUtf16(k.item).toStdString();
}

TEST_F(CommandTableTest, PopupMenusHaveEveryItemInPlace) {
    start();
    CommandTable& c = window->commands();
    EXPECT_EQ(describe(c.archivePopup()),
              (QStringList{u"Removefiles1: &Browser mode"_s, u"> &UnZip"_s, u"-"_s, u"SelectAll3: &Select All"_s,
                           u"InvertSelection3: &Invert Selection"_s, u"-"_s,
                           u"Viewselectedfile1: &View selected file"_s, u"Testarchive1: &Test archive"_s, u"-"_s,
                           u"Removefiles2: &Delete files"_s}));
    EXPECT_EQ(describe(c.action(u"SendTo1"_s)->menu()),
              (QStringList{u"ToDesktop1: &To Desktop"_s, u"ToFloppyDriveA1: To &FloppyDrive A:"_s,
                           u"Custom1: &Custom"_s}));
    // The browser pop-up ends in the Mode submenu, whose two style items are checked next.
    EXPECT_EQ(describe(c.browserPopup()),
              (QStringList{u"NewArchive2: &Create New Archive"_s, u"CreateDirectory2: Make &Directory"_s, u"-"_s,
                           u"SelectAll2: Select &All"_s, u"Invertselection2: &Invert Selection"_s, u"-"_s,
                           u"> &Mode"_s}));
    EXPECT_EQ(describe(c.action(u"Mode1"_s)->menu()),
              (QStringList{u"Details1: &Show in Details "_s, u"Short1: Short &view"_s}));
}

TEST_F(CommandTableTest, ToolbarButtonsWithCaptionsTooltipsAndGaps) {
    start();
    QStringList shown;
    for (QAction* a : window->commands().toolBar()->actions()) {
        // Separators and nameless actions both count as gaps, shown as a bar.
        if (a->isSeparator() || a->objectName().isEmpty()) {
            shown << u"|"_s;
            continue;
        }
        shown << a->objectName() + u" "_s + a->text() + u" / "_s + a->toolTip();
        auto* button = qobject_cast<QToolButton*>(window->commands().toolBar()->widgetForAction(a));
        ASSERT_NE(button, nullptr);
        // Every button has the same fixed size and puts its caption under its icon.
        EXPECT_EQ(button->size(), QSize(53, 52));
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_FALSE(a->icon().isNull());
    }
    // The spaces padding the Add and Setup captions are part of the expected text.
    EXPECT_EQ(shown, (QStringList{u"ToolButton4 New / Create New Archive"_s,
                                  u"ToolButton5    Add    / Create New files or Add to open Archive"_s,
                                  u"ToolButton9 Extract / Extract selected files"_s,
                                  u"ToolButton6 Delete / Delete files from Archive"_s, u"|"_s,
                                  u"ToolButton8 Repair / Repair broken archive"_s,
                                  u"ToolButton1 SFX / Make SFX Extractor"_s,
                                  u"ToolButton10    Setup    / Change configuration of Quillbark"_s, u"|"_s,
                                  u"ToolButton2 Abort / Abort operation"_s}));
    // The toolbar's height is fixed as well, a few pixels taller than its buttons.
    EXPECT_EQ(window->commands().toolBar()->height(), 57);
}

TEST_F(CommandTableTest, EveryItemHasItsCommand) {
    start();
    // An item without a handler would stay disabled.
    for (QAction* item : window->commands().actions()) {
        // Hidden items, such as the two stat entries, are left out of the check.
        if (item->isVisible()) {
            EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
        }
    }
}

TEST_F(CommandTableTest, AboutAndHomePage) {
    start();
    // The queued handler closes the dialog with result 0, so About records one modal call without
    // waiting for a person.
    platform.answerModal([](QDialog&) { return 0; });
    window->commands().action(u"About2"_s)->trigger();
    ASSERT_EQ(platform.callsOfKind(u"modal"_s).size(), 1);
    EXPECT_EQ(platform.callsOfKind(u"modal"_s)[0].caption, u"Form6"_s);
    // The home page item goes to the shell with an https address rather than opening a dialog.
    window->commands().action(u"homepa"_s)->trigger();
    ASSERT_EQ(platform.shellOpened.size(), 1);
    EXPECT_TRUE(platform.shellOpened[0].startsWith(u"https://"_s));
}

}  // namespace
}  // namespace qb::test

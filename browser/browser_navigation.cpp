/*
 * Acts on the browser list from its keys, double clicks and commands: opening the selected row,
 * changing folder and creating a folder. Every action works on the process's current folder, which
 * QDir::setCurrent changes, and ends with a refresh through Browser1Click or runShowStep so the
 * list follows that folder.
 */
#include "browser/browser_navigation.h"

#include "app/window_context.h"
#include "archive_view/archive_commands.h"
#include "browser/browser_list_model.h"
#include "browser/selection_commands.h"
#include "platform/platform_services.h"
#include "widgets/report_list_view.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace qb {

// The same first-dot rule as extensText: "backup.zip" matches, while "backup.tar.zip" gives
// "TAR.ZIP" and does not.
bool isZipRowName(const QString& name) {
    const qsizetype dot = name.left(std::max<qsizetype>(0, name.size() - 1)).indexOf(u'.');
    return dot >= 0 && name.mid(dot + 1).toUpper() == u"ZIP"_s;
}

namespace {
// The first selected row of the browser list; nothing when none is selected.
const BrowserRow* firstSelectedRow(WindowContext& window) {
    const QList<int> rows = window.browserList().selectedRows();
    // A selected row beyond the model's rows counts as no selection.
    if (rows.isEmpty() || rows.first() >= window.browserModel().rowCount())
        return nullptr;
    return &window.browserModel().row(rows.first());
}
}  // namespace

void openBrowserRow(WindowContext& window) {
    const BrowserRow* row = firstSelectedRow(window);
    if (!row)
        return;
    // Copied so the name outlives the row pointer, which points into the model's rows.
    const QString name = row->name;
    // Folder rows are recognised by their Size text; file sizes always end in " Kb", so no file
    // row can match.
    if (row->size == u"Folder"_s) {
        QDir::setCurrent(name);  // a folder that cannot be entered lists the current one again
        window.Browser1Click();
        return;
    }
    if (isZipRowName(name)) {
        // Made absolute against the current folder, since row names are relative to it.
        listArchiveAt(window, QFileInfo(name).absoluteFilePath());
        return;
    }
    window.platform().openWithShell(name);
}

void browserKeyPressed(WindowContext& window, QKeyEvent* event) {
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        // Esc runs Delete, which does nothing in the browser view.
        break;
    case Qt::Key_Plus:
        // Only the keypad plus selects; the main-keyboard key returns without accepting, so the
        // event goes on to other handlers.
        if (!keypad)
            return;
        selectAll(window);
        break;
    case Qt::Key_Asterisk:
    case Qt::Key_Slash:
        if (!keypad)
            return;
        invertSelection(window);
        break;
    case Qt::Key_F3:
        // F3 is accepted even when no row is selected.
        if (const BrowserRow* row = firstSelectedRow(window))
            window.platform().startTextEditor(row->name);
        break;
    case Qt::Key_F5:
        window.Browser1Click();
        break;
    case Qt::Key_F7:
        createDirectory(window);
        break;
    default:
        return;
    }
    event->accept();
}

void changeFolder(WindowContext& window) {
    const std::optional<QString> folder = window.platform().chooseFolder(u"Please specify directory to UnZip"_s);
    // Cancelling the folder choice leaves the current folder and the list as they are.
    if (!folder)
        return;
    QDir::setCurrent(*folder);
    window.runShowStep();
}

void createDirectory(WindowContext& window) {
    PlatformServices& platform = window.platform();
    if (!window.browserViewShowing()) {
        platform.showMessage(u"Quillbark"_s, u"Sorry, only for Browser Mode"_s, MessageIcon::None, OkButton);
        return;
    }
    const QString name = platform.inputText(u"New Directory"_s, u"Type name"_s, QString()).value_or(QString());
    // An empty or cancelled name skips the creation but still refreshes the list. A name taken by
    // a file passes this check, and mkdir then fails.
    if (!name.isEmpty() && QFileInfo(name).isDir()) {
        platform.showMessage(u"Quillbark"_s, u"Sorry, directory alredy exists"_s, MessageIcon::None, OkButton);
        return;
    }
    if (!name.isEmpty())
        QDir().mkdir(name);  // a failure shows as a refresh without the new folder
    window.Browser1Click();
}

}  // namespace qb

/*
 * Opens one archive entry outside the program. Both commands extract the first selected row's
 * stored path into the window's private temporary folder and pass the file on: View to the text
 * editor, Execute to the shell. Execute always extracts without folders. View uses the
 * PreservePaths value already set, and extractedPath computes the file's location from that
 * setting.
 */
#include "extracting/view_commands.h"

#include "app/window_context.h"
#include "archive_view/archive_list_model.h"
#include "archive_view/archive_selection.h"
#include "archive_view/progress_feedback.h"
#include "platform/paths.h"
#include "platform/platform_services.h"
#include "settings/configure_dialog.h"
#include "widgets/report_list_view.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace qb {

namespace {

// The stored name of the first selected row; empty when none is selected.
QString firstSelectedPath(WindowContext& window) {
    const QStringList paths = selectedArchiveTexts(window, ArchiveListModel::PathColumn);
    return paths.isEmpty() ? QString() : paths.first();
}

void extractOne(WindowContext& window, const QString& tempFolder, const QString& storedName) {
    engine::ZipEngine& engine = window.XceedZip1;
    engine.UnzipToFolder = folderWithSeparator(tempFolder).toStdString();
    engine.ZipFilename = window.currentArchivePath().toStdString();
    engine.FilesToProcess = storedName.toStdString();
    window.runMainEngine([&engine] { return engine.ExtractFiles(); });
}

// Where an extraction put `storedName`: below the folder with its stored
// folders, or directly in it when folders were not kept.
QString extractedPath(const QString& tempFolder, const QString& storedName, bool keptFolders) {
    // Backslashes become slashes so stored folders split the same way. For example, docs\a.txt in
    // folder T gives T/docs/a.txt with folders kept and T/a.txt without.
    QString name = storedName;
    name.replace(u'\\', u'/');
    return joinPath(tempFolder, keptFolders ? name : fileNamePart(name));
}

}  // namespace

void viewEntry(WindowContext& window) {
    if (window.refuseWhenBusy())
        return;
    if (window.archiveList().isHidden())
        return;
    const QString stored = firstSelectedPath(window);
    if (stored.isEmpty())
        return;
    // Form10's temporary folder must exist, even though extraction goes to privateTempFolder. An
    // empty result from that folder also ends the command silently.
    if (!QFileInfo(window.dialogs().Form10->temporaryFolder()).isDir())
        return;
    const QString temp = window.privateTempFolder();
    if (temp.isEmpty())
        return;
    // View keeps the engine's folder option as the last command left it.
    const bool keptFolders = window.XceedZip1.PreservePaths;
    extractOne(window, temp, stored);
    window.platform().startTextEditor(extractedPath(temp, stored, keptFolders));
}

void executeEntry(WindowContext& window) {
    if (window.refuseWhenBusy())
        return;
    PlatformServices& platform = window.platform();
    if (window.archiveList().isHidden()) {
        platform.showMessage(u"Quillbark"_s, u"This function is aviable only in opened archive"_s, MessageIcon::None,
                             OkButton);
        return;
    }
    const QString temp = QFileInfo(window.dialogs().Form10->temporaryFolder()).isDir() ? window.privateTempFolder()
                                                                                       : QString();
    if (temp.isEmpty()) {
        platform.showMessage(u"Quillbark"_s, u"The TEMP Directory specified in Enviroment Option dos not exist"_s,
                             MessageIcon::None, OkButton);
        return;
    }
    const QString stored = firstSelectedPath(window);
    if (stored.isEmpty())
        return;
    // Extracting without folders places the file directly in the temporary folder, where
    // extractedPath with false looks for it. Afterwards PreservePaths is set to true, whatever it
    // was before.
    window.XceedZip1.PreservePaths = false;
    extractOne(window, temp, stored);
    window.XceedZip1.PreservePaths = true;
    platform.openWithShell(extractedPath(temp, stored, false));
}

}  // namespace qb

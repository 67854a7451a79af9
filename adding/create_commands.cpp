/*
 * Runs the New, Add and Create-from-browser commands. Each gathers file paths into the scratch
 * list Memo1, either through the Add files dialog (pickFiles) or the browser selection
 * (collectSelection), then has XceedZip1 compress them into the open archive or into a new one
 * named by askNewArchiveName. The status bar's gauge is animated while gathering. It returns to
 * percentage once the engine has run or the Save dialog is cancelled. Each compression passes
 * Memo1 with ProcessSubfolders off, since folders were already expanded into files.
 */
#include "adding/create_commands.h"

#include "adding/add_files_dialog.h"
#include "adding/folder_expansion.h"
#include "app/window_context.h"
#include "archive_view/archive_commands.h"
#include "archive_view/progress_feedback.h"
#include "browser/browser_list_model.h"
#include "settings/apply_settings.h"
#include "widgets/panel_status_bar.h"
#include "widgets/report_list_view.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace qb {

namespace {

void showGathering(WindowContext& window) {
    window.statusPanels().setGaugeStyle(PanelStatusBar::GaugeStyle::Animated);
    window.statusPanels().setPanelText(MessagePanel, u" Please wait, gathering information..."_s);
}

void endGathering(WindowContext& window) {
    window.statusPanels().setGaugeStyle(PanelStatusBar::GaugeStyle::Percentage);
    window.statusPanels().setPanelText(MessagePanel, u" "_s);
}

// Shows the Add files dialog; true when it left paths in the scratch list.
bool pickFiles(WindowContext& window, const QString& title, const QString& addCaption) {
    // The window's single Form2 instance is reused for every showing.
    AddFilesDialog& dialog = *window.dialogs().Form2;
    dialog.prepare(title, addCaption);
    window.platform().showModal(dialog);
    // An accepted dialog with no rows selected also leaves Memo1 empty, so it counts the same as a
    // cancel.
    return !window.Memo1.isEmpty();
}

// The scratch list into a new archive at the current archive path. A file
// already there is replaced only once the new archive is complete, so a
// failure, a full disk or Abort leaves it as it was.
void compressIntoNewArchive(WindowContext& window) {
    engine::ZipEngine& engine = window.XceedZip1;
    engine.ZipFilename = window.currentArchivePath().toStdString();
    engine.ProcessSubfolders = false;
    engine.FilesToProcess = window.Memo1.text().toStdString();
    // Raised only for this run and lowered right after, so later adds to an open archive still add
    // rather than replace.
    engine.OverwriteArchive = true;
    window.runMainEngine([&engine] { return engine.CompressFiles(); });
    engine.OverwriteArchive = false;
    window.statusPanels().setGaugeStyle(PanelStatusBar::GaugeStyle::Percentage);
    window.switchToArchiveView();
    refreshArchive(window);
}

// The Save dialog, then the scratch list into the archive named there.
void saveAsNewArchive(WindowContext& window) {
    const std::optional<QString> name = askNewArchiveName(window, ReplacePrompt::Ask);
    // Cancelling the Save dialog restores the gauge and message that showGathering set.
    if (!name) {
        endGathering(window);
        return;
    }
    window.setCurrentArchivePath(*name);
    compressIntoNewArchive(window);
}

void addToOpenArchive(WindowContext& window) {
    engine::ZipEngine& engine = window.XceedZip1;
    zipstat(engine, *window.dialogs().Form10);
    if (!pickFiles(window, u"Add files to Archive"_s, u"Add"_s))
        return;
    showGathering(window);
    engine.FilesToProcess = window.Memo1.text().toStdString();
    engine.ZipFilename = window.currentArchivePath().toStdString();
    engine.ProcessSubfolders = false;
    // OverwriteArchive is left false here, so the files go into the existing archive.
    window.runMainEngine([&engine] { return engine.CompressFiles(); });
    window.statusPanels().setGaugeStyle(PanelStatusBar::GaugeStyle::Percentage);
    refreshArchive(window);
}

void createFromDialog(WindowContext& window) {
    if (!pickFiles(window, u"Create new Archive - add files"_s, u"Create"_s))
        return;
    showGathering(window);
    saveAsNewArchive(window);
}

}  // namespace

std::optional<QString> askNewArchiveName(WindowContext& window, ReplacePrompt prompt) {
    const std::optional<QString> chosen = window.platform().chooseSaveFile(
        u"Create archive"_s, u"Standard ZIP Archive (*.ZIP *.zip)"_s, u"NewArchive.ZIP"_s, prompt);
    if (!chosen)
        return std::nullopt;
    QString name = *chosen;
    // Only a name with no suffix is extended: "backup" becomes "backup.ZIP", while "backup.tar" is
    // kept as it is.
    if (QFileInfo(name).suffix().isEmpty())
        name += u".ZIP"_s;
    // A relative name resolves against the process's current folder, which the Add files dialog
    // may have changed.
    return QFileInfo(name).absoluteFilePath();
}

void newArchive(WindowContext& window) {
    if (window.refuseWhenBusy())
        return;
    zipstat(window.XceedZip1, *window.dialogs().Form10);
    if (!window.browserViewShowing())
        window.Browser1Click();
    // An empty archive path makes addFiles take its create path.
    window.setCurrentArchivePath(QString());
    addFiles(window);
}

void addFiles(WindowContext& window) {
    if (window.refuseWhenBusy())
        return;
    if (!window.currentArchivePath().isEmpty())
        addToOpenArchive(window);
    else
        createFromDialog(window);
    // Runs after either path, whether the files were added, the dialog was cancelled or the engine
    // failed.
    window.XceedZip1.EncryptionPassword.clear();
}

void createArchiveFromBrowser(WindowContext& window) {
    if (window.refuseWhenBusy())
        return;
    // Exclusions left on the main engine by an earlier operation are dropped.
    window.XceedZip1.FilesToExclude.clear();
    QStringList names;
    for (int row : window.browserList().selectedRows())
        names << window.browserModel().row(row).name;
    // Set only when a folder was walked, so the status is reset only when beforeFolder changed it.
    bool searched = false;
    ExpansionOptions options;
    options.withSubfolders = true;
    options.beforeFolder = [&window, &searched] {
        searched = true;
        window.statusPanels().setPanelText(MessagePanel, u"Searching for files..."_s);
        window.statusPanels().setGaugeStyle(PanelStatusBar::GaugeStyle::Animated);
    };
    const bool collected = collectSelection(window, QDir::currentPath(), names, options);
    // When nothing was gathered, or the walk was aborted, the command returns before the Save
    // dialog appears.
    if (!collected || window.Memo1.isEmpty()) {
        if (searched)
            endGathering(window);
        return;
    }
    saveAsNewArchive(window);
}

}  // namespace qb

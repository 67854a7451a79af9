/*
 * Handles paths dropped on the main window. collectDropped first expands them into Memo1 through
 * collectSelection. Then one dropped ZIP file is opened and listed, one RAR file goes to
 * runRarExtraction, and anything else is compressed by XceedZip1 into the open archive or into a
 * new one chosen through askNewArchiveName. Every compression ends in refillArchiveList, which
 * switches to the archive view and relists the current archive.
 */
#include "adding/drop_handler.h"

#include "adding/create_commands.h"
#include "adding/folder_expansion.h"

#include "app/window_context.h"
#include "archive_view/archive_commands.h"
#include "archive_view/archive_list_model.h"
#include "archive_view/progress_feedback.h"
#include "platform/platform_services.h"
#include "rar/rar_command.h"
#include "widgets/panel_status_bar.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace qb {

// Only the last path component counts: "/tmp/a.b/file.zip" gives "ZIP", "notes." and "readme" give
// an empty string, and ".zip" gives "ZIP".
QString droppedExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toUpper();
}

namespace {

// Folders become the files under them (through the preview engine, whose
// ProcessSubfolders stays as it is), files stay as they are. False when the
// person aborted the expansion.
bool collectDropped(WindowContext& window, const QStringList& paths) {
    PanelStatusBar& bar = window.statusPanels();
    bar.setGaugeStyle(PanelStatusBar::GaugeStyle::Animated);
    // An empty folder makes pathInFolder keep each dropped path as it is, and the default options
    // walk each folder with mask "*".
    const bool collected = collectSelection(window, QString(), paths, ExpansionOptions());
    bar.setGaugeStyle(PanelStatusBar::GaugeStyle::Percentage);
    return collected;
}

// After a compression: list the current archive; a missing file leaves an empty list.
void refillArchiveList(WindowContext& window) {
    engine::ZipEngine& engine = window.XceedZip1;
    engine.FilesToProcess = "*.*";
    engine.ZipFilename = window.currentArchivePath().toStdString();
    // Cleared before the switch, so the previous archive's rows never show under the new path.
    window.archiveModel().clear();
    window.switchToArchiveView();
    if (QFileInfo(window.currentArchivePath()).isFile())
        runListingSequence(window);
}

void compress(WindowContext& window) {
    engine::ZipEngine& engine = window.XceedZip1;
    // Uses whatever file list, target and flags the caller left on the engine.
    window.runMainEngine([&engine] { return engine.CompressFiles(); });
    refillArchiveList(window);
}

// Into a new archive whose name the user gives; false when cancelled.
bool createArchive(WindowContext& window) {
    // An existing archive chosen here is added to, not replaced: the dialog does not ask.
    const std::optional<QString> target = askNewArchiveName(window, ReplacePrompt::DontAsk);
    if (!target)
        return false;
    // ZipFilename and the current archive path both take the chosen name, so the relisting shows
    // the new archive.
    window.XceedZip1.ZipFilename = target->toStdString();
    window.setCurrentArchivePath(*target);
    compress(window);
    return true;
}

}  // namespace

void dropFiles(WindowContext& window, const QStringList& paths) {
    if (paths.isEmpty() || window.refuseWhenBusy())
        return;
    // An aborted expansion ends the drop before anything is opened or compressed.
    if (!collectDropped(window, paths))
        return;
    engine::ZipEngine& engine = window.XceedZip1;
    const bool archiveOpen = !window.currentArchivePath().isEmpty();

    if (paths.size() == 1) {
        const QString& dropped = paths.first();
        // A folder is never treated as an archive, whatever its name ends with.
        const QString extension = QFileInfo(dropped).isDir() ? QString() : droppedExtension(dropped);
        if (extension == u"ZIP"_s) {
            window.archiveModel().clear();
            window.switchToArchiveView();
            const QString absolute = QFileInfo(dropped).absoluteFilePath();
            engine.FilesToProcess = "*.*";
            engine.ZipFilename = absolute.toStdString();
            window.setCurrentArchivePath(absolute);
            // The path becomes the current archive even when it is not a regular file; it is
            // listed only if it is one.
            if (QFileInfo(absolute).isFile())
                runListingSequence(window);
            return;
        }
        if (extension == u"RAR"_s) {
            runRarExtraction(window, dropped);
            return;
        }
        if (archiveOpen) {
            window.statusPanels().setPanelText(MessagePanel, u" Please wait, gathering information..."_s);
            engine.FilesToProcess = window.Memo1.text().toStdString();
            engine.ZipFilename = window.currentArchivePath().toStdString();
            // A single item added to an open archive is compressed at level 9 with paths kept.
            engine.CompressionLevel = 9;
            engine.PreservePaths = true;
            engine.ProcessSubfolders = false;
            compress(window);
            return;
        }
        engine.FilesToProcess = window.Memo1.text().toStdString();
        engine.ProcessSubfolders = false;
        createArchive(window);
        return;
    }

    // With several items and an open archive, the list goes through AddFilesToProcess after
    // clearing, and ProcessSubfolders is turned on. For a new archive, ProcessSubfolders keeps its
    // previous value.
    if (archiveOpen) {
        window.statusPanels().setPanelText(MessagePanel, u" Please wait, gathering information..."_s);
        engine.FilesToProcess.clear();
        engine.AddFilesToProcess(window.Memo1.text().toStdString());
        engine.ProcessSubfolders = true;
        engine.ZipFilename = window.currentArchivePath().toStdString();
        compress(window);
        return;
    }
    engine.FilesToProcess = window.Memo1.text().toStdString();
    createArchive(window);
}

}  // namespace qb

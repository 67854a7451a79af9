#include "adding/drop_handler.h"

#include "app/main_window.h"
#include "archive_view/archive_commands.h"
#include "archive_view/archive_list_model.h"
#include "archive_view/progress_feedback.h"
#include "platform/platform_services.h"
#include "rar/rar_command.h"
#include "widgets/panel_status_bar.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace qb {

QString droppedExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toUpper();
}

void collectPreviewedFile(MainWindow& window, const std::string& sourceFilename) {
    window.Memo1.add(QString::fromStdString(sourceFilename));
}

namespace {

// Folders become the files under them (through the preview engine), files stay as they are.
void collectDropped(MainWindow& window, const QStringList& paths) {
    window.Memo1.clear();
    PanelStatusBar& bar = window.statusPanels();
    bar.setGaugeStyle(PanelStatusBar::GaugeStyle::Animated);
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir()) {
            window.XceedZip2.FilesToProcess = (path + u"/*"_s).toStdString();
            window.XceedZip2.PreviewFiles(false);
        } else {
            window.Memo1.add(path);
        }
    }
    bar.setGaugeStyle(PanelStatusBar::GaugeStyle::Percentage);
}

// After a compression: list the current archive; a missing file leaves an empty list.
void refillArchiveList(MainWindow& window) {
    engine::ZipEngine& engine = window.XceedZip1;
    engine.FilesToProcess = "*.*";
    engine.ZipFilename = window.currentArchivePath().toStdString();
    window.archiveModel().clear();
    window.switchToArchiveView();
    if (QFileInfo(window.currentArchivePath()).isFile())
        runListingSequence(window);
}

void compress(MainWindow& window) {
    engine::ZipEngine& engine = window.XceedZip1;
    window.runMainEngine([&engine] { return engine.CompressFiles(); });
    refillArchiveList(window);
}

// Into a new archive whose name the user gives; false when cancelled.
bool createArchive(MainWindow& window) {
    const std::optional<QString> target =
        window.platform().chooseSaveFile(u"Create archive"_s, u"Standard ZIP Archive (*.ZIP *.zip)"_s,
                                         u"NewArchive.ZIP"_s);
    if (!target)
        return false;
    QString name = *target;
    if (QFileInfo(name).suffix().isEmpty())
        name += u".ZIP"_s;
    const QString absolute = QFileInfo(name).absoluteFilePath();
    window.XceedZip1.ZipFilename = absolute.toStdString();
    window.setCurrentArchivePath(absolute);
    compress(window);
    return true;
}

}  // namespace

void dropFiles(MainWindow& window, const QStringList& paths) {
    if (paths.isEmpty() || window.refuseWhenBusy())
        return;
    collectDropped(window, paths);
    engine::ZipEngine& engine = window.XceedZip1;
    const bool archiveOpen = !window.currentArchivePath().isEmpty();

    if (paths.size() == 1) {
        const QString& dropped = paths.first();
        const QString extension = QFileInfo(dropped).isDir() ? QString() : droppedExtension(dropped);
        if (extension == u"ZIP"_s) {
            window.archiveModel().clear();
            window.switchToArchiveView();
            const QString absolute = QFileInfo(dropped).absoluteFilePath();
            engine.FilesToProcess = "*.*";
            engine.ZipFilename = absolute.toStdString();
            window.setCurrentArchivePath(absolute);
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

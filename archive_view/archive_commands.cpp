/*
 * Opens and relists ZIP archives on the main engine. openArchive and refreshArchive end in
 * runListingSequence. That function sets the engine's pattern, archive name and flags from the
 * window's current archive path, then runs ListArchive through runMainEngine. onListingFile
 * appends each listed entry to the archive model. The model is cleared before every listing, so
 * rows are never repeated.
 */
#include "archive_view/archive_commands.h"

#include "app/window_context.h"
#include "archive_view/archive_list_model.h"
#include "platform/platform_services.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace qb {

void openArchive(WindowContext& window) {
    if (window.refuseWhenBusy())
        return;
    const std::optional<QString> chosen =
        window.platform().chooseOpenFile(u"Open New ZIP Archive"_s, u"Archive (*.ZIP *.zip)"_s);
    if (!chosen)
        return;
    // The chosen path is made absolute so that the stored current archive path stays absolute.
    listArchiveAt(window, QFileInfo(*chosen).absoluteFilePath());
}

void listArchiveAt(WindowContext& window, const QString& path) {
    engine::ZipEngine& engine = window.XceedZip1;
    // runListingSequence repeats these settings, reading the path back from the window.
    engine.FilesToProcess = "*.*";
    engine.ZipFilename = path.toStdString();
    window.setCurrentArchivePath(path);
    window.archiveModel().clear();
    window.switchToArchiveView();
    runListingSequence(window);
}

int runListingSequence(WindowContext& window) {
    engine::ZipEngine& engine = window.XceedZip1;
    engine.FilesToProcess = "*.*";
    engine.ZipFilename = window.currentArchivePath().toStdString();
    engine.ProcessSubfolders = true;
    engine.RequiredFileAttributes = 0;
    const int result = window.runMainEngine([&engine] { return engine.ListArchive(); });
    // Subfolder processing is switched off again so that later operations on this engine do not
    // inherit it.
    engine.ProcessSubfolders = false;
    return result;
}

void refreshArchive(WindowContext& window) {
    // In the browser view a refresh relists the current folder instead.
    if (window.browserViewShowing()) {
        window.Browser1Click();
        return;
    }
    window.archiveModel().clear();
    window.switchToArchiveView();
    // If the path is empty or no longer names a file, the refresh falls back to the browser and
    // leaves the archive list cleared.
    if (!window.currentArchivePath().isEmpty() && QFileInfo(window.currentArchivePath()).isFile()) {
        runListingSequence(window);
        return;
    }
    window.Browser1Click();
}

void onListingFile(WindowContext& window, const engine::ListingFileArgs& entry) {
    window.archiveModel().append(entry);
    // Input is processed only on some entries, so long listings stay responsive without pumping
    // events for every row.
    window.pumpEventsSometimes();
}

}  // namespace qb

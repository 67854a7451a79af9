/*
 * Extracts archive entries with the main engine. The picker commands check the view and the busy
 * state, apply Form10's extraction settings, list the entries in the Memo1 scratch and ask for a
 * folder. The pop-up commands list the selection and use the desktop or the first removable
 * volume. Each command ends in runExtraction, which hands the folder, list and archive to
 * ExtractFiles.
 */
#include "extracting/extract_commands.h"

#include "app/window_context.h"
#include "archive_view/archive_list_model.h"
#include "archive_view/archive_selection.h"
#include "platform/paths.h"
#include "platform/platform_services.h"
#include "settings/apply_settings.h"

using namespace Qt::StringLiterals;

namespace qb {

namespace {

const QString kPickerTitle = u"Please specify directory to UnZip"_s;

void runExtraction(WindowContext& window, const QString& destination) {
    engine::ZipEngine& engine = window.XceedZip1;
    engine.UnzipToFolder = folderWithSeparator(destination).toStdString();
    engine.FilesToProcess = window.Memo1.text().toStdString();
    engine.ZipFilename = window.currentArchivePath().toStdString();
    window.runMainEngine([&engine] { return engine.ExtractFiles(); });
}

// Extract and Extract All: archive view only, busy guard, extraction settings, names, folder.
void extractToPickedFolder(WindowContext& window, bool everything) {
    if (window.browserViewShowing())
        return;
    if (window.refuseWhenBusy())
        return;
    unzipstat(window.XceedZip1, *window.dialogs().Form10);
    window.Memo1.clear();
    // The single pattern "*" stands for every entry.
    if (everything)
        window.Memo1.add(u"*"_s);
    else
        addSelectedToScratch(window, ArchiveListModel::PathColumn);
    const std::optional<QString> folder = window.platform().chooseFolder(kPickerTitle);
    // Cancelling the picker stops here and leaves the list in Memo1.
    if (!folder)
        return;
    runExtraction(window, *folder);
}

// The pop-up destinations hand over the Path column too, so entries of the same
// name in other folders are not caught as well.
void extractSelectionTo(WindowContext& window, const QString& destination) {
    window.Memo1.clear();
    addSelectedToScratch(window, ArchiveListModel::PathColumn);
    runExtraction(window, destination);
    // Cleared again so the pop-up's list does not linger in the scratch.
    window.Memo1.clear();
}

}  // namespace

void extractSelected(WindowContext& window) { extractToPickedFolder(window, false); }

void extractAll(WindowContext& window) { extractToPickedFolder(window, true); }

void extractToDesktop(WindowContext& window) {
    if (window.refuseWhenBusy())
        return;
    extractSelectionTo(window, window.platform().desktopFolder());
}

void extractToRemovableDrive(WindowContext& window) {
    if (window.refuseWhenBusy())
        return;
    // The first removable volume in mountedVolumes order is used. When there is none, the user
    // gets a message.
    for (const Volume& volume : window.platform().mountedVolumes())
        if (volume.type == VolumeType::Removable) {
            extractSelectionTo(window, volume.rootPath);
            return;
        }
    window.platform().showMessage(u"Quillbark"_s, u"No removable drive is mounted."_s, MessageIcon::None, OkButton);
}

}  // namespace qb

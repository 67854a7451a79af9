/*
 * Deletes the selected archive entries after confirmation. Their stored paths go into the Memo1
 * scratch, and the engine is pointed at the current archive with a temporary file forced on. The
 * OK handler of the modal Form3 dialog runs RemoveArchiveFiles and refreshes the listing.
 */
#include "extracting/delete_command.h"

#include "app/window_context.h"
#include "archive_view/archive_commands.h"
#include "archive_view/archive_list_model.h"
#include "archive_view/archive_selection.h"
#include "extracting/delete_files_dialog.h"
#include "platform/platform_services.h"
#include "settings/configure_dialog.h"
#include "widgets/report_list_view.h"

namespace qb {

void deleteEntries(WindowContext& window) {
    if (window.browserViewShowing())
        return;
    // With nothing selected there is nothing to delete: no dialog, no removal.
    if (window.archiveList().selectedRows().isEmpty())
        return;
    if (window.refuseWhenBusy())
        return;
    engine::ZipEngine& engine = window.XceedZip1;
    window.Memo1.clear();
    addSelectedToScratch(window, ArchiveListModel::PathColumn);
    engine.FilesToProcess = window.Memo1.text().toStdString();
    engine.ZipFilename = window.currentArchivePath().toStdString();
    // Saved because the removal always uses a temporary file, and restored after the dialog
    // closes, whichever button was pressed.
    const bool usedTempFile = engine.UseTempFile;
    engine.UseTempFile = true;
    engine.TempFolder = window.dialogs().Form10->temporaryFolder().toStdString();

    DeleteFilesDialog& dialog = *window.dialogs().Form3;
    // The handlers capture window and engine by reference, so they are only valid while the modal
    // dialog runs, which is why they are reset after showModal.
    dialog.onConfirmed = [&window, &engine] {
        engine.ProcessSubfolders = true;
        window.runMainEngine([&engine] { return engine.RemoveArchiveFiles(); });
        refreshArchive(window);
    };
    dialog.onAborted = [&window] { window.Memo1.clear(); };
    window.platform().showModal(dialog);
    dialog.onConfirmed = nullptr;
    dialog.onAborted = nullptr;
    engine.UseTempFile = usedTempFile;
}

}  // namespace qb

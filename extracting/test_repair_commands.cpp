/*
 * Runs Test and Repair through the main engine. Test needs an open archive, applies Form10's
 * settings, lists the selected entries by name in the Memo1 scratch and reports pass or fail from
 * TestArchive. Repair asks for a damaged archive and a destination, clears the self-extractor stub
 * and rewrites the archive with WriteArchiveAs, showing the error number on failure.
 */
#include "extracting/test_repair_commands.h"

#include "app/window_context.h"
#include "archive_view/archive_list_model.h"
#include "archive_view/archive_selection.h"
#include "archive_view/progress_feedback.h"
#include "platform/platform_services.h"
#include "settings/apply_settings.h"
#include "widgets/panel_status_bar.h"

using namespace Qt::StringLiterals;

namespace qb {

void testArchive(WindowContext& window) {
    PlatformServices& platform = window.platform();
    if (window.refuseWhenBusy())
        return;
    if (window.currentArchivePath().isEmpty()) {
        platform.showMessage(u"Not Allowed"_s, u"Please open archive first."_s, MessageIcon::None, OkButton);
        return;
    }
    engine::ZipEngine& engine = window.XceedZip1;
    zipstat(engine, *window.dialogs().Form10);
    window.statusPanels().setPanelText(OutputPanel, u"Testing process starting..."_s);
    window.Memo1.clear();
    // The Name column is passed here, while the extract and delete commands pass the Path column.
    addSelectedToScratch(window, ArchiveListModel::NameColumn);
    engine.FilesToProcess = window.Memo1.text().toStdString();
    engine.ZipFilename = window.currentArchivePath().toStdString();
    const int result = window.runMainEngine([&engine] { return engine.TestArchive(true); });
    // Any nonzero result counts as a broken archive.
    if (result != 0)
        platform.showMessage(u"Result"_s, u"Error detected, archive is broken..."_s, MessageIcon::None, OkButton);
    else
        platform.showMessage(u"Test Result"_s, u"The tested zip file is good!"_s, MessageIcon::None, OkButton);
}

void repairArchive(WindowContext& window) {
    PlatformServices& platform = window.platform();
    if (window.refuseWhenBusy())
        return;
    const std::optional<QString> damaged =
        platform.chooseOpenFile(u"Select Archive to Repair"_s, u"Archive (*.ZIP *.zip)"_s);
    if (!damaged)
        return;
    engine::ZipEngine& engine = window.XceedZip1;
    // ZipFilename is set before the destination is asked for, so cancelling there leaves it
    // pointing at the damaged file.
    engine.ZipFilename = damaged->toStdString();
    const std::optional<QString> destination =
        platform.chooseSaveFile(u"Repaired file Saved As"_s, u"Standard ZIP Archive (*.ZIP *.zip)"_s, u"REPAIR.ZIP"_s,
                                ReplacePrompt::Ask);
    if (!destination)
        return;
    // A self-extractor made earlier leaves its stub set: the repaired copy must be a plain archive.
    engine.SfxBinaryModule.clear();
    const std::string target = destination->toStdString();
    const int result = window.runMainEngine([&engine, &target] { return engine.WriteArchiveAs(target); });
    if (result != 0)
        platform.showMessage(u"Quillbark"_s, u"Unsuccessful. Error # "_s + QString::number(result), MessageIcon::None,
                             OkButton);
    else
        platform.showMessage(u"Quillbark"_s, u"Archive repaired..."_s, MessageIcon::None, OkButton);
}

}  // namespace qb

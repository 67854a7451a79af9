/*
 * Writes the open archive as a self-extracting file. makeSelfExtractor checks that the engine is
 * idle and an archive is open, prefills the SfxDialog and hooks writeSelfExtractor to its OK
 * button. writeSelfExtractor sets up XceedZip1 from the dialog's fields and runs WriteArchiveAs.
 */
#include "adding/sfx_command.h"

#include "adding/sfx_dialog.h"
#include "app/window_context.h"
#include "platform/paths.h"
#include "platform/platform_services.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace qb {

namespace {

void inform(WindowContext& window, const QString& text) {
    window.platform().showMessage(u"Quillbark"_s, text, MessageIcon::None, OkButton);
}

// OK of the dialog: false keeps the dialog open.
bool writeSelfExtractor(WindowContext& window, const SfxDialog& dialog) {
    if (dialog.outputFile().isEmpty()) {
        inform(window, u"Not define Output file"_s);
        return false;
    }
    // The stub must sit in the executable's folder as "sfx.bin"; without it nothing is written and
    // the dialog stays open.
    const QString stub = joinPath(window.platform().executableFolder(), u"sfx.bin"_s);
    if (!QFileInfo(stub).isFile()) {
        inform(window, u"SFX Module not found. Please put SFX.BIN to Quillbark Folder"_s);
        return false;
    }
    engine::ZipEngine& engine = window.XceedZip1;
    engine.SfxBinaryModule = stub.toStdString();
    engine.ZipFilename = window.currentArchivePath().toStdString();
    engine.SfxDefaultPassword = dialog.password().toStdString();
    engine.SfxDefaultUnzipToFolder = dialog.outputFolder().toStdString();
    engine.SetSfxMessage(3, dialog.introMessage().toStdString());
    engine.SetSfxString(1, dialog.introCaption().toStdString());
    const std::string destination = dialog.outputFile().toStdString();
    // Returns true whatever the engine reports, so the dialog closes after any write attempt.
    window.runMainEngine([&engine, &destination] { return engine.WriteArchiveAs(destination); });
    return true;
}

}  // namespace

void makeSelfExtractor(WindowContext& window) {
    if (window.engineRunning()) {
        inform(window, u"Quillbark ZIP are Working at this time..."_s);
        return;
    }
    if (window.currentArchivePath().isEmpty()) {
        inform(window, u"Please open some ZIP archive first..."_s);
        return;
    }
    SfxDialog& dialog = *window.dialogs().Form7;
    // Each showing proposes "archive.run" in the home folder, replacing the previous choice.
    dialog.setOutputFile(joinPath(QDir::homePath(), u"archive.run"_s));
    // The handler holds references to the window and to its Form7 instance, and is replaced on
    // every call.
    dialog.onOk = [&window, &dialog] { return writeSelfExtractor(window, dialog); };
    window.platform().showModal(dialog);
}

}  // namespace qb

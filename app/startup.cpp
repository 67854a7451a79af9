/*
 * Builds the main window first, because every dialog takes it, its engine or the platform as
 * parent or argument. It then gathers the dialogs into one Dialogs value and hands it over.
 */
#include "app/startup.h"

#include "adding/add_files_dialog.h"
#include "adding/password_dialog.h"
#include "adding/sfx_dialog.h"
#include "app/about_dialog.h"
#include "app/main_window.h"
#include "extracting/delete_files_dialog.h"
#include "extracting/medium_info_dialog.h"
#include "settings/configure_dialog.h"

namespace qb {

std::unique_ptr<MainWindow> createWindows(PlatformServices& platform, const QStringList& arguments) {
    auto window = std::make_unique<MainWindow>(platform, arguments);
    Dialogs d;
    // This dialog takes the window itself as a reference; the others take it only as a Qt parent
    // pointer.
    d.Form2 = new AddFilesDialog(*window);
    d.Form3 = new DeleteFilesDialog(window.get());
    d.PasswordDlg = new PasswordDialog(window->XceedZip1, platform, window.get());
    d.Form6 = new AboutDialog(window.get());
    d.Form7 = new SfxDialog(window.get());
    d.Form10 = new ConfigureDialog(platform, window.get());
    d.Form5 = new MediumInfoDialog(window.get());
    // The window's dialogs() stay null until this call, so nothing run by the window's constructor
    // may use them.
    window->setDialogs(d);
    return window;
}

}  // namespace qb

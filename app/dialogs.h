#pragma once
// The dialogs of the program, created once at start in this order and kept for the whole run.

namespace qb {

class AddFilesDialog;
class DeleteFilesDialog;
class PasswordDialog;
class AboutDialog;
class SfxDialog;
class ConfigureDialog;
class MediumInfoDialog;

struct Dialogs {
    AddFilesDialog* Form2 = nullptr;
    DeleteFilesDialog* Form3 = nullptr;
    PasswordDialog* PasswordDlg = nullptr;
    AboutDialog* Form6 = nullptr;
    SfxDialog* Form7 = nullptr;
    ConfigureDialog* Form10 = nullptr;
    MediumInfoDialog* Form5 = nullptr;
};

}  // namespace qb

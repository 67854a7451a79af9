#pragma once
// Start-up: the main window and then every dialog, in a fixed order, all kept
// for the whole run.

#include <QStringList>

#include <memory>

namespace qb {

class MainWindow;
class PlatformServices;

// Creates the main window (Form1), then Form2, Form3, PasswordDlg, Form6, Form7,
// Form10 and Form5, and hands the dialogs to the window. Nothing is shown yet.
std::unique_ptr<MainWindow> createWindows(PlatformServices& platform, const QStringList& arguments);

}  // namespace qb

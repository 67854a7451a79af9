#pragma once
// PlatformServices: every interaction that waits for the person or leaves the
// program. The window calls these and nothing else for message boxes, file and
// folder dialogs, input boxes, modal dialogs, the shell, the editor and the beep,
// so tests can script the answers (tests/support/scripted_platform_services.h).
// All functions are called on the user-interface thread.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QDialog;
class QMimeData;
class QWidget;

namespace qb {

enum class MessageIcon { None, Error, Information, Warning, Question };

// The buttons a message box offers and the one pressed; values combine as flags.
enum MessageButton : int {
    NoButton = 0,
    OkButton = 0x1,
    CancelButton = 0x2,
    YesButton = 0x4,
    NoButtonAnswer = 0x8,
    AbortButton = 0x10,
    RetryButton = 0x20,
    IgnoreButton = 0x40,
};

// Whether a Save dialog asks before it accepts the name of an existing file.
enum class ReplacePrompt { Ask, DontAsk };

enum class VolumeType { Fixed, Removable, Remote, CdRom, Other };

struct Volume {
    QString rootPath;     // the mount point
    QString displayName;
    VolumeType type = VolumeType::Other;
};

class PlatformServices {
public:
    virtual ~PlatformServices() = default;

    // Shows a modal message box. `caption` is the window title exactly as given.
    // Returns the button pressed (CancelButton, or the only button, when closed otherwise).
    virtual MessageButton showMessage(const QString& caption, const QString& text, MessageIcon icon,
                                      int buttons) = 0;

    // Folder picker owned by the main window; nothing when cancelled.
    virtual std::optional<QString> chooseFolder(const QString& title) = 0;

    // Open / Save file dialogs. `filters` uses Qt's "Name (*.ext)" form, ";;"-separated.
    virtual std::optional<QString> chooseOpenFile(const QString& title, const QString& filters) = 0;
    virtual std::optional<QString> chooseSaveFile(const QString& title, const QString& filters,
                                                  const QString& suggestedPath, ReplacePrompt prompt) = 0;

    // Input box: a caption, a prompt and an editable text; nothing when cancelled.
    virtual std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                             const QString& initialText) = 0;

    // Shows one of our dialogs modally and returns its result (QDialog::Accepted / Rejected).
    virtual int showModal(QDialog& dialog) = 0;

    // Runs a drag of `data` (owned by the drag from now on) out of `source`,
    // offering only the move action and no drag picture; returns when the drag
    // is over, with the action the target took (Qt::IgnoreAction when none).
    // The target reads the data while the drag runs, possibly only at the drop.
    virtual int dragOut(QWidget& source, QMimeData* data) = 0;

    // Opens a document or address with the desktop's default action; a program
    // file with its execute bit set is started in its own folder.
    virtual bool openWithShell(const QString& pathOrUrl) = 0;

    // Starts the desktop's plain-text editor on one file (the path is one argument).
    virtual bool startTextEditor(const QString& path) = 0;

    virtual void beep() = 0;

    // Folders and volumes: answered at once, no person involved.
    virtual QString desktopFolder() = 0;
    virtual QString temporaryFolder() = 0;   // ends with '/'
    virtual QString executableFolder() = 0;
    // The user's configuration folder for this program (may not exist yet).
    virtual QString configFolder() = 0;
    virtual QList<Volume> mountedVolumes() = 0;
};

}  // namespace qb

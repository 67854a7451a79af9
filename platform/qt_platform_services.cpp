/*
 * Implements the platform services for a Qt desktop. Message boxes, file and folder pickers, text
 * input, modal dialogs and drags open over the window held in m_parent. Shell launches, folder
 * lookups and the volume list go straight to Qt and the operating system. Pickers and text input
 * return std::nullopt on cancel, so callers test the optional rather than an empty string.
 */
#include "platform/qt_platform_services.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDrag>
#include <QMimeData>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace qb {

namespace {

QMessageBox::Icon toQtIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// Pairs each of our button flags with Qt's standard button; showMessage walks it both to add the
// requested buttons and to map the pressed one back.
struct ButtonMap {
    MessageButton ours;
    QMessageBox::StandardButton qt;
};
constexpr ButtonMap kButtons[] = {
    {OkButton, QMessageBox::Ok},       {CancelButton, QMessageBox::Cancel},
    {YesButton, QMessageBox::Yes},     {NoButtonAnswer, QMessageBox::No},
    {AbortButton, QMessageBox::Abort}, {RetryButton, QMessageBox::Retry},
    {IgnoreButton, QMessageBox::Ignore},
};

// The block device behind a mount ("/dev/sdb1" -> "sdb"), for the removable flag in sysfs.
bool isRemovableDevice(const QByteArray& device) {
    if (!device.startsWith("/dev/"))
        return false;
    // Drops the "/dev/" prefix; for example "/dev/nvme0n1p2" loses its digits to become
    // "nvme0n1p", then its 'p' to become "nvme0n1", whose flag is /sys/block/nvme0n1/removable.
    QString name = QString::fromLocal8Bit(device.mid(5));
    // Partitions live under their disk: strip trailing digits (and the 'p' of nvme/mmc partitions).
    while (!name.isEmpty() && name.back().isDigit())
        name.chop(1);
    if (name.endsWith(u'p') && (name.startsWith(u"mmcblk"_s) || name.startsWith(u"nvme"_s)))
        name.chop(1);
    QFile flag(u"/sys/block/"_s + name + u"/removable"_s);
    if (!flag.open(QIODevice::ReadOnly))
        return false;
    return flag.readAll().trimmed() == "1";
}

VolumeType volumeTypeOf(const QStorageInfo& storage) {
    // The file system type is tested before the device, so an optical or listed network file
    // system keeps that type even when its device is removable.
    const QByteArray fs = storage.fileSystemType();
    if (fs == "iso9660" || fs == "udf")
        return VolumeType::CdRom;
    static const QByteArrayList remote = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "9p", "afs"};
    if (remote.contains(fs))
        return VolumeType::Remote;
    if (isRemovableDevice(storage.device()))
        return VolumeType::Removable;
    if (storage.device().startsWith("/dev/"))
        return VolumeType::Fixed;
    return VolumeType::Other;
}

}  // namespace

QtPlatformServices::QtPlatformServices(QWidget* parentWindow) : m_parent(parentWindow) {}

void QtPlatformServices::setParentWindow(QWidget* parentWindow) { m_parent = parentWindow; }

MessageButton QtPlatformServices::showMessage(const QString& caption, const QString& text, MessageIcon icon,
                                              int buttons) {
    // `buttons` is a bit set of MessageButton flags; the box starts with no buttons and gets one
    // Qt button per set flag.
    QMessageBox box(toQtIcon(icon), caption, text, QMessageBox::NoButton, m_parent);
    for (const ButtonMap& b : kButtons)
        if (buttons & b.ours)
            box.addButton(b.qt);
    // With no flag set an OK button is added, so the box is never shown without a button.
    if (buttons == NoButton)
        box.addButton(QMessageBox::Ok);
    // exec returns the pressed standard button; for buttons = YesButton | NoButtonAnswer, pressing
    // No gives QMessageBox::No, which maps back to NoButtonAnswer.
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const ButtonMap& b : kButtons)
        if (b.qt == pressed)
            return b.ours;
    // A result not in the table falls back to Cancel when it was offered, otherwise to OK.
    return (buttons & CancelButton) ? CancelButton : OkButton;
}

std::optional<QString> QtPlatformServices::chooseFolder(const QString& title) {
    const QString folder = QFileDialog::getExistingDirectory(m_parent, title, QDir::currentPath(),
                                                             QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

std::optional<QString> QtPlatformServices::chooseOpenFile(const QString& title, const QString& filters) {
    const QString file = QFileDialog::getOpenFileName(m_parent, title, QDir::currentPath(), filters);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

std::optional<QString> QtPlatformServices::chooseSaveFile(const QString& title, const QString& filters,
                                                          const QString& suggestedPath, ReplacePrompt prompt) {
    // ReplacePrompt::Ask keeps Qt's overwrite confirmation; any other value turns it off.
    const QFileDialog::Options options =
        prompt == ReplacePrompt::Ask ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite;
    const QString file = QFileDialog::getSaveFileName(m_parent, title, suggestedPath, filters, nullptr, options);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

std::optional<QString> QtPlatformServices::inputText(const QString& caption, const QString& prompt,
                                                     const QString& initialText) {
    bool ok = false;
    // `ok` separates a cancel from accepting an empty line: the latter returns an empty string,
    // not std::nullopt.
    const QString text = QInputDialog::getText(m_parent, caption, prompt, QLineEdit::Normal, initialText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

int QtPlatformServices::showModal(QDialog& dialog) { return dialog.exec(); }

int QtPlatformServices::dragOut(QWidget& source, QMimeData* data) {
    // Parented to `source`, the drag is deleted with that widget, and QDrag takes ownership of
    // `data`; only a move is offered.
    auto* drag = new QDrag(&source);
    drag->setMimeData(data);
    return drag->exec(Qt::MoveAction, Qt::MoveAction);
}

bool QtPlatformServices::openWithShell(const QString& pathOrUrl) {
    const QFileInfo info(pathOrUrl);
    // An executable file is started detached with no arguments and its own folder as the working
    // directory.
    if (info.isFile() && info.isExecutable())
        return QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath());
    // Any other existing path opens as a local file URL with the desktop's default handler; a
    // string naming no file is parsed as a URL as it stands.
    const QUrl url = info.exists() ? QUrl::fromLocalFile(info.absoluteFilePath()) : QUrl(pathOrUrl);
    return QDesktopServices::openUrl(url);
}

bool QtPlatformServices::startTextEditor(const QString& path) {
    static const QStringList editors = {u"gnome-text-editor"_s, u"gedit"_s,  u"kate"_s,       u"mousepad"_s,
                                        u"xed"_s,               u"pluma"_s,  u"featherpad"_s, u"leafpad"_s};
    // The first editor found on PATH in list order gets the file, and its start result is returned
    // even on failure, without trying the next one.
    for (const QString& editor : editors) {
        const QString program = QStandardPaths::findExecutable(editor);
        if (!program.isEmpty())
            return QProcess::startDetached(program, {path});
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void QtPlatformServices::beep() { QApplication::beep(); }

QString QtPlatformServices::desktopFolder() {
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        desktop = QDir::homePath() + u"/Desktop"_s;
    // Creates the folder when missing so callers can write into it; a failure to create is not
    // reported.
    QDir().mkpath(desktop);
    return desktop;
}

QString QtPlatformServices::temporaryFolder() {
    QString temp = QDir::tempPath();
    // Always ends in '/', so "/tmp" becomes "/tmp/" and callers can append a file name directly.
    if (!temp.endsWith(u'/'))
        temp += u'/';
    return temp;
}

QString QtPlatformServices::executableFolder() { return QCoreApplication::applicationDirPath(); }

QString QtPlatformServices::configFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QList<Volume> QtPlatformServices::mountedVolumes() {
    QList<Volume> volumes;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        if (!storage.isValid() || !storage.isReady())
            continue;
        Volume v{storage.rootPath(), storage.displayName(), volumeTypeOf(storage)};
        // A volume mounted at "/" goes to the front of the list; the others keep the order Qt
        // reports.
        if (v.rootPath == u"/"_s)
            volumes.prepend(v);
        else
            volumes.append(v);
    }
    return volumes;
}

}  // namespace qb

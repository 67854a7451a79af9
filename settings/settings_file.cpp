/*
 * Locates, reads and writes the thirteen-line settings file. settingsFilePath chooses the folder
 * on each call from the marker file and the state of the executable's folder. readSettingsLines
 * and writeSettingsLines then work on that path alone, and both convert through the local 8-bit
 * encoding so that what is written reads back the same.
 */
#include "settings/settings_file.h"

#include "platform/platform_services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace qb {

namespace {
const QString kFileName = u"zipcfg.dat"_s;
// Installed copies carry this file beside the executable: their settings live
// in each user's configuration folder, even for a user (root) who could write
// into the program's folder.
const QString kInstalledMarker = u"settings-in-user-folder"_s;

bool folderIsWritable(const QString& folder) {
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}
}  // namespace

QString settingsFilePath(PlatformServices& platform) {
    const QDir folder(platform.executableFolder());
    const QString beside = folder.filePath(kFileName);
    // The marker overrides everything else: when it is present, the file beside the executable is
    // ignored even if it exists.
    const bool installed = QFileInfo::exists(folder.filePath(kInstalledMarker));
    // An existing file beside the executable keeps being used even when its folder is no longer
    // writable.
    if (!installed && (QFileInfo::exists(beside) || folderIsWritable(platform.executableFolder())))
        return beside;
    return QDir(platform.configFolder()).filePath(kFileName);
}

std::optional<QStringList> readSettingsLines(const QString& path) {
    QFile file(path);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QStringList lines;
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        if (const qsizetype eof = bytes.indexOf('\x1a'); eof >= 0)
            bytes.truncate(eof);
        qsizetype start = 0;
        // Reading stops after thirteen lines, so anything beyond them is dropped; a CR, an LF or a
        // CR LF each ends one line.
        while (start < bytes.size() && lines.size() < kSettingsLines) {
            qsizetype end = start;
            while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
                ++end;
            lines.append(QString::fromLocal8Bit(bytes.mid(start, end - start)));
            if (end < bytes.size() && bytes[end] == '\r')
                ++end;
            if (end < bytes.size() && bytes[end] == '\n')
                ++end;
            start = end;
        }
    }
    // A short or unreadable file is padded so that callers can index all thirteen lines.
    while (lines.size() < kSettingsLines)
        lines.append(QString());
    return lines;
}

bool writeSettingsLines(const QString& path, const QStringList& lines, QString* error) {
    // Creates the configuration folder on the first save; if that fails, the failure surfaces when
    // the file is opened below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toLocal8Bit() + "\r\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace qb

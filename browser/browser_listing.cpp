#include "browser/browser_listing.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace qb {

namespace {

struct FolderEntry {
    QString name;
    bool folder = false;
    bool hidden = false;
    bool readOnly = false;
    bool system = false;
    qint64 size = 0;
    qint64 mtime = 0;
};

// Attribute letters in their fixed order: R read-only, H hidden, S system, D folder.
QString attributeLetters(const FolderEntry& e) {
    QString letters;
    if (e.readOnly)
        letters += u'R';
    if (e.hidden)
        letters += u'H';
    if (e.system)
        letters += u'S';
    if (e.folder)
        letters += u'D';
    return letters;
}

std::vector<FolderEntry> enumerate(const QString& folder) {
    std::vector<FolderEntry> entries;
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return entries;
    const int dirFd = dirfd(dir);
    while (const dirent* d = readdir(dir)) {
        FolderEntry e;
        e.name = QFile::decodeName(d->d_name);
        struct stat st {};
        // Follow links (a link to a folder is a folder); a dangling link is shown as itself.
        if (fstatat(dirFd, d->d_name, &st, 0) != 0 && fstatat(dirFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        e.folder = S_ISDIR(st.st_mode);
        e.system = !e.folder && !S_ISREG(st.st_mode);
        e.readOnly = !(st.st_mode & S_IWUSR);
        e.hidden = e.name.startsWith(u'.') && e.name != u"."_s && e.name != u".."_s;
        e.size = e.folder ? 0 : static_cast<qint64>(st.st_size);
        e.mtime = static_cast<qint64>(st.st_mtime);
        entries.push_back(std::move(e));
    }
    closedir(dir);
    return entries;
}

}  // namespace

qint64 roundedKilobytes(qint64 bytes) {
    const qint64 whole = bytes / 1024;
    const qint64 rest = bytes % 1024;
    if (rest > 512 || (rest == 512 && (whole % 2) == 1))
        return whole + 1;
    return whole;
}

QString extensText(const QString& name) {
    const qsizetype dot = name.left(std::max<qsizetype>(0, name.size() - 1)).indexOf(u'.');
    if (dot < 0)
        return {};
    return name.mid(dot + 1).toUpper();
}

int browserFileIcon(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return 0;
    const QString ext = name.mid(dot + 1);
    for (const char16_t* program : {u"COM", u"EXE", u"BAT"})
        if (ext.compare(QString::fromUtf16(program), Qt::CaseInsensitive) == 0)
            return 7;
    for (const char16_t* page : {u"HTM", u"HTML"})
        if (ext.compare(QString::fromUtf16(page), Qt::CaseInsensitive) == 0)
            return 8;
    return 0;
}

QString browserTimeText(const QDateTime& when, const QLocale& locale) {
    QString separator = u":"_s;
    const QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    for (QChar c : timeFormat)
        if (!c.isLetter() && !c.isSpace()) {
            separator = c;
            break;
        }
    return locale.toString(when, u"d.M.yyyy H"_s + separator + u"mm"_s);
}

BrowserListing listFolder(const QString& folder, const QLocale& locale) {
    BrowserListing listing;
    const std::vector<FolderEntry> entries = enumerate(folder);
    const auto timeOf = [&locale](const FolderEntry& e) {
        // Two-second resolution, as the file times of archives have.
        return browserTimeText(QDateTime::fromSecsSinceEpoch(e.mtime - (e.mtime & 1)).toLocalTime(), locale);
    };
    for (const FolderEntry& e : entries) {
        if (!e.folder || e.name == u"."_s)
            continue;
        listing.rows.push_back({e.name, u"Folder"_s, timeOf(e), attributeLetters(e), QString(), e.hidden ? 1 : 2});
        if (e.name != u".."_s)
            ++listing.folders;
    }
    for (const FolderEntry& e : entries) {
        if (e.folder || e.name == u"."_s)
            continue;
        const qint64 kb = roundedKilobytes(e.size);
        listing.kilobytes += kb;
        listing.rows.push_back({e.name, QString::number(kb) + u" Kb"_s, timeOf(e), attributeLetters(e),
                                extensText(e.name), browserFileIcon(e.name)});
    }
    return listing;
}

QString browserSummary(const BrowserListing& listing) {
    return u" "_s + QString::number(listing.folders) + u" Folders and "_s + QString::number(listing.kilobytes) +
           u" kB in files"_s;
}

}  // namespace qb

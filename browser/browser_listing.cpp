/*
 * Builds the browser rows of one folder from the POSIX directory API. enumerate reads each entry
 * and stats it into a FolderEntry, and listFolder then turns those entries into BrowserRow texts
 * in two passes, folders before files, while counting folders and summing rounded kilobytes.
 * attributeLetters, extensText, browserFileIcon and FileTimeTexts make the single cell texts;
 * FileTimeTexts keeps the last time text between calls, so one instance is made per listing.
 * browserTimeText is the locale-driven form of the same time text and also serves the column
 * measuring in the list model.
 */
#include "browser/browser_listing.h"

#include "widgets/icons.h"

#include <QFile>

#include <array>
#include <ctime>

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
// The sixteen texts are made once and shared by every row.
const QString& attributeLetters(const FolderEntry& e) {
    // Indexed by the four flags as bits R=8, H=4, S=2, D=1 and built on first use; for example a
    // read-only folder is 8|1 = 9, whose text is "RD".
    static const std::array<QString, 16> texts = [] {
        std::array<QString, 16> all;
        for (int bits = 0; bits < 16; ++bits) {
            QString letters;
            if (bits & 8)
                letters += u'R';
            if (bits & 4)
                letters += u'H';
            if (bits & 2)
                letters += u'S';
            if (bits & 1)
                letters += u'D';
            all[static_cast<std::size_t>(bits)] = letters;
        }
        return all;
    }();
    return texts[static_cast<std::size_t>((e.readOnly ? 8 : 0) | (e.hidden ? 4 : 0) | (e.system ? 2 : 0) |
                                          (e.folder ? 1 : 0))];
}

std::vector<FolderEntry> enumerate(const QString& folder) {
    std::vector<FolderEntry> entries;
    // A folder that cannot be opened gives an empty list, which listFolder turns into no rows and
    // zero totals.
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
        // Entries that neither stat call could read were skipped above. After the no-follow stat a
        // dangling link is a link, so it counts as system, like any other entry that is neither a
        // folder nor a regular file.
        e.folder = S_ISDIR(st.st_mode);
        e.system = !e.folder && !S_ISREG(st.st_mode);
        // Only the owner's write bit decides read-only; group and other bits are not looked at.
        e.readOnly = !(st.st_mode & S_IWUSR);
        // "." and ".." start with a dot but are never marked hidden.
        e.hidden = e.name.startsWith(u'.') && e.name != u"."_s && e.name != u".."_s;
        e.size = e.folder ? 0 : static_cast<qint64>(st.st_size);
        e.mtime = static_cast<qint64>(st.st_mtime);
        entries.push_back(std::move(e));
    }
    closedir(dir);
    return entries;
}

}  // namespace

// Example: 1536 bytes is 1 Kb with 512 left over, and 1 is odd, so it rounds up to 2; 2560 bytes
// is 2 Kb with 512 over, and 2 is even, so it stays 2. A remainder above 512 always rounds up.
qint64 roundedKilobytes(qint64 bytes) {
    const qint64 whole = bytes / 1024;
    const qint64 rest = bytes % 1024;
    if (rest > 512 || (rest == 512 && (whole % 2) == 1))
        return whole + 1;
    return whole;
}

QString extensText(const QString& name) {
    // The last character is cut off before searching, so a trailing dot gives no extension; the
    // first dot is used, so ".bashrc" gives "BASHRC". An empty name searches an empty string and
    // gives no text.
    const qsizetype dot = name.left(std::max<qsizetype>(0, name.size() - 1)).indexOf(u'.');
    if (dot < 0)
        return {};
    return name.mid(dot + 1).toUpper();
}

int browserFileIcon(const QString& name) {
    // Unlike the Extens text this uses the last dot, so "setup.tar.exe" is a program while its
    // Extens is "TAR.EXE".
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return ListFile;
    const QString ext = name.mid(dot + 1);
    for (const char16_t* program : {u"COM", u"EXE", u"BAT"})
        if (ext.compare(QString::fromUtf16(program), Qt::CaseInsensitive) == 0)
            return ListProgram;
    for (const char16_t* page : {u"HTM", u"HTML"})
        if (ext.compare(QString::fromUtf16(page), Qt::CaseInsensitive) == 0)
            return ListWebPage;
    return ListFile;
}

namespace {

// The separator between hours and minutes in the locale's short time format.
QString timeSeparator(const QLocale& locale) {
    // The first character of the short time format that is neither letter nor space is taken, so
    // "HH:mm" gives ":" and "h.mm AP" gives "."; a format with none falls back to ":".
    const QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    for (QChar c : timeFormat)
        if (!c.isLetter() && !c.isSpace())
            return QString(c);
    return u":"_s;
}

// browserTimeText for a file time, fast enough for a folder of 100,000 files:
// files written together share a time (the last text is reused), and with
// western digits the text is put together from the C library's local time.
class FileTimeTexts {
public:
    explicit FileTimeTexts(const QLocale& locale)
        : m_locale(locale), m_separator(timeSeparator(locale)), m_westernDigits(locale.zeroDigit() == u"0"_s) {}

    const QString& text(qint64 seconds) {
        // Odd seconds drop to the even second below, so two files written one second apart share
        // one cached text.
        seconds -= seconds & 1;  // two-second resolution, as the file times of archives have
        // The null check makes the first call compute a text even for time 0, the initial
        // m_lastSeconds.
        if (seconds == m_lastSeconds && !m_lastText.isNull())
            return m_lastText;
        m_lastSeconds = seconds;
        const time_t t = static_cast<time_t>(seconds);
        tm local {};
        // Non-western digits, or a time the C library cannot convert, take the QLocale path, whose
        // result is cached the same way.
        if (!m_westernDigits || !localtime_r(&t, &local)) {
            m_lastText = browserTimeText(QDateTime::fromSecsSinceEpoch(seconds).toLocalTime(), m_locale);
            return m_lastText;
        }
        // Matches browserTimeText's "d.M.yyyy H<sep>mm": day, month and hour unpadded, minutes
        // padded to two digits, so 7 minutes past 9 shows as 9:07.
        m_lastText = QString::number(local.tm_mday) + u'.' + QString::number(local.tm_mon + 1) + u'.' +
                     QString::number(local.tm_year + 1900) + u' ' + QString::number(local.tm_hour) + m_separator +
                     (local.tm_min < 10 ? u"0"_s : QString()) + QString::number(local.tm_min);
        return m_lastText;
    }

private:
    QLocale m_locale;
    QString m_separator;
    bool m_westernDigits;
    // Only trusted as a cache key together with a non-null m_lastText.
    qint64 m_lastSeconds = 0;
    QString m_lastText;
};

}  // namespace

QString browserTimeText(const QDateTime& when, const QLocale& locale) {
    return locale.toString(when, u"d.M.yyyy H"_s + timeSeparator(locale) + u"mm"_s);
}

BrowserListing listFolder(const QString& folder, const QLocale& locale) {
    BrowserListing listing;
    const std::vector<FolderEntry> entries = enumerate(folder);
    listing.rows.reserve(entries.size());
    FileTimeTexts times(locale);
    // Returns the text by value, so each row keeps its own QString while the cache moves on to the
    // next time.
    const auto timeOf = [&times](const FolderEntry& e) { return times.text(e.mtime); };
    // First pass: folders, including ".." but not "."; only the folders other than ".." are
    // counted.
    for (const FolderEntry& e : entries) {
        if (!e.folder || e.name == u"."_s)
            continue;
        listing.rows.push_back({e.name, u"Folder"_s, timeOf(e), attributeLetters(e), QString(), e.hidden ? ListHiddenFolder : ListFolder});
        if (e.name != u".."_s)
            ++listing.folders;
    }
    // Second pass: everything else, in the same enumeration order. Example: "..", "src" and a
    // 1536-byte "a.txt" give rows "..", "src", "a.txt", one folder and 2 kilobytes.
    for (const FolderEntry& e : entries) {
        if (e.folder || e.name == u"."_s)
            continue;
        const qint64 kb = roundedKilobytes(e.size);
        // The total adds the already rounded figures, so it equals the sum of the sizes shown in
        // the list.
        listing.kilobytes += kb;
        listing.rows.push_back({e.name, QString::number(kb) + u" Kb"_s, timeOf(e), attributeLetters(e),
                                extensText(e.name), browserFileIcon(e.name)});
    }
    return listing;
}

QString browserSummary(const BrowserListing& listing) {
    // The leading space is part of the text.
    return u" "_s + QString::number(listing.folders) + u" Folders and "_s + QString::number(listing.kilobytes) +
           u" kB in files"_s;
}

}  // namespace qb

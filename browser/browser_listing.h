#pragma once
// The rows of the browser list for one folder: folders first, then files, each
// group in the order the file system enumerates the folder (no sorting).

#include "browser/browser_list_model.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <vector>

namespace qb {

struct BrowserListing {
    std::vector<BrowserRow> rows;
    qint64 folders = 0;    // ".." is listed but not counted
    qint64 kilobytes = 0;  // the sum of the files' rounded kilobyte figures
};

// Lists `folder` ("." for the current one). A folder that cannot be enumerated gives no rows.
BrowserListing listFolder(const QString& folder, const QLocale& locale = QLocale::system());

// Bytes to kilobytes, to the nearest whole number, halves to the even neighbour.
qint64 roundedKilobytes(qint64 bytes);

// The Extens column: the text after the first dot found before the name's last
// character, upper-cased ("archive.tar.gz" -> "TAR.GZ", "readme." -> "").
QString extensText(const QString& name);

// The icon of a file row (a ListImage, widgets/icons.h) from the extension after its
// last dot: COM, EXE, BAT give ListProgram, HTM, HTML give ListWebPage, anything else ListFile.
int browserFileIcon(const QString& name);

// "d.m.yyyy h:mm" in local time, with the locale's time separator.
QString browserTimeText(const QDateTime& when, const QLocale& locale = QLocale::system());

// The summary of the status bar: " N Folders and M kB in files".
QString browserSummary(const BrowserListing& listing);

}  // namespace qb

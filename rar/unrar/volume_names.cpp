/*
 * Derives the name of the next volume of a multi-volume set from the current one. Old-style sets
 * step the extension ".rar", ".r00", ".r01" and so on. New-style sets increment the last run of
 * digits in the file name, before the extension, with carry. They fall back to the old style when
 * the name has no digits.
 */
#include "rar/unrar/volume_names.h"

#include <cctype>

namespace qb::unrar {

namespace {

std::string nextOldStyle(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    // A dot inside a folder name doesn't count: "dir.v/archive" becomes "dir.v/archive.r00".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ".r00";
    std::string ext = path.substr(dot + 1);
    if (ext.size() == 3 && std::tolower(static_cast<unsigned char>(ext[0])) == 'r' &&
        std::tolower(static_cast<unsigned char>(ext[1])) == 'a' && std::tolower(static_cast<unsigned char>(ext[2])) == 'r') {
        // Only the first letter's case decides: "X.RAR" gives "X.R00" and "x.rar" gives "x.r00".
        const bool upper = std::isupper(static_cast<unsigned char>(ext[0]));
        return path.substr(0, dot + 1) + (upper ? "R00" : "r00");
    }
    if (ext.size() == 3 && std::isdigit(static_cast<unsigned char>(ext[1])) && std::isdigit(static_cast<unsigned char>(ext[2]))) {
        // Example: ".r09" gives n = 10 and ".r10"; the leading letter changes only when the count
        // passes 99.
        int n = (ext[1] - '0') * 10 + (ext[2] - '0') + 1;
        if (n > 99) {
            n = 0;
            ++ext[0];  // .r99 is followed by .s00
        }
        ext[1] = static_cast<char>('0' + n / 10);
        ext[2] = static_cast<char>('0' + n % 10);
        return path.substr(0, dot + 1) + ext;
    }
    // Any other extension is replaced outright: "x.zip" becomes "x.r00".
    return path.substr(0, dot + 1) + "r00";
}

}  // namespace

std::string nextVolumeName(const std::string& path, bool newNumbering) {
    if (!newNumbering)
        return nextOldStyle(path);
    // The number is the last run of digits before the extension.
    const auto slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t end = path.find_last_of('.');
    if (end == std::string::npos || end < nameStart)
        end = path.size();
    std::size_t last = end;
    // Skips back from the extension's dot over non-digits; "disk2x.rar" thus finds the "2" and
    // gives "disk3x.rar".
    while (last > nameStart && !std::isdigit(static_cast<unsigned char>(path[last - 1])))
        --last;
    if (last == nameStart)
        return nextOldStyle(path);
    std::size_t first = last;
    while (first > nameStart && std::isdigit(static_cast<unsigned char>(path[first - 1])))
        --first;
    // Example: "name.part09.rar" gives digits "09"; the 9 becomes 0 with a carry and the 0 becomes
    // 1, yielding "name.part10.rar".
    std::string digits = path.substr(first, last - first);
    int i = static_cast<int>(digits.size()) - 1;
    for (; i >= 0; --i) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            break;
        }
    }
    // Every digit carried: "part99" becomes "part00" and then "part100".
    if (i < 0)
        digits.insert(digits.begin(), '1');
    return path.substr(0, first) + digits + path.substr(last);
}

}  // namespace qb::unrar

#pragma once
// ScratchList: the window's hidden list of names. Commands write one name or
// path a line and hand its whole text to the engine's FilesToProcess; the
// completion of every main-engine operation empties it.

#include <QString>
#include <QStringList>

namespace qb {

class ScratchList {
public:
    void add(const QString& line) { m_lines.append(line); }
    void clear() { m_lines.clear(); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    const QStringList& lines() const { return m_lines; }
    // Every line followed by carriage return and line feed, as the engine takes
    // them; an empty list gives an empty text.
    QString text() const {
        qsizetype length = 0;
        for (const QString& line : m_lines)
            length += line.size() + 2;
        QString all;
        all.reserve(length);
        for (const QString& line : m_lines) {
            all += line;
            all += u"\r\n";
        }
        return all;
    }

private:
    QStringList m_lines;
};

}  // namespace qb

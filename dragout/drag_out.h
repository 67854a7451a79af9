#pragma once
// Dragging archive entries out of the archive list (DropFileSource1): the
// selected entries are offered to the drop target as files in this run's
// private temporary folder, with the move action only. Nothing is extracted
// until the target asks for the data (normally at the drop), and then only
// once per drag; a cancelled drag (Esc, or a release over a place that takes
// no move) extracts nothing.

#include <QMimeData>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace qb {

class WindowContext;

// The offered file list (text/uri-list), produced on the first request for it.
class LazyFileList : public QMimeData {
    Q_OBJECT
public:
    // `produce` runs once, on the first request for the data; the files that
    // exist afterwards are the ones handed over. The object may be deleted
    // while `produce` runs (the drag ended meanwhile): the request then gets nothing.
    LazyFileList(const QStringList& paths, std::function<void()> produce);

    bool produced() const { return m_produced; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QStringList m_paths;
    mutable std::function<void()> m_produce;
    mutable bool m_produced = false;
};

class DragOutSource {
public:
    explicit DragOutSource(WindowContext& window) : m_window(window) {}

    // The archive list's drag gesture (a press on a row and a move of 10
    // pixels on either axis): runs the drag of the selected rows, unless one
    // is running already or no row is selected. Returns when the drag is over.
    void start();

    bool dragging() const { return m_dragging; }

private:
    // Extracts the selected entries flat into the private folder.
    void extractSelected(const QString& folder);

    WindowContext& m_window;
    bool m_dragging = false;
};

}  // namespace qb

/*
 * Drags selected archive entries out as files that are extracted only when the drop target first
 * asks for them. DragOutSource::start builds the target paths in the private temp folder and hands
 * a LazyFileList to the platform drag; the list's first text/uri-list request runs the stored
 * callback, extractSelected, which fills the engine's settings and extracts flat into that folder.
 */
#include "dragout/drag_out.h"

#include "app/window_context.h"
#include "archive_view/archive_list_model.h"
#include "archive_view/archive_selection.h"
#include "platform/paths.h"
#include "platform/platform_services.h"
#include "settings/configure_dialog.h"
#include "widgets/report_list_view.h"

#include <QFileInfo>
#include <QSet>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace qb {

LazyFileList::LazyFileList(const QStringList& paths, std::function<void()> produce)
    : m_paths(paths), m_produce(std::move(produce)) {
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    // The URLs are set before any file exists, so the target can see the offered files during the
    // drag.
    setUrls(urls);
}

QVariant LazyFileList::retrieveData(const QString& mimeType, QMetaType type) const {
    if (!m_produced && mimeType == u"text/uri-list"_s) {
        // Set before the callback runs, so a nested request during extraction does not extract
        // again.
        m_produced = true;
        // The extraction may show a box (a password, a failure); meanwhile the
        // target can give up and the drag delete this object.
        const QPointer<LazyFileList> alive(const_cast<LazyFileList*>(this));
        // Moved out of the member first, so the callable survives if this object is deleted while
        // it runs.
        const std::function<void()> produce = std::move(m_produce);
        m_produce = nullptr;
        if (produce)
            produce();
        if (!alive)
            return {};
        // Only what the extraction actually wrote (a folder entry, say, writes nothing flat).
        QList<QUrl> urls;
        for (const QString& path : m_paths)
            if (QFileInfo::exists(path))
                urls << QUrl::fromLocalFile(path);
        const_cast<LazyFileList*>(this)->setUrls(urls);
    }
    return QMimeData::retrieveData(mimeType, type);
}

void DragOutSource::start() {
    if (m_dragging || m_window.archiveList().selectedRowCount() == 0)
        return;
    if (m_window.refuseWhenBusy())
        return;
    const QString folder = m_window.privateTempFolder();
    if (folder.isEmpty())
        return;
    QStringList paths;
    QSet<QString> offered;  // two entries of one name land on one file
    for (const QString& name : selectedArchiveTexts(m_window, ArchiveListModel::NameColumn)) {
        const QString path = joinPath(folder, name);
        if (!offered.contains(path)) {
            offered.insert(path);
            paths << path;
        }
    }
    auto* data = new LazyFileList(paths, [this, folder] { extractSelected(folder); });
    // The drag call returns only when the drag is over, so m_dragging blocks a second start during
    // it.
    m_dragging = true;
    m_window.platform().dragOut(m_window.archiveList(), data);
    m_dragging = false;
}

void DragOutSource::extractSelected(const QString& folder) {
    WindowContext& window = m_window;
    window.Memo1.clear();
    // The engine gets the entries' full archive paths, but PreservePaths is off, so each lands as
    // folder/name, the path offered in start.
    addSelectedToScratch(window, ArchiveListModel::PathColumn);
    engine::ZipEngine& engine = window.XceedZip1;
    engine.UnzipToFolder = folderWithSeparator(folder).toStdString();
    engine.FilesToProcess = window.Memo1.text().toStdString();
    engine.ZipFilename = window.currentArchivePath().toStdString();
    engine.PreservePaths = false;
    window.runMainEngine([&engine] { return engine.ExtractFiles(); });
    // After the flat extraction the path setting goes back to the configuration dialog's choice.
    engine.PreservePaths = window.dialogs().Form10->storePath();
}

}  // namespace qb

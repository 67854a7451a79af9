// Files dropped onto the main window.
#include "adding/drop_handler.h"
#include "archive_view/archive_list_model.h"
#include "support/window_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace qb::test {
namespace {

// Drops are delivered as real Qt events sent to the window, rather than by calling a handler
// directly.
class DropTest : public WindowTest {
protected:
    void drop(const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        // As a file manager does: the drag enters the window, then drops.
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(50, 50), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &event);
    }
    // Sorted, so the check does not depend on the archive's row order.
    QStringList listedPaths() const {
        QStringList out;
        for (int r = 0; r < window->archiveModel().rowCount(); ++r)
            out << window->archiveModel().cellText(r, ArchiveListModel::PathColumn);
        out.sort();
        return out;
    }
};

// The extension comes back upper-cased. A dot in a folder name is ignored, and only the last dot
// of the item's own name counts. A name with no dot, or one ending in a dot, gives an empty
// extension.
TEST(DroppedExtension, IsTheLastExtensionOfTheItemsOwnName) {
    struct Case {
        const char16_t* path;
        const char16_t* extension;
    };
    for (const Case c : {Case{u"/data/archive.zip", u"ZIP"}, Case{u"/data/My.Docs/a.zip", u"ZIP"},
                         Case{u"/data/My.Docs/notes", u""}, Case{u"/data/set.part1.RAR", u"RAR"},
                         Case{u"/data/backup.zip.old", u"OLD"}, Case{u"/data/trailing.", u""}})
        EXPECT_EQ(droppedExtension(QString::fromUtf16(c.path)), QString::fromUtf16(c.extension))
            << QString::fromUtf16(c.path).toStdString();
}

TEST_F(DropTest, ASingleZipIsOpened) {
    start();
    const QString archive = makeZip(u"dropped.zip"_s, {{"x.txt", "x"}, {"y.txt", "y"}});
    drop({archive});
    EXPECT_FALSE(window->browserViewShowing());
    EXPECT_EQ(window->currentArchivePath(), archive);
    EXPECT_EQ(window->archiveModel().rowCount(), 2);
}

TEST_F(DropTest, ASingleRarAsksForAFolder) {
    start();
    const QString rar = writeFile(u"set.rar"_s, "Rar!");
    // Answering the folder picker with std::nullopt cancels it, so no archive is opened
    // afterwards.
    platform.answerFolder(std::nullopt);
    drop({rar});
    const auto pickers = platform.callsOfKind(u"folder"_s);
    ASSERT_EQ(pickers.size(), 1);
    EXPECT_EQ(pickers[0].caption, u"Please specify directory to UnRar"_s);
    EXPECT_TRUE(window->currentArchivePath().isEmpty());
}

TEST_F(DropTest, FilesWithoutAnOpenArchiveMakeANewOne) {
    start();
    const QString a = writeFile(u"in/a.txt"_s, "alpha");
    const QString b = writeFile(u"in/b.txt"_s, "bravo");
    const QString target = path(u"made.zip"_s);
    // The drop opens a Save dialog first; the chosen target becomes the open archive, listing the
    // two dropped files.
    platform.answerSaveFile(target);
    drop({a, b});
    const auto saves = platform.callsOfKind(u"save"_s);
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].caption, u"Create archive"_s);
    EXPECT_TRUE(saves[0].text.endsWith(u"NewArchive.ZIP"_s));
    EXPECT_EQ(saves[0].buttons, 0) << "an existing archive chosen here is added to: nothing to confirm";
    EXPECT_EQ(window->currentArchivePath(), target);
    EXPECT_EQ(window->archiveModel().rowCount(), 2);
}

TEST_F(DropTest, AFolderIsExpandedAndAddedToTheOpenArchive) {
    const QString archive = makeZip(u"open.zip"_s, {{"first.txt", "1"}});
    const QString folder = path(u"Pics"_s);
    writeFile(u"Pics/one.png"_s, "1");
    writeFile(u"Pics/sub/two.png"_s, "2");
    start({archive});
    // ProcessSubfolders on the second engine is switched on so that sub/two.png is included in the
    // expansion.
    window->XceedZip2.ProcessSubfolders = true;
    const QString before = QDir::currentPath();
    // During the drop the current directory is the fixture root, which the expected stored paths
    // Pics/... are relative to. It is restored afterwards.
    QDir::setCurrent(m_dir.path());
    drop({folder});
    QDir::setCurrent(before);
    // Adding by drop sets the first engine's compression level to 9.
    EXPECT_EQ(window->XceedZip1.CompressionLevel, 9);
    const QStringList listed = listedPaths();
    for (const char16_t* entry : {u"Pics/one.png", u"Pics/sub/two.png", u"first.txt"})
        EXPECT_TRUE(listed.contains(QString::fromUtf16(entry))) << QString::fromUtf16(entry).toStdString();
}

}  // namespace
}  // namespace qb::test

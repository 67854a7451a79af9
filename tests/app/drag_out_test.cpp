// Dragging archive entries out: the gesture that starts a drag, what is
// offered, and the one extraction that happens only when the target asks.
#include "archive_view/archive_list_model.h"
#include "dragout/drag_out.h"
#include "settings/configure_dialog.h"
#include "support/window_fixture.h"
#include "widgets/report_list_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QTableView>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace qb::test {
namespace {

class DragOutTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        archive = makeZip(u"out.zip"_s, {{"docs/a.txt", "alpha"}, {"b.txt", "bravo"}, {"c.txt", "charlie"}});
        start({archive});
        ASSERT_EQ(window->archiveModel().rowCount(), 3);
        window->dialogs().Form10->setTemporaryFolder(platform.temp);
    }
    int rowOf(const QString& stored) {
        for (int r = 0; r < window->archiveModel().rowCount(); ++r)
            if (window->archiveModel().cellText(r, ArchiveListModel::PathColumn) == stored)
                return r;
        return -1;
    }
    void selectPaths(const QStringList& stored) {
        window->archiveList().clearSelection();
        for (const QString& s : stored)
            window->archiveList().setRowSelected(rowOf(s), true);
    }
    // Presses `button` on the first selected row, moves the pointer by `moved`, then releases.
    void gesture(Qt::MouseButton button, QPoint moved) {
        QWidget* viewport = window->archiveList().reportView()->viewport();
        const QTableView* view = window->archiveList().reportView();
        const int row = window->archiveList().selectedRows().value(0, 0);
        const QPoint at = view->visualRect(view->model()->index(row, 1)).center();
        auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButton which, Qt::MouseButtons held) {
            QMouseEvent event(type, pos, viewport->mapToGlobal(pos), which, held, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &event);
        };
        send(QEvent::MouseButtonPress, at, button, button);
        send(QEvent::MouseMove, at + moved, Qt::NoButton, button);
        send(QEvent::MouseButtonRelease, at + moved, button, Qt::NoButton);
    }
    QStringList filesIn(const QString& folder) {
        QStringList names = QDir(folder).entryList(QDir::Files);
        names.sort();
        return names;
    }
    QString archive;
};

TEST_F(DragOutTest, TenPixelsOnEitherAxisStartADragWithEitherButton) {
    struct Case {
        Qt::MouseButton button;
        QPoint moved;
        bool drags;
    };
    const Case cases[] = {{Qt::LeftButton, {9, 9}, false},  {Qt::LeftButton, {-9, -9}, false},
                          {Qt::LeftButton, {10, 0}, true},  {Qt::LeftButton, {0, 10}, true},
                          {Qt::LeftButton, {-10, 3}, true}, {Qt::RightButton, {9, 9}, false},
                          {Qt::RightButton, {0, -10}, true}};
    for (const Case& c : cases) {
        selectPaths({u"b.txt"_s});
        int drags = 0;
        if (c.drags)
            platform.answerDrag([&](QMimeData&) {
                ++drags;
                return int(Qt::IgnoreAction);
            });
        gesture(c.button, c.moved);
        EXPECT_EQ(drags, c.drags ? 1 : 0) << c.moved.x() << "," << c.moved.y() << " button " << c.button;
        EXPECT_FALSE(window->DropFileSource1().dragging());
    }
    // Nothing selected: nothing to drag.
    const qsizetype before = platform.callsOfKind(u"drag"_s).size();
    window->archiveList().clearSelection();
    QWidget* viewport = window->archiveList().reportView()->viewport();
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 60), viewport->mapToGlobal(QPointF(60, 60)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    EXPECT_EQ(platform.callsOfKind(u"drag"_s).size(), before);
}

TEST_F(DragOutTest, OffersTheNamesAndExtractsOnceWhenTheTargetAsks) {
    selectPaths({u"docs/a.txt"_s, u"c.txt"_s});
    window->XceedZip1.PreservePaths = false;  // the setting says true: it comes back afterwards
    QString own;
    QList<QUrl> offered, handed, again;
    platform.answerDrag([&](QMimeData& data) {
        own = window->privateTempFolder();
        EXPECT_TRUE(data.hasUrls());
        EXPECT_TRUE(filesIn(own).isEmpty()) << "nothing is extracted before the target asks";
        handed = data.urls();
        // A second request gets the same list without a second extraction.
        QFile::remove(own + u"/c.txt"_s);
        again = data.urls();
        return int(Qt::MoveAction);
    });
    gesture(Qt::LeftButton, {0, 12});
    ASSERT_FALSE(own.isEmpty());
    // Top to bottom in the list; each entry under its name alone.
    auto local = [](const QList<QUrl>& urls) {
        QStringList out;
        for (const QUrl& url : urls)
            out << url.toLocalFile();
        return out;
    };
    EXPECT_EQ(local(handed), (QStringList{own + u"/c.txt"_s, own + u"/a.txt"_s}));
    EXPECT_EQ(local(again), local(handed));
    EXPECT_FALSE(QFileInfo::exists(own + u"/c.txt"_s)) << "extracted a second time";
    QFile a(own + u"/a.txt"_s);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), "alpha");
    EXPECT_TRUE(window->XceedZip1.PreservePaths);
    EXPECT_EQ(QFileInfo(own).absolutePath() + u'/', platform.temp);
}

// A box shown during the extraction (a password, a failure) lets the target
// give up and the drag delete its data under the request.
TEST(LazyFileList, SurvivesBeingDeletedWhileItProduces) {
    bool produced = false;
    LazyFileList* data = nullptr;
    data = new LazyFileList({u"/nonexistent/a.txt"_s}, [&] {
        produced = true;
        delete data;  // as the drag does when its target gives up
    });
    EXPECT_TRUE(data->urls().isEmpty());
    EXPECT_TRUE(produced);
}

TEST_F(DragOutTest, ACancelledDragExtractsNothing) {
    selectPaths({u"b.txt"_s});
    window->XceedZip1.PreservePaths = false;
    QStringList formats;
    platform.answerDrag([&](QMimeData& data) {
        formats = data.formats();  // looks, never asks for the data: Esc
        return int(Qt::IgnoreAction);
    });
    gesture(Qt::RightButton, {15, 0});
    EXPECT_EQ(formats, QStringList{u"text/uri-list"_s});
    EXPECT_TRUE(filesIn(window->privateTempFolder()).isEmpty());
    EXPECT_FALSE(window->XceedZip1.PreservePaths) << "no extraction, nothing to restore";
}

}  // namespace
}  // namespace qb::test

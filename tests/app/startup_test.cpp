// Start-up: the windows, the two starting views, the command-line archive.
#include "archive_view/archive_list_model.h"
#include "support/window_fixture.h"
#include "widgets/report_list_view.h"

#include <QDialog>
#include <QDir>

using namespace Qt::StringLiterals;

namespace qb::test {
namespace {

// Uses the shared window fixture, which provides start(), the window and the scripted platform.
class StartupTest : public WindowTest {};

TEST_F(StartupTest, WithoutArgumentShowsTheBrowser) {
    start();
    EXPECT_TRUE(window->browserViewShowing());
    EXPECT_TRUE(window->archiveList().isHidden());
    EXPECT_TRUE(window->currentArchivePath().isEmpty());
    EXPECT_EQ(window->windowTitle(), u"Quillbark"_s);
    EXPECT_EQ(window->size(), QSize(710, 489));
}

TEST_F(StartupTest, DialogsAreCreatedOnceInTheirOrder) {
    start();
    QStringList names;
    // findChildren returns direct children in the order they were added, so this checks both the
    // creation order and that each dialog exists exactly once.
    for (QDialog* d : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        names << d->objectName();
    EXPECT_EQ(names, (QStringList{u"Form2"_s, u"Form3"_s, u"PasswordDlg"_s, u"Form6"_s, u"Form7"_s, u"Form10"_s,
                                  u"Form5"_s}));
}

TEST_F(StartupTest, ListsTheFirstArgumentMadeAbsolute) {
    makeZip(u"three.zip"_s, {{"a.txt", "alpha"}, {"docs/b.html", "<p>b</p>"}, {"c.exe", "MZ"}});
    const QString before = QDir::currentPath();
    // The relative argument resolves against the current folder. The folder is restored right
    // after start() so that later tests are not affected.
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    // Only the first argument is opened; the second is ignored.
    start({u"three.zip"_s, u"ignored.zip"_s});
    QDir::setCurrent(before);

    const QString absolute = path(u"three.zip"_s);
    EXPECT_FALSE(window->browserViewShowing());
    EXPECT_EQ(window->currentArchivePath(), absolute);
    ASSERT_EQ(window->archiveModel().rowCount(), 3);
    EXPECT_EQ(window->windowTitle(), u"Quillbark :: "_s + absolute);
    EXPECT_EQ(panel(5), u" Show 3 items  "_s + absolute);
    EXPECT_TRUE(platform.callsOfKind(u"message"_s).isEmpty());
}

TEST_F(StartupTest, MissingCommandLineArchiveReportsTheEngineTextOnce) {
    platform.answerMessage(OkButton);
    start({path(u"missing.zip"_s)});
    const auto messages = platform.callsOfKind(u"message"_s);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].caption, u"Quillbark"_s);
    // The message text must equal the engine's own description from GetResultDescription(0, 500),
    // with no wording added.
    EXPECT_EQ(messages[0].text, QString::fromStdString(window->XceedZip1.GetResultDescription(0, 500)));
    // The window still leaves the browser even though the archive could not be listed.
    EXPECT_FALSE(window->browserViewShowing());
    EXPECT_EQ(window->archiveModel().rowCount(), 0);
}

}  // namespace
}  // namespace qb::test

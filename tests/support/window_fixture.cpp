#include "support/window_fixture.h"

#include "app/startup.h"
#include "widgets/panel_status_bar.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace qb::test {

void WindowTest::SetUp() {
    m_startFolder = QDir::currentPath();
    ASSERT_TRUE(m_dir.isValid());
    platform.temp = m_dir.path() + u"/tmp/"_s;
    platform.exeFolder = m_dir.path() + u"/exe"_s;
    platform.desktop = m_dir.path() + u"/desktop"_s;
    platform.config = m_dir.path() + u"/config"_s;
    QDir().mkpath(platform.temp);
    QDir().mkpath(platform.exeFolder);
}

void WindowTest::TearDown() {
    EXPECT_EQ(platform.unusedAnswers(), 0) << "scripted answers left unused";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a modal window is still open";
    window.reset();
    QDir::setCurrent(m_startFolder);
}

void WindowTest::start(const QStringList& arguments) {
    window = createWindows(platform, arguments);
    window->show();
    settle();
}

void WindowTest::settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

QString WindowTest::makeZip(const QString& name, const std::map<std::string, std::string>& entries) {
    const QString archive = path(name);
    QString script = u"import sys, zipfile\n"
                     "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                     "args = sys.argv[2:]\n"
                     "for i in range(0, len(args), 2):\n"
                     "    info = zipfile.ZipInfo(args[i], (2021, 3, 4, 5, 6, 8))\n"
                     "    info.compress_type = zipfile.ZIP_DEFLATED\n"
                     "    z.writestr(info, args[i + 1])\n"
                     "z.close()\n"_s;
    QStringList args = {u"-c"_s, script, archive};
    for (const auto& [entry, content] : entries)
        args << QString::fromStdString(entry) << QString::fromStdString(content);
    QProcess python;
    python.start(u"python3"_s, args);
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return archive;
}

QString WindowTest::panel(int index) const { return window->statusPanels().panelText(index); }

}  // namespace qb::test

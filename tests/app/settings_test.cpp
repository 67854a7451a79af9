// The settings file, the Configure dialog and the two routines that apply it to the engine.
#include "app/command_table.h"
#include "engine/zip_engine.h"
#include "settings/apply_settings.h"
#include "settings/configure_dialog.h"
#include "settings/settings_file.h"
#include "support/scripted_platform_services.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qb::test {
namespace {

// The dialog's state in file order: twelve boxes as "1"/"0", the slider, the folder.
QStringList stateOf(const ConfigureDialog& d) {
    // Writing each box as "1" or "0" lets a list be compared directly with the lines of a settings
    // file, and the slider's position goes in as a plain number.
    const auto f = [](bool b) { return b ? u"1"_s : u"0"_s; };
    // The entries follow the file's line order: seven zip boxes, then the slider eighth, then the
    // four skip boxes, then the folder. So a file's eighth line should turn up as
    // compressionPosition.
    return {f(d.zipOpenedFiles()),   f(d.useTempFile()),   f(d.storePath()),         f(d.storeNtAttributes()),
            f(d.storeUnicodeAttributes()), f(d.fileTimeStamp()), f(d.extraFileStamp()), QString::number(d.compressionPosition()),
            f(d.skipIfExisting()),   f(d.skipIfOlderDate()), f(d.skipIfNotExisting()), f(d.skipIfOlderVersion()),
            d.temporaryFolder()};
}

// Each test gets a fresh temporary folder with separate program and configuration paths beneath
// it, so a test can tell which of the two the settings file went to.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform.exeFolder = m_dir.filePath(u"exe"_s);
        platform.config = m_dir.filePath(u"config"_s);
        // Serves as the detected temporary folder, so it appears in the dialog only when detect()
        // runs and no file overrides it.
        platform.temp = u"/detected/tmp/"_s;
        // Only the program folder exists at the start; the configuration path is not created here.
        QDir().mkpath(platform.exeFolder);
    }
    // Fails any test that queued a scripted answer the code never asked for, so each answerMessage
    // or answerModal must match exactly one prompt.
    void TearDown() override { EXPECT_EQ(platform.unusedAnswers(), 0); }
    // Writes the bytes exactly as given, without text-mode translation, so CR LF endings and
    // control bytes reach the loader unchanged.
    void writeFile(const QByteArray& bytes) {
        QFile f(platform.exeFolder + u"/zipcfg.dat"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir m_dir;
    ScriptedPlatformServices platform;
};

TEST_F(SettingsTest, LoadingFilesGivesTheseControls) {
    // These are the values after detect() with no file: the first four boxes on, everything else
    // off, slider 0, and the folder from platform.temp.
    const QStringList defaults = {u"1"_s, u"1"_s, u"1"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s,
                                  u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"/detected/tmp/"_s};
    struct Case {
        const char* what;
        std::optional<QByteArray> file;
        QStringList expected;
    };
    // Only an exact "1" reads as on: "1 " reads as off, and so does every garbage line. A file
    // shorter than thirteen lines leaves the later boxes at 0 and the folder empty, not at the
    // detected default. Byte 0x1a after the second line stops reading, so the later 1s and the 3
    // are ignored. An eighth line of 77 gives slider 0.
    const Case cases[] = {
        {"no file", std::nullopt, defaults},
        {"full file", QByteArray("0\r\n0\r\n0\r\n0\r\n1\r\n1\r\n1\r\n2\r\n1\r\n1\r\n1\r\n1\r\n/var/tmp/x/\r\n"),
         {u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"1"_s, u"1"_s, u"1"_s, u"2"_s, u"1"_s, u"1"_s, u"1"_s, u"1"_s, u"/var/tmp/x/"_s}},
        {"seven lines", QByteArray("1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n"),
         {u"1"_s, u"1"_s, u"1"_s, u"1"_s, u"1"_s, u"1"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, QString()}},
        {"a 1 with a blank", QByteArray("1\r\n1 \r\n1\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n/t/\r\n"),
         {u"1"_s, u"0"_s, u"1"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"/t/"_s}},
        {"garbage", QByteArray("\xff\xfe garbage\nyes\ntrue\n-1\n\n\n\n77\nx\n"),
         {u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, QString()}},
        {"Ctrl+Z ends the file", QByteArray("1\r\n1\r\n\x1a" "1\r\n1\r\n1\r\n1\r\n1\r\n3\r\n1\r\n1\r\n1\r\n1\r\n/z/\r\n"),
         {u"1"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, QString()}},
        {"slider read back", QByteArray("1\r\n1\r\n1\r\n1\r\n0\r\n0\r\n0\r\n3\r\n0\r\n0\r\n0\r\n0\r\n\r\n"),
         {u"1"_s, u"1"_s, u"1"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s, u"3"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, QString()}},
    };
    for (const Case& c : cases) {
        // Removing the file first means a case without a file never reads the one the previous
        // case wrote.
        QFile::remove(platform.exeFolder + u"/zipcfg.dat"_s);
        if (c.file)
            writeFile(*c.file);
        ConfigureDialog dialog(platform);
        // detect() runs before load(), as in the window's show step, so the detected folder
        // survives only when no file replaces it.
        dialog.detect();
        dialog.load();
        EXPECT_EQ(stateOf(dialog), c.expected) << c.what;
    }
}

TEST_F(SettingsTest, OkSavesEveryControlAndAFreshLoadGivesThemBack) {
    ConfigureDialog dialog(platform);
    // Flipping every box moves each one off its default. The expected file below therefore starts
    // with four 0s and has 1 on every other box line.
    for (QCheckBox* b : dialog.findChildren<QCheckBox*>())
        b->setChecked(!b->isChecked());
    dialog.findChild<QSlider*>(u"CompressionSlider"_s)->setValue(2);
    dialog.setTemporaryFolder(u"/home/me/scratch/"_s);
    // OK must save before accepting. The bytes are exact: CR LF after every line, the slider as 2
    // on line eight, and the folder last.
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"OK"_s), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));

    QFile file(platform.exeFolder + u"/zipcfg.dat"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("0\r\n0\r\n0\r\n0\r\n1\r\n1\r\n1\r\n2\r\n1\r\n1\r\n1\r\n1\r\n/home/me/scratch/\r\n"));

    // A second dialog on the same platform proves the round trip: load() restores everything
    // save() wrote.
    ConfigureDialog fresh(platform);
    fresh.load();
    EXPECT_EQ(stateOf(fresh), stateOf(dialog));
}

// Cancel does not revert the dialog's own values; it only skips writing the file.
TEST_F(SettingsTest, CancelKeepsTheChangesButWritesNothing) {
    ConfigureDialog dialog(platform);
    dialog.findChild<QCheckBox*>(u"StorePath"_s)->setChecked(false);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"Cancel"_s), Qt::LeftButton);
    EXPECT_FALSE(dialog.storePath());
    EXPECT_FALSE(QFile::exists(platform.exeFolder + u"/zipcfg.dat"_s));
}

// A plain file standing where the program folder's parent should be makes that folder impossible
// to create, so save() has to fall back to the configuration folder. The fresh load then finds the
// file there too.
TEST_F(SettingsTest, UnwritableProgramFolderUsesTheConfigurationFolder) {
    QFile blocker(m_dir.filePath(u"not-a-folder"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform.exeFolder = blocker.fileName() + u"/bin"_s;
    ConfigureDialog dialog(platform);
    dialog.setTemporaryFolder(u"/elsewhere/"_s);
    ASSERT_TRUE(dialog.save());
    EXPECT_TRUE(QFile::exists(platform.config + u"/zipcfg.dat"_s));
    ConfigureDialog fresh(platform);
    fresh.load();
    EXPECT_EQ(fresh.temporaryFolder(), u"/elsewhere/"_s);
}

// The marker file in the program folder sends the settings to the configuration folder even though
// the program folder is writable here.
TEST_F(SettingsTest, InstalledCopyUsesTheConfigurationFolderEvenWhenItCouldWriteBesideItself) {
    platform.exeFolder = m_dir.filePath(u"lib/quillbark"_s);
    ASSERT_TRUE(QDir().mkpath(platform.exeFolder));
    QFile marker(platform.exeFolder + u"/settings-in-user-folder"_s);
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    ConfigureDialog dialog(platform);
    ASSERT_TRUE(dialog.save());
    EXPECT_TRUE(QFile::exists(platform.config + u"/zipcfg.dat"_s));
    EXPECT_FALSE(QFile::exists(platform.exeFolder + u"/zipcfg.dat"_s));
}

TEST_F(SettingsTest, AFailedSaveSaysSoAndKeepsTheOldFile) {
    // A folder where the file should be: no rename can replace it.
    ASSERT_TRUE(QDir().mkpath(platform.exeFolder + u"/zipcfg.dat"_s));
    ConfigureDialog dialog(platform);
    // The queued OK answers the single error message. TearDown fails if the message is never
    // shown.
    platform.answerMessage(OkButton);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"OK"_s), Qt::LeftButton);
    const auto messages = platform.callsOfKind(u"message"_s);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].caption, u"Error"_s);
    EXPECT_TRUE(messages[0].text.contains(u"zipcfg.dat"_s));
    // The directory is still in place after the failed save.
    EXPECT_TRUE(QFileInfo(platform.exeFolder + u"/zipcfg.dat"_s).isDir());
}

TEST_F(SettingsTest, DialogLayoutAndDefaults) {
    ConfigureDialog dialog(platform);
    EXPECT_EQ(dialog.windowTitle(), u"Configure"_s);
    EXPECT_EQ(dialog.size(), QSize(387, 376));
    QStringList tabs;
    for (int i = 0; i < dialog.tabs()->count(); ++i)
        tabs << dialog.tabs()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{u"Zip"_s, u"Unzip"_s, u"Advanced"_s}));
    EXPECT_EQ(dialog.tabs()->currentIndex(), 0);
    const QString tip = dialog.findChild<QCheckBox*>(u"UseTempFile"_s)->toolTip();
    // The tool tip is checked by its line count and its first line only, not in full.
    EXPECT_EQ(tip.split(u'\n').size(), 9);
    EXPECT_TRUE(tip.startsWith(u"A temporary file is useful in order to help keep the zip file currently \n"_s));
    // The double space between the words is matched literally.
    EXPECT_EQ(dialog.findChild<QCheckBox*>(u"StoreUnicodeAttributes"_s)->text(), u"Store Unicode  Attributes"_s);
    EXPECT_EQ(dialog.findChild<QLineEdit*>(u"TempFolder"_s)->toolTip(), u"Please type a folder for temporary files"_s);
    QCheckBox* drives = dialog.findChild<QCheckBox*>(u"AutoDetectDrives"_s);
    EXPECT_TRUE(drives->isChecked());
    EXPECT_EQ(drives->toolTip(), u"Enable automatic detection"_s);
}

TEST_F(SettingsTest, ZipstatCopiesTheControlsAndResetsTheOperation) {
    struct Case {
        int slider;
        bool nt, unicode, time, extra;
        int level, headers;
    };
    // The slider maps 0, 1, 2, 3 to levels 9, 6, 1, 0. Each of the four boxes adds its own part to
    // the headers value: all four give 15, NT alone gives 4, the extra stamp alone gives 1, and
    // Unicode with time gives 10.
    const Case cases[] = {{0, true, true, true, true, 9, 15}, {1, false, false, false, false, 6, 0},
                          {2, true, false, false, false, 1, 4}, {3, false, true, true, false, 0, 10},
                          {0, false, false, false, true, 9, 1}};
    for (const Case& c : cases) {
        ConfigureDialog d(platform);
        d.findChild<QSlider*>(u"CompressionSlider"_s)->setValue(c.slider);
        d.findChild<QCheckBox*>(u"StoreNtAttributes"_s)->setChecked(c.nt);
        d.findChild<QCheckBox*>(u"StoreUnicodeAttributes"_s)->setChecked(c.unicode);
        d.findChild<QCheckBox*>(u"FileTimeStamp"_s)->setChecked(c.time);
        d.findChild<QCheckBox*>(u"ExtraFileStamp"_s)->setChecked(c.extra);
        // StorePath and ZipOpenedFiles are turned off so that their engine flags are seen copied
        // as false. SkipIfExisting is turned on so that zipstat is seen clearing every skip flag
        // anyway.
        d.findChild<QCheckBox*>(u"StorePath"_s)->setChecked(false);
        d.findChild<QCheckBox*>(u"ZipOpenedFiles"_s)->setChecked(false);
        d.findChild<QCheckBox*>(u"SkipIfExisting"_s)->setChecked(true);
        d.setTemporaryFolder(u"/scratch/"_s);
        // These fields start non-empty, and SkipIfOlderDate starts true, so the expectations show
        // zipstat resets them rather than leaving them untouched.
        engine::ZipEngine e;
        e.FilesToProcess = "old";
        e.EncryptionPassword = "secret";
        e.SkipIfOlderDate = true;
        e.BasePath = "base";
        zipstat(e, d);
        EXPECT_EQ(e.CompressionLevel, c.level);
        EXPECT_EQ(e.ExtraHeaders, c.headers);
        EXPECT_EQ(e.FilesToProcess, "");
        EXPECT_EQ(e.EncryptionPassword, "");
        EXPECT_EQ(e.BasePath, "");
        EXPECT_EQ(e.SpanMultipleDisks, 2);
        EXPECT_EQ(e.RequiredFileAttributes, 0);
        EXPECT_EQ(e.ExcludedFileAttributes, 24);
        EXPECT_FALSE(e.SkipIfExisting || e.SkipIfNotExisting || e.SkipIfOlderDate || e.SkipIfOlderVersion);
        EXPECT_FALSE(e.PreservePaths);
        EXPECT_FALSE(e.ZipOpenedFiles);
        EXPECT_TRUE(e.UseTempFile);
        EXPECT_EQ(e.TempFolder, "/scratch/");
    }
}

// unzipstat copies only the four skip boxes and fixes PreservePaths, ExtraHeaders and
// ExcludedFileAttributes. It sets PreservePaths true even with the StorePath box off.
TEST_F(SettingsTest, UnzipstatTakesTheSkipBoxesInEngineOrderAndKeepsTheRest) {
    ConfigureDialog d(platform);
    d.findChild<QCheckBox*>(u"SkipIfOlderDate"_s)->setChecked(true);
    d.findChild<QCheckBox*>(u"SkipIfNotExisting"_s)->setChecked(true);
    d.findChild<QCheckBox*>(u"StorePath"_s)->setChecked(false);
    engine::ZipEngine e;
    // These preset values are checked afterwards: UseTempFile, CompressionLevel and TempFolder
    // must come through unchanged, while ExtraHeaders, ExcludedFileAttributes and PreservePaths
    // must be overwritten.
    e.UseTempFile = false;
    e.CompressionLevel = 1;
    e.TempFolder = "/kept/";
    e.ExtraHeaders = 15;
    e.ExcludedFileAttributes = 24;
    e.PreservePaths = false;
    unzipstat(e, d);
    EXPECT_FALSE(e.SkipIfExisting);
    EXPECT_TRUE(e.SkipIfOlderDate);
    EXPECT_TRUE(e.SkipIfNotExisting);
    EXPECT_FALSE(e.SkipIfOlderVersion);
    EXPECT_TRUE(e.PreservePaths);
    EXPECT_EQ(e.ExtraHeaders, 0);
    EXPECT_EQ(e.ExcludedFileAttributes, 0);
    EXPECT_FALSE(e.UseTempFile);
    EXPECT_EQ(e.CompressionLevel, 1);
    EXPECT_EQ(e.TempFolder, "/kept/");
}

class SettingsWindowTest : public WindowTest {};

TEST_F(SettingsWindowTest, ShowStepDetectsThenLoads) {
    platform.temp = u"/detected/"_s;
    // No settings file exists yet, so start() leaves the detected folder in Form10.
    start();
    EXPECT_EQ(window->dialogs().Form10->temporaryFolder(), u"/detected/"_s);

    QFile f(platform.exeFolder + u"/zipcfg.dat"_s);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1\r\n1\r\n0\r\n1\r\n0\r\n0\r\n0\r\n1\r\n0\r\n0\r\n0\r\n0\r\n/from/file/\r\n");
    f.close();
    // Checking a box that the file stores as 0 shows that the show step reloads the file over
    // changes still in memory.
    window->dialogs().Form10->findChild<QCheckBox*>(u"StorePath"_s)->setChecked(true);
    window->runShowStep();
    EXPECT_EQ(window->dialogs().Form10->temporaryFolder(), u"/from/file/"_s);
    EXPECT_FALSE(window->dialogs().Form10->storePath());
}

TEST_F(SettingsWindowTest, SetupButtonAndMenuShowTheDialog) {
    start();
    // Two Rejected answers are queued, one for each way of opening the dialog; the button and the
    // menu entry must each open it modally once.
    platform.answerModal([](QDialog&) { return int(QDialog::Rejected); });
    platform.answerModal([](QDialog&) { return int(QDialog::Rejected); });
    window->commands().action(u"ToolButton10"_s)->trigger();
    window->commands().action(u"Enviroment1"_s)->trigger();
    const auto modals = platform.callsOfKind(u"modal"_s);
    ASSERT_EQ(modals.size(), 2);
    EXPECT_EQ(modals[0].caption, u"Form10"_s);
    EXPECT_EQ(modals[1].text, u"Configure"_s);
}

}  // namespace
}  // namespace qb::test

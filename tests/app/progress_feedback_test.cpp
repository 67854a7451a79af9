// Progress, completion, abort, the busy guard and Exit during an operation.
#include "archive_view/archive_list_model.h"
#include "archive_view/progress_feedback.h"
#include "engine/operation_scope.h"
#include "support/fake_window_context.h"
#include "support/window_fixture.h"
#include "widgets/panel_status_bar.h"

#include <QAction>
#include "app/command_table.h"

using namespace Qt::StringLiterals;

namespace qb::test {
namespace {

class ProgressFeedbackTest : public WindowTest {
protected:
    // Runs `during` from inside the first ListingFile event of a listing of `archive`;
    // `reports` message boxes are expected when the listing completes.
    void duringListing(const QString& archive, const std::function<void()>& during, int reports = 0) {
        // The handler is swapped in for the length of one listing and restored afterwards. The
        // `done` flag makes `during` run from the first ListingFile event only, however many
        // entries the archive holds.
        auto original = window->XceedZip1.ListingFile;
        bool done = false;
        // `done` and `during` are captured by reference. This holds only because the listing runs
        // to its end inside Opennewarchive1Click, before the function returns and the original
        // handler is put back.
        window->XceedZip1.ListingFile = [&, original](engine::ListingFileArgs& e) {
            original(e);
            if (!done) {
                done = true;
                during();
            }
        };
        // The answers are queued before the click: one open-file answer, then `reports` OK answers
        // for the boxes shown when the listing completes.
        platform.answerOpenFile(archive);
        for (int i = 0; i < reports; ++i)
            platform.answerMessage(OkButton);
        window->Opennewarchive1Click();
        window->XceedZip1.ListingFile = original;
    }
};

// Each case feeds one GlobalStatus event and reads back the gauge and panels 2, 3, 4 and 6.
TEST_F(ProgressFeedbackTest, GlobalStatusFillsThePanels) {
    start();
    struct Case {
        qint64 total, processed, skipped, output;
        int percent, ratio;
        const char16_t *count, *kb, *skippedText;
    };
    // The Kb panel shows whole kilobytes with the remainder dropped: 1023 bytes gives 0, 2048
    // gives 2, and 5,000,000,000 / 1024 = 4882812.5 gives 4882812. Panel 3 shows total then
    // processed, as in "12/3".
    const Case cases[] = {
        {12, 3, 0, 1023, 25, 40, u"12/3", u" 0 Kb", u"Skipped files: 0"},
        {1, 1, 2, 2048, 100, 0, u"1/1", u" 2 Kb", u"Skipped files: 2"},
        {70000, 69999, 0, 5'000'000'000LL, 99, 57, u"70000/69999", u" 4882812 Kb", u"Skipped files: 0"},
    };
    for (const Case& c : cases) {
        engine::GlobalStatusArgs s;
        s.lFilesTotal = c.total;
        s.lFilesProcessed = c.processed;
        s.lFilesSkipped = c.skipped;
        s.lBytesOutput = c.output;
        s.nBytesPercent = c.percent;
        s.nCompressionRatio = c.ratio;
        onGlobalStatus(*window, s);
        EXPECT_EQ(window->statusPanels().gaugePosition(), c.percent);
        EXPECT_EQ(panel(2), QString::number(c.ratio) + u'%');
        EXPECT_EQ(panel(3), QString::fromUtf16(c.count));
        EXPECT_EQ(panel(4), QString::fromUtf16(c.kb));
        EXPECT_EQ(panel(6), QString::fromUtf16(c.skippedText));
    }
}

TEST_F(ProgressFeedbackTest, FileStatusShowsPercentAndFileNameAndEndsTheAnimation) {
    start();
    // The gauge is put in Animated style first, so the test can show that a file status switches
    // it back to Percentage.
    window->statusPanels().setGaugeStyle(PanelStatusBar::GaugeStyle::Animated);
    engine::FileStatusArgs s;
    s.sFilename = "some/folder/report.pdf";
    s.nBytesPercent = 42;
    onFileStatus(*window, s);
    // Only the last path component is shown: "some/folder/report.pdf" becomes "report.pdf", after
    // the bracketed percent.
    EXPECT_EQ(panel(5), u"[42%] report.pdf"_s);
    EXPECT_EQ(window->statusPanels().gaugeStyle(), PanelStatusBar::GaugeStyle::Percentage);
}

TEST_F(ProgressFeedbackTest, CompletionTreatsOnlyTheBenignCodesAsSuccess) {
    start();
    struct Case {
        int result;
        bool message;
    };
    // Results 0, 526 and 527 must complete without a message box. 503 and 530 must show exactly
    // one box, whose text comes from describeResult.
    for (const Case c : {Case{0, false}, Case{526, false}, Case{527, false}, Case{503, true}, Case{530, true}}) {
        // The count is taken before the run so that each case checks only the boxes it produced
        // itself.
        const int before = platform.callsOfKind(u"message"_s).size();
        if (c.message)
            platform.answerMessage(OkButton);
        // Leftover memo text, a status panel and the gauge are dirtied before each case, so the
        // cleanup that completion does is checked on both the success and the failure paths.
        window->Memo1.add(u"leftover"_s);
        window->statusPanels().setPanelText(3, u"12/3"_s);
        window->statusPanels().setGaugePosition(80);
        engine::ProcessCompletedArgs done;
        done.xResult = c.result;
        onProcessCompleted(*window, window->XceedZip1, done);
        const auto messages = platform.callsOfKind(u"message"_s);
        EXPECT_EQ(messages.size() - before, c.message ? 1 : 0) << c.result;
        if (c.message) {
            EXPECT_EQ(messages.last().caption, u"Quillbark"_s);
            EXPECT_EQ(messages.last().text, QString::fromStdString(engine::describeResult(c.result)));
        }
        EXPECT_EQ(panel(3), u" "_s);
        EXPECT_EQ(window->statusPanels().gaugePosition(), 0);
        EXPECT_TRUE(window->Memo1.isEmpty());
        // The title ends after the separator because this window has no archive open.
        EXPECT_EQ(window->windowTitle(), u"Quillbark :: "_s);
    }
}

// While the window closes, the stop that closing caused ends without a box to
// click away; any other failure (a full disk, a damaged archive) is still reported.
TEST(CompletionWhileClosing, OnlyTheStopTheClosingCausedGoesUnreported) {
    // The test uses a bare FakeWindowContext instead of the window fixture, so the `closing` flag
    // can be set directly for each case.
    ScriptedPlatformServices platform;
    FakeWindowContext window(platform);
    window.archivePath = u"/data/a.zip"_s;
    struct Case {
        bool closing;
        engine::ResultCode result;
        bool message;
    };
    using engine::ResultCode;
    // Only the combination of closing plus Aborted goes without a box. A write error or damaged
    // archive while closing is still reported, and so is Aborted when the window is not closing.
    for (const Case c : {Case{true, ResultCode::Aborted, false}, Case{true, ResultCode::WriteError, true},
                         Case{true, ResultCode::DamagedArchive, true}, Case{false, ResultCode::Aborted, true}}) {
        const int code = static_cast<int>(c.result);
        window.closing = c.closing;
        window.Memo1.add(u"leftover"_s);
        if (c.message)
            platform.answerMessage(OkButton);
        const auto before = platform.callsOfKind(u"message"_s).size();
        engine::ProcessCompletedArgs done;
        done.xResult = code;
        onProcessCompleted(window, window.XceedZip1, done);
        const auto messages = platform.callsOfKind(u"message"_s);
        // ASSERT stops at the first wrong case, because a missed box would leave its queued OK
        // answer to be taken by a later case.
        ASSERT_EQ(messages.size() - before, c.message ? 1 : 0) << code << (c.closing ? " closing" : "");
        if (c.message) {
            EXPECT_EQ(messages.last().text, QString::fromStdString(engine::describeResult(code)));
        }
        EXPECT_TRUE(window.Memo1.isEmpty()) << code;
        EXPECT_EQ(window.widget().windowTitle(), u"Quillbark :: /data/a.zip"_s);
    }
    // No queued answer is left over, so every box that was expected was really shown.
    EXPECT_EQ(platform.unusedAnswers(), 0);
}

TEST_F(ProgressFeedbackTest, CompressAndRemoveBeepWhenTheFlagIsSet) {
    start();
    struct Case {
        engine::Operation op;
        bool flag;
        int beeps;
        int result;
    };
    const Case cases[] = {
        {engine::Operation::Compress, true, 1, 0},  {engine::Operation::Remove, true, 1, 526},
        {engine::Operation::Compress, false, 0, 0}, {engine::Operation::Extract, true, 0, 0},
        {engine::Operation::Test, true, 0, 0},
    };
    QAction* beep = window->commands().action(u"Beepafteroperation1"_s);
    // The beep command starts out checked. Triggering it toggles the flag, which is done only when
    // the case needs the other value.
    ASSERT_TRUE(beep->isChecked());
    for (const Case& c : cases) {
        if (beep->isChecked() != c.flag)
            beep->trigger();
        ASSERT_EQ(window->beepAfterOperation(), c.flag);
        // A local ZipEngine is made busy with the case's operation through an OperationScope.
        // onProcessCompleted sees that operation, which decides whether it beeps: Compress and
        // Remove do, Extract and Test do not.
        engine::ZipEngine busy;
        engine::OperationScope scope(busy, c.op);
        const int before = platform.beeps;
        engine::ProcessCompletedArgs done;
        done.xResult = c.result;
        onProcessCompleted(*window, busy, done);
        EXPECT_EQ(platform.beeps - before, c.beeps) << int(c.op);
        EXPECT_EQ(panel(5), u" "_s);
        // The scope is finished inside the loop, so each case starts with no operation in
        // progress.
        scope.finish(engine::ResultCode::Success);
    }
}

TEST_F(ProgressFeedbackTest, AbortWhileIdleOnlyResetsTheGauge) {
    start();
    window->statusPanels().setGaugeStyle(PanelStatusBar::GaugeStyle::Animated);
    // With nothing running, triggering ToolButton2 must only put the gauge back to Percentage
    // style and must show no prompt or box.
    window->commands().action(u"ToolButton2"_s)->trigger();
    EXPECT_EQ(window->statusPanels().gaugeStyle(), PanelStatusBar::GaugeStyle::Percentage);
    EXPECT_TRUE(platform.calls().isEmpty());
}

TEST_F(ProgressFeedbackTest, AbortStopsARunningListing) {
    start();
    const QString archive = makeZip(u"big.zip"_s, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
    // The abort is issued from the first listing event. One OK answer is queued for the single box
    // the stopped listing shows.
    duringListing(archive, [&] { window->Abortoperation1Click(); }, 1);
    const auto messages = platform.callsOfKind(u"message"_s);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, QString::fromStdString(engine::describeResult(530)));
    // Fewer than four rows were listed, so the abort took effect before all entries were read.
    EXPECT_LT(window->archiveModel().rowCount(), 4);
}

TEST_F(ProgressFeedbackTest, BusyGuardRefusesCommandsDuringAnOperation) {
    start();
    const QString archive = makeZip(u"busy.zip"_s, {{"a", "1"}, {"b", "2"}});
    // Both commands are tried while the listing runs. Each gets its own OK answer because the busy
    // guard shows one box for each refused command.
    duringListing(archive, [&] {
        platform.answerMessage(OkButton);
        window->Opennewarchive1Click();
        platform.answerMessage(OkButton);
        window->Browser1Click();
        EXPECT_FALSE(window->browserViewShowing());
    });
    const auto messages = platform.callsOfKind(u"message"_s);
    ASSERT_EQ(messages.size(), 2);
    for (const PlatformCall& m : messages) {
        EXPECT_EQ(m.caption, u"Not Allowed"_s);
        EXPECT_EQ(m.text, u"Some operation of Quillbark Running..."_s);
        EXPECT_EQ(m.icon, MessageIcon::None);
        EXPECT_EQ(m.buttons, int(OkButton));
    }
    // The refused commands did not disturb the listing in progress: both entries were still
    // listed.
    EXPECT_EQ(window->archiveModel().rowCount(), 2);
}

TEST_F(ProgressFeedbackTest, ExitDuringAnOperationAbortsItThenCloses) {
    start();
    const QString archive = makeZip(u"exit.zip"_s, {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    ASSERT_TRUE(window->isVisible());
    duringListing(
        archive,
        [&] {
            // Exit while listing must not close the window on the spot; the check inside the
            // callback fails if it does.
            window->Exit1Click();
            EXPECT_TRUE(window->isVisible()) << "closed in the middle of an operation";
        },
        0);  // no "aborted" box to click away: the person asked to close
    // settle() lets the deferred close run after the aborted listing has unwound. After it the
    // window is hidden and the engine reports no current operation.
    settle();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->XceedZip1.CurrentOperation(), 0);
}

}  // namespace
}  // namespace qb::test

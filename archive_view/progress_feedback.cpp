/*
 * Turns the main engine's progress and completion events into status-bar text, the window caption
 * and end-of-operation messages, and sets both engines' Abort flags on request. onGlobalStatus and
 * onFileStatus write panels during an operation and call pumpEvents after each update.
 * onProcessCompleted blanks those panels, sets the caption and empties Memo1, then shows
 * failureText's message on failure or does what the finished operation needs.
 */
#include "archive_view/progress_feedback.h"

#include "app/window_context.h"
#include "engine/zip_engine.h"
#include "platform/platform_services.h"
#include "widgets/panel_status_bar.h"
#include "widgets/shown_name.h"

#include <QWidget>

using namespace Qt::StringLiterals;

namespace qb {

// lastIndexOf gives -1 when neither separator is present, so mid(0) returns the whole name;
// "dir\sub/a.txt" cuts at 7 and gives "a.txt".
QString fileNamePart(const QString& name) {
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return name.mid(cut + 1);
}

void onGlobalStatus(WindowContext& window, const engine::GlobalStatusArgs& s) {
    PanelStatusBar& bar = window.statusPanels();
    bar.setGaugePosition(s.nBytesPercent);
    bar.setPanelText(RatioPanel, QString::number(s.nCompressionRatio) + u'%');
    bar.setPanelText(CountPanel, QString::number(s.lFilesTotal) + u'/' + QString::number(s.lFilesProcessed));
    // Output is shown in kilobytes: 1048576 bytes shows as " 1024 Kb".
    bar.setPanelText(OutputPanel, u" "_s + QString::number(s.lBytesOutput / 1024) + u" Kb"_s);
    bar.setPanelText(SkippedPanel, u"Skipped files: "_s + QString::number(s.lFilesSkipped));
    window.pumpEvents();
}

void onFileStatus(WindowContext& window, const engine::FileStatusArgs& s) {
    PanelStatusBar& bar = window.statusPanels();
    bar.setGaugeStyle(PanelStatusBar::GaugeStyle::Percentage);
    bar.setPanelText(MessagePanel, u"["_s + QString::number(s.nBytesPercent) + u"%] "_s +
                                       fileNamePart(QString::fromStdString(s.sFilename)));
    window.pumpEvents();
}

QString failureText(const engine::ZipEngine& engine, int result) {
    QString text = QString::fromStdString(engine.GetResultDescription(0, result));
    // A damaged or unreadable entry (extraction, test) is named on a line of its own.
    if (!engine.lastResultEntry().empty())
        text += u'\n' + QString::fromStdString(engine.lastResultEntry());
    return text;
}

void onProcessCompleted(WindowContext& window, const engine::ZipEngine& engine, const engine::ProcessCompletedArgs& done) {
    PanelStatusBar& bar = window.statusPanels();
    bar.setGaugePosition(0);
    for (int panel : {RatioPanel, CountPanel, OutputPanel, MessagePanel, SkippedPanel})
        bar.setPanelText(panel, u" "_s);
    // shownName escapes control and bidirectional characters of the path in the caption.
    window.widget().setWindowTitle(u"Quillbark :: "_s + shownName(window.currentArchivePath()));
    // Memo1 is emptied on every completion, failed or not, before any message is shown.
    window.Memo1.clear();

    if (!engine::isSuccess(done.xResult)) {
        // Closing the window stopped it: the window goes without asking for a click.
        if (done.xResult == static_cast<int>(engine::ResultCode::Aborted) && window.closeRequested())
            return;
        window.platform().showMessage(u"Quillbark"_s, failureText(engine, done.xResult), MessageIcon::None, OkButton);
        return;
    }
    // Only a listing writes its item count; Compress and Remove beep when the window's setting
    // asks; other operations end without feedback.
    switch (static_cast<engine::Operation>(engine.CurrentOperation())) {
    case engine::Operation::List:
        bar.setPanelText(MessagePanel, u" Show "_s + QString::number(done.lFilesTotal) + u" items  "_s +
                                           window.currentArchivePath());
        break;
    case engine::Operation::Compress:
    case engine::Operation::Remove:
        if (window.beepAfterOperation())
            window.platform().beep();
        break;
    default:
        break;
    }
}

// Both engines' Abort flags are set whichever one is running, and the gauge goes back to the
// percentage style onFileStatus also sets.
void abortOperation(WindowContext& window) {
    window.statusPanels().setGaugeStyle(PanelStatusBar::GaugeStyle::Percentage);
    window.XceedZip1.Abort = true;
    // A folder expansion that runs on the preview engine stops too.
    window.XceedZip2.Abort = true;
}

}  // namespace qb

// window_create_bench: creating an archive through the window against
// quillbark-zip a on the same files, and the Add files dialog on large folders.
//
// Usage:
//   window_create_bench --create FOLDER OUTDIR [--runs N] [--tool PATH] [--breakdown] [ITEM...]
//       The New command (browser refresh, Add files dialog with ITEMS selected,
//       "Create", the Save dialog answered with OUTDIR/window.zip, compression
//       at "Normal", the new archive listed) against
//       `quillbark-zip a -q -r -l 6 OUTDIR/tool.zip ITEM...` run from FOLDER,
//       alternating, N runs each (default 5), after one untimed run of the
//       tool that brings the files into the page cache. Without ITEMS, every
//       row the dialog lists in FOLDER. Prints the medians of wall and
//       processor time, their ratios, where the window's time goes, the
//       longest stalls of the event loop, and checks both archives hold the
//       same file names. --breakdown adds N runs of the
//       engine alone in this process: the items walked as the tool does, and
//       the window's expanded file list with the window's settings.
//   window_create_bench --list-folder FOLDER [RUNS]
//       AddFilesDialog::prepare on FOLDER (it lists the folder), and prepare
//       followed by the dialog's first paint, against `ls -la` of the folder
//       (output discarded) and the bare read-and-stat of every entry; medians
//       of RUNS (default 5).
//   window_create_bench --expand FOLDER NAME [RUNS]
//       The dialog's Add button with the row NAME of FOLDER selected (* for
//       every row): the folders expanded into the scratch list; median of RUNS (default 3)
//       after one untimed run, and the longest stall of the event loop meanwhile.
// Any message box counts as a failure: it is printed and the exit status is 1.
// Runs on the offscreen platform unless a display is set.
//
// Long (about 700 lines) on purpose: a benchmark is read and run as one
// program, its timing loops, its synthetic folders and its report side by side.
#include "adding/add_files_dialog.h"
#include "app/command_table.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "archive_view/archive_commands.h"
#include "archive_view/archive_list_model.h"
#include "browser/browser_list_model.h"
#include "browser/browser_listing.h"
#include "engine/zip_engine.h"
#include "platform/platform_services.h"
#include "widgets/report_list_view.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double msSince(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

// Processor time (user and system, all threads) of this process or of its
// waited-for children, in ms.
double cpuMs(int who) {
    rusage u {};
    getrusage(who, &u);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// Answers the window's questions from the benchmark: the modal dialog through
// a handler, the Save dialog with a fixed path, every message with OK (and
// remembers it: no message is expected). Stamps the time of each question on
// `clock` so the run can be split into its steps.
class BenchPlatform final : public qb::PlatformServices {
public:
    explicit BenchPlatform(const QString& scratchFolder) : m_scratch(scratchFolder) {}

    std::function<int(QDialog&)> onModal;
    std::optional<QString> saveAnswer;
    QStringList messages;
    QElapsedTimer clock;
    double modalEntered = 0, modalLeft = 0, saveAsked = 0;

    qb::MessageButton showMessage(const QString& caption, const QString& text, qb::MessageIcon, int) override {
        messages << caption + u": "_s + text;
        return qb::OkButton;
    }
    std::optional<QString> chooseFolder(const QString& title) override { return unexpected(u"folder"_s, title); }
    std::optional<QString> chooseOpenFile(const QString& title, const QString&) override {
        return unexpected(u"open"_s, title);
    }
    std::optional<QString> chooseSaveFile(const QString& title, const QString&, const QString&,
                                          qb::ReplacePrompt) override {
        saveAsked = msSince(clock);
        if (!saveAnswer)
            return unexpected(u"save"_s, title);
        return saveAnswer;
    }
    std::optional<QString> inputText(const QString& caption, const QString&, const QString&) override {
        return unexpected(u"input"_s, caption);
    }
    int showModal(QDialog& dialog) override {
        modalEntered = msSince(clock);
        int result = QDialog::Rejected;
        if (onModal)
            result = onModal(dialog);
        else
            unexpected(u"modal"_s, dialog.objectName());
        modalLeft = msSince(clock);
        return result;
    }
    int dragOut(QWidget&, QMimeData* data) override {
        delete data;
        unexpected(u"drag"_s, QString());
        return Qt::IgnoreAction;
    }
    bool openWithShell(const QString& path) override { return unexpected(u"shell"_s, path).has_value(); }
    bool startTextEditor(const QString& path) override { return unexpected(u"editor"_s, path).has_value(); }
    void beep() override {}
    QString desktopFolder() override { return m_scratch; }
    QString temporaryFolder() override { return QDir::tempPath() + u'/'; }
    // An empty folder of its own: no settings file, so the window runs on its defaults.
    QString executableFolder() override { return m_scratch; }
    QString configFolder() override { return m_scratch + u"/config"_s; }
    QList<qb::Volume> mountedVolumes() override { return {}; }

private:
    std::optional<QString> unexpected(const QString& kind, const QString& what) {
        messages << u"unexpected question (%1): %2"_s.arg(kind, what);
        return std::nullopt;
    }

    QString m_scratch;
};

// Counts the longest gap between ticks of a short timer: how long the window
// went without handling events.
class StallMeter {
public:
    StallMeter() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        m_longest = 0;
        m_longestAt = 0;
        m_ticks = 0;
        m_gaps.clear();
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The longest gap, counting the one up to now.
    double stop() {
        tick();
        m_timer.stop();
        return m_longest;
    }
    int ticks() const { return m_ticks; }
    // When the longest gap ended, in ms from start().
    double longestEndedAt() const { return m_longestAt; }
    // Every gap of 100 ms or more: (length, ended at).
    const std::vector<std::pair<double, double>>& longGaps() const { return m_gaps; }

private:
    void tick() {
        const double now = msSince(m_clock);
        if (now - m_last >= 100)
            m_gaps.emplace_back(now - m_last, now);
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestAt = now;
        }
        m_last = now;
        ++m_ticks;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0, m_longest = 0, m_longestAt = 0;
    int m_ticks = 0;
    std::vector<std::pair<double, double>> m_gaps;
};

qb::BrowserListModel& dialogModel(qb::AddFilesDialog& dialog) {
    return *static_cast<qb::BrowserListModel*>(dialog.fileList()->model());
}

// Selects the rows of `names` in the dialog's list; false (and a message) when one is missing.
bool selectNames(qb::AddFilesDialog& dialog, const QStringList& names) {
    const qb::BrowserListModel& model = dialogModel(dialog);
    QList<int> rows;
    QSet<QString> wanted(names.begin(), names.end());
    for (int r = 0; r < model.rowCount(); ++r)
        if (wanted.remove(model.row(r).name))
            rows << r;
    if (!wanted.isEmpty()) {
        std::fprintf(stderr, "not listed by the dialog: %s\n", qPrintable(QStringList(wanted.values()).join(u", "_s)));
        return false;
    }
    dialog.fileList()->selectRows(rows);
    return true;
}

// The stored names of an archive; nothing when it cannot be listed.
std::optional<std::set<std::string>> entryNames(const QString& archive) {
    qb::engine::ZipEngine engine;
    engine.ZipFilename = archive.toStdString();
    engine.FilesToProcess = "*.*";
    std::set<std::string> names;
    engine.ListingFile = [&names](qb::engine::ListingFileArgs& e) { names.insert(e.sFilename); };
    const int result = engine.ListArchive();
    if (result != 0) {
        std::fprintf(stderr, "%s: listing failed (%d) %s\n", qPrintable(archive), result, engine.lastResultDetail().c_str());
        return std::nullopt;
    }
    return names;
}

struct Bench {
    BenchPlatform& platform;
    qb::MainWindow& window;
    qb::AddFilesDialog& dialog;

    bool failed() const { return !platform.messages.isEmpty(); }
    int reportMessages() const {
        for (const QString& m : platform.messages)
            std::fprintf(stderr, "message: %s\n", qPrintable(m));
        return failed() ? 1 : 0;
    }
};

// The engine alone, in this process and without the window's handlers:
// `items` walked recursively (as the tool does), and the window's expanded file
// list with the window's default settings. Tells the cost of the process, of
// the expanded list and of the window apart.
void engineBreakdown(const QString& outDir, int runs, const QStringList& items, const QString& windowList,
                     double tool, double windowCompress) {
    const std::string archive = QDir(outDir).absoluteFilePath(u"engine.zip"_s).toStdString();
    std::vector<double> walked, listed;
    for (int i = 0; i < runs; ++i) {
        for (int turn = 0; turn < 2; ++turn) {
            qb::engine::ZipEngine engine;
            engine.ZipFilename = archive;
            engine.CompressionLevel = 6;
            engine.PreservePaths = true;
            std::remove(archive.c_str());
            if (turn == 0) {
                engine.ProcessSubfolders = true;
                for (const QString& item : items)
                    engine.AddFilesToProcess(item.toStdString());
            } else {
                // As the window's settings leave it for "Normal" with nothing saved.
                engine.ProcessSubfolders = false;
                engine.FilesToProcess = windowList.toStdString();
                engine.ExcludedFileAttributes = qb::engine::AttrFolder | qb::engine::AttrVolume;
                engine.ExtraHeaders = 4;
                engine.OverwriteArchive = true;
                engine.TempFolder = QDir::tempPath().toStdString();
            }
            QElapsedTimer t;
            t.start();
            const int result = engine.CompressFiles();
            (turn == 0 ? walked : listed).push_back(msSince(t));
            if (!qb::engine::isSuccess(result))
                std::fprintf(stderr, "engine alone: result %d %s\n", result, engine.lastResultDetail().c_str());
        }
    }
    std::remove(archive.c_str());
    std::printf("engine alone in this process (medians of %d): items walked %.1f ms (tool process %.1f ms), the "
                "window's expanded list %.1f ms (window's compression and listing step %.1f ms)\n",
                runs, median(walked), tool, median(listed), windowCompress);
}

int createBench(Bench& b, const QString& folder, const QString& outDir, int runs, const QString& tool,
                QStringList items, bool breakdown) {
    if (!QDir::setCurrent(folder)) {
        std::fprintf(stderr, "cannot enter %s\n", qPrintable(folder));
        return 2;
    }
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(outDir));
        return 2;
    }
    const QString windowArchive = QDir(outDir).absoluteFilePath(u"window.zip"_s);
    const QString toolArchive = QDir(outDir).absoluteFilePath(u"tool.zip"_s);
    if (items.isEmpty()) {
        b.dialog.prepare(u"list"_s, u"Create"_s);
        const qb::BrowserListModel& model = dialogModel(b.dialog);
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.row(r).name != u".."_s)
                items << model.row(r).name;
    }
    std::printf("folder: %s\nitems: %s\n", qPrintable(folder), qPrintable(items.join(u' ')));

    // The dialog: the items selected, the level left at "Normal", Create pressed.
    QString windowList;  // the scratch list the dialog left, as the engine is given it
    b.platform.onModal = [&b, &items, &windowList](QDialog& dialog) {
        auto* add = qobject_cast<qb::AddFilesDialog*>(&dialog);
        if (!add || dialog.objectName() != u"Form2"_s) {
            b.platform.messages << u"unexpected dialog "_s + dialog.objectName();
            return static_cast<int>(QDialog::Rejected);
        }
        dialog.show();
        QCoreApplication::processEvents();
        if (!selectNames(*add, items)) {
            b.platform.messages << u"items missing from the dialog"_s;
            dialog.reject();
            return dialog.result();
        }
        add->addButton()->click();
        windowList = b.window.Memo1.text();
        return dialog.result();
    };
    b.platform.saveAnswer = windowArchive;

    const QStringList toolArgs = QStringList{u"a"_s, u"-q"_s, u"-r"_s, u"-l"_s, u"6"_s, toolArchive} + items;
    std::vector<double> windowCpu, toolCpu;
    std::vector<double> windowMs, toolMs, beforeDialog, inDialog, dialogToSave, afterSave, relist, stalls;
    std::vector<std::pair<double, double>> stallSpans;  // (length, ended at) of each run's longest stall
    StallMeter meter;
    // One untimed run of the tool first: it reads every file into the page
    // cache, which otherwise favours whichever goes second after a pause.
    {
        QFile::remove(toolArchive);
        QProcess p;
        p.setWorkingDirectory(folder);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(tool, toolArgs);
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(tool), p.readAll().constData());
            return 1;
        }
    }
    for (int i = 0; i < runs && !b.failed(); ++i) {
        // Alternate which goes first, so neither always finds the caches warmer.
        for (int turn = 0; turn < 2 && !b.failed(); ++turn) {
            if ((turn == 0) == (i % 2 == 0)) {
                QFile::remove(windowArchive);
                QCoreApplication::processEvents();
                meter.start();
                const double cpuBefore = cpuMs(RUSAGE_SELF);
                b.platform.clock.start();
                b.window.commands().action(u"Newarchive1"_s)->trigger();
                const double total = msSince(b.platform.clock);
                windowCpu.push_back(cpuMs(RUSAGE_SELF) - cpuBefore);
                stalls.push_back(meter.stop());
                stallSpans.emplace_back(stalls.back(), meter.longestEndedAt());
                windowMs.push_back(total);
                beforeDialog.push_back(b.platform.modalEntered);
                inDialog.push_back(b.platform.modalLeft - b.platform.modalEntered);
                dialogToSave.push_back(b.platform.saveAsked - b.platform.modalLeft);
                afterSave.push_back(total - b.platform.saveAsked);
                if (!QFile::exists(windowArchive) || b.window.currentArchivePath() != windowArchive) {
                    b.platform.messages << u"the window made no archive at "_s + windowArchive;
                    break;
                }
                // How much of the last step is the listing alone.
                QElapsedTimer t;
                t.start();
                qb::listArchiveAt(b.window, windowArchive);
                relist.push_back(msSince(t));
            } else {
                QFile::remove(toolArchive);
                QProcess p;
                p.setWorkingDirectory(folder);
                p.setProcessChannelMode(QProcess::MergedChannels);
                const double cpuBefore = cpuMs(RUSAGE_CHILDREN);
                QElapsedTimer t;
                t.start();
                p.start(tool, toolArgs);
                const bool finished = p.waitForFinished(-1);
                toolMs.push_back(msSince(t));
                toolCpu.push_back(cpuMs(RUSAGE_CHILDREN) - cpuBefore);
                if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
                    b.platform.messages << u"%1 failed (exit %2): %3"_s.arg(tool).arg(p.exitCode()).arg(
                                               QString::fromLocal8Bit(p.readAll()));
                    break;
                }
            }
        }
    }
    if (b.failed())
        return b.reportMessages();

    const auto ours = entryNames(windowArchive);
    const auto theirs = entryNames(toolArchive);
    if (!ours || !theirs)
        return 1;
    std::set<std::string> ourFiles, theirFiles;
    std::copy_if(ours->begin(), ours->end(), std::inserter(ourFiles, ourFiles.end()),
                 [](const std::string& n) { return n.empty() || n.back() != '/'; });
    std::copy_if(theirs->begin(), theirs->end(), std::inserter(theirFiles, theirFiles.end()),
                 [](const std::string& n) { return n.empty() || n.back() != '/'; });
    const bool same = ourFiles == theirFiles;
    const long long shown = b.window.archiveModel().rowCount();

    const double w = median(windowMs), z = median(toolMs);
    std::printf("runs: %d each, alternating\n", runs);
    std::printf("window New -> Create (median): %.1f ms  [runs:", w);
    for (double v : windowMs)
        std::printf(" %.0f", v);
    std::printf("]\nquillbark-zip a -l 6 (median): %.1f ms  [runs:", z);
    for (double v : toolMs)
        std::printf(" %.0f", v);
    std::printf("]\nwindow / tool: %.3f (goal: at most 1.15)\n", w / z);
    std::printf("processor time, user and system (medians): window %.0f ms, tool %.0f ms, window / tool %.3f\n",
                median(windowCpu), median(toolCpu), median(windowCpu) / median(toolCpu));
    std::printf("window steps (medians): browser refresh and dialog prepared %.1f ms, dialog (shown, rows selected, "
                "folders expanded) %.1f ms, to the Save dialog %.1f ms, compression and listing %.1f ms "
                "(listing the archive alone: %.1f ms)\n",
                median(beforeDialog), median(inDialog), median(dialogToSave), median(afterSave), median(relist));
    std::printf("compression and listing by run:");
    for (double v : afterSave)
        std::printf(" %.0f", v);
    std::printf(" ms; dialog by run:");
    for (double v : inDialog)
        std::printf(" %.0f", v);
    std::printf(" ms\n");
    std::printf("longest event-loop stall during the command (median): %.0f ms  [runs, length @ end:", median(stalls));
    for (const auto& [length, at] : stallSpans)
        std::printf(" %.0f@%.0f", length, at);
    std::printf("]\nlast run: dialog entered at %.0f ms, left at %.0f ms, Save dialog at %.0f ms, done at %.0f ms; "
                "stalls of 100 ms or more (length @ end):",
                b.platform.modalEntered, b.platform.modalLeft, b.platform.saveAsked, windowMs.back());
    for (const auto& [length, at] : meter.longGaps())
        std::printf(" %.0f@%.0f", length, at);
    std::printf("\n");
    std::printf("archives: window %.2f MB, %zu files, %zu folder entries (%lld rows shown); tool %.2f MB, %zu files, "
                "%zu folder entries\n",
                static_cast<double>(QFileInfo(windowArchive).size()) / 1e6, ourFiles.size(), ours->size() - ourFiles.size(),
                shown, static_cast<double>(QFileInfo(toolArchive).size()) / 1e6, theirFiles.size(),
                theirs->size() - theirFiles.size());
    std::printf("same file names: %s\n", same ? "yes" : "NO");
    if (breakdown)
        engineBreakdown(outDir, runs, items, windowList, z, median(afterSave));
    std::printf("RESULT create window_ms=%.1f tool_ms=%.1f ratio=%.3f cpu_ratio=%.3f stall_ms=%.0f same=%s\n", w, z,
                w / z, median(windowCpu) / median(toolCpu), median(stalls), same ? "yes" : "no");
    if (!same) {
        int shownDiffs = 0;
        for (const std::string& n : ourFiles)
            if (!theirFiles.count(n) && shownDiffs++ < 5)
                std::printf("  only in the window's: %s\n", n.c_str());
        for (const std::string& n : theirFiles)
            if (!ourFiles.count(n) && shownDiffs++ < 10)
                std::printf("  only in the tool's: %s\n", n.c_str());
        return 1;
    }
    return 0;
}

// The least any listing of `folder` costs: read the folder and stat every entry.
double readAndStat(const QString& folder, long long& entries) {
    QElapsedTimer t;
    t.start();
    entries = 0;
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    while (const dirent* d = readdir(dir)) {
        struct stat st {};
        if (fstatat(dirfd(dir), d->d_name, &st, 0) == 0)
            ++entries;
    }
    closedir(dir);
    return msSince(t);
}

int listFolderBench(Bench& b, const QString& folder, int runs) {
    if (!QDir::setCurrent(folder)) {
        std::fprintf(stderr, "cannot enter %s\n", qPrintable(folder));
        return 2;
    }
    std::vector<double> prepared, painted, floor, listed, peer;
    long long entries = 0;
    std::size_t rows = 0;
    // Untimed: the folder's entries into the caches.
    readAndStat(u"."_s, entries);
    for (int i = 0; i < runs; ++i) {
        floor.push_back(readAndStat(u"."_s, entries));

        // The peer: a long listing of the same folder (sizes and times), thrown away.
        {
            QProcess ls;
            ls.setStandardOutputFile(QProcess::nullDevice());
            QElapsedTimer t;
            t.start();
            ls.start(u"ls"_s, {u"-la"_s, u"--time-style=+%d.%m.%Y %H:%M"_s, u"."_s});
            if (ls.waitForFinished(-1) && ls.exitStatus() == QProcess::NormalExit && ls.exitCode() == 0)
                peer.push_back(msSince(t));
        }

        QElapsedTimer t;
        t.start();
        rows = qb::listFolder(u"."_s).rows.size();
        listed.push_back(msSince(t));

        t.restart();
        b.dialog.prepare(u"Create new Archive - add files"_s, u"Create"_s);
        prepared.push_back(msSince(t));

        t.restart();
        b.dialog.prepare(u"Create new Archive - add files"_s, u"Create"_s);
        b.dialog.show();
        QCoreApplication::processEvents();
        painted.push_back(msSince(t));
        b.dialog.hide();
        QCoreApplication::processEvents();
    }
    std::printf("folder: %s\nentries: %lld, rows listed: %d\n", qPrintable(folder), entries,
                b.dialog.fileList()->rowCount());
    std::printf("prepare (lists the folder), median of %d: %.1f ms  [runs:", runs, median(prepared));
    for (double v : prepared)
        std::printf(" %.0f", v);
    std::printf("]\nprepare and first paint of the dialog, median of %d: %.1f ms (goal: listing under 500 ms)\n", runs,
                median(painted));
    std::printf("of which (medians): reading the folder and a stat of every entry %.1f ms; the listing's rows (stat "
                "and texts) %.1f ms for %zu rows\n",
                median(floor), median(listed), rows);
    if (!peer.empty())
        std::printf("ls -la of the same folder (median of %zu): %.1f ms; prepare / ls: %.2f\n", peer.size(), median(peer),
                    median(prepared) / median(peer));
    std::printf("RESULT list rows=%d prepare_ms=%.1f painted_ms=%.1f floor_ms=%.1f ls_ms=%.1f\n",
                b.dialog.fileList()->rowCount(), median(prepared), median(painted), median(floor), median(peer));
    return b.reportMessages();
}

int expandBench(Bench& b, const QString& folder, const QString& name, int runs) {
    if (!QDir::setCurrent(folder)) {
        std::fprintf(stderr, "cannot enter %s\n", qPrintable(folder));
        return 2;
    }
    std::vector<double> expand, stalls;
    long long lines = 0;
    StallMeter meter;
    int ticks = 0;
    // Round -1 is untimed: it brings the tree into the caches.
    for (int i = -1; i < runs && !b.failed(); ++i) {
        b.dialog.prepare(u"Create new Archive - add files"_s, u"Create"_s);
        b.dialog.show();
        QCoreApplication::processEvents();
        QStringList names{name};
        if (name == u"*"_s) {
            // Every row but "..".
            names.clear();
            const qb::BrowserListModel& model = dialogModel(b.dialog);
            for (int r = 0; r < model.rowCount(); ++r)
                if (model.row(r).name != u".."_s)
                    names << model.row(r).name;
        }
        if (!selectNames(b.dialog, names))
            return 1;
        meter.start();
        QElapsedTimer t;
        t.start();
        b.dialog.addButton()->click();
        const double took = msSince(t);
        const double stall = meter.stop();
        if (i >= 0) {
            expand.push_back(took);
            stalls.push_back(stall);
        }
        ticks = meter.ticks();
        lines = b.window.Memo1.lines().size();
        if (b.dialog.result() != QDialog::Accepted || lines == 0)
            b.platform.messages << u"the Add button left no files"_s;
        b.window.Memo1.clear();
        b.dialog.hide();
        QCoreApplication::processEvents();
    }
    if (b.failed())
        return b.reportMessages();
    std::printf("folder: %s, selected: %s\nfiles in the scratch list: %lld\n", qPrintable(folder), qPrintable(name), lines);
    std::printf("Add button (folder expansion), median of %d: %.1f ms  [runs:", runs, median(expand));
    for (double v : expand)
        std::printf(" %.0f", v);
    std::printf("]\nlongest event-loop stall meanwhile (median): %.0f ms; timer ticks handled in the last run: %d\n",
                median(stalls), ticks);
    std::printf("RESULT expand files=%lld expand_ms=%.1f stall_ms=%.0f\n", lines, median(expand), median(stalls));
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: window_create_bench --create FOLDER OUTDIR [--runs N] [--tool PATH] [--breakdown] [ITEM...]\n"
                 "       window_create_bench --list-folder FOLDER [RUNS]\n"
                 "       window_create_bench --expand FOLDER NAME [RUNS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return usage();
    const QString mode = args.takeFirst();
    const QString folder = QDir(args.takeFirst()).absolutePath();

    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 2;
    }
    BenchPlatform platform(scratch.path());
    if (!QDir::setCurrent(folder)) {
        std::fprintf(stderr, "cannot enter %s\n", qPrintable(folder));
        return 2;
    }
    auto window = qb::createWindows(platform, {});
    window->show();
    // The show step: default settings, the browser on the current folder.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    Bench b{platform, *window, *window->dialogs().Form2};
    if (b.failed())
        return b.reportMessages();

    if (mode == u"--create"_s) {
        if (args.isEmpty())
            return usage();
        const QString outDir = QDir(args.takeFirst()).absolutePath();
        int runs = 5;
        QString tool = QCoreApplication::applicationDirPath() + u"/quillbark-zip"_s;
        bool breakdown = false;
        while (!args.isEmpty() && args.first().startsWith(u"--"_s)) {
            const QString option = args.takeFirst();
            if (option == u"--breakdown"_s) {
                breakdown = true;
                continue;
            }
            if (args.isEmpty())
                return usage();
            if (option == u"--runs"_s)
                runs = std::max(1, args.takeFirst().toInt());
            else if (option == u"--tool"_s)
                tool = args.takeFirst();
            else
                return usage();
        }
        return createBench(b, folder, outDir, runs, tool, args, breakdown);
    }
    if (mode == u"--list-folder"_s)
        return listFolderBench(b, folder, args.isEmpty() ? 5 : std::max(1, args.first().toInt()));
    if (mode == u"--expand"_s) {
        if (args.isEmpty())
            return usage();
        const QString name = args.takeFirst();
        return expandBench(b, folder, name, args.isEmpty() ? 3 : std::max(1, args.first().toInt()));
    }
    return usage();
}

// window_list_bench: how long the window takes to show every row of an archive,
// against the engine's own listing time (rows counted, nothing shown).
// Usage: window_list_bench ARCHIVE [RUNS]
// Prints the medians and their ratio, then how long a click on a heading takes
// on the full list (sort and paint; for information, not part of the ratio).
// Runs on the offscreen platform unless a display is set.
#include "app/main_window.h"
#include "app/startup.h"
#include "archive_view/archive_commands.h"
#include "archive_view/archive_list_model.h"
#include "engine/zip_engine.h"
#include "platform/qt_platform_services.h"
#include "widgets/report_list_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_list_bench ARCHIVE [RUNS]\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString archive = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    qb::QtPlatformServices platform;
    auto window = qb::createWindows(platform, {});
    platform.setParentWindow(window.get());
    window->show();
    QCoreApplication::processEvents();

    std::vector<double> engineMs, listedMs, windowMs;
    long long rows = 0;
    for (int i = 0; i < runs; ++i) {
        qb::engine::ZipEngine engine;
        engine.ZipFilename = archive.toStdString();
        engine.FilesToProcess = "*.*";
        long long n = 0;
        engine.ListingFile = [&n](qb::engine::ListingFileArgs&) { ++n; };
        QElapsedTimer t;
        t.start();
        const int result = engine.ListArchive();
        engineMs.push_back(t.nsecsElapsed() / 1e6);
        if (result != 0) {
            std::fprintf(stderr, "engine listing failed: %d\n", result);
            return 1;
        }

        t.restart();
        qb::listArchiveAt(*window, archive);
        listedMs.push_back(t.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();  // paint the first screen of rows
        windowMs.push_back(t.nsecsElapsed() / 1e6);
        rows = window->archiveModel().rowCount();
        if (rows != n) {
            std::fprintf(stderr, "window shows %lld rows, engine listed %lld\n", rows, n);
            return 1;
        }
    }
    const double e = median(engineMs), w = median(windowMs);
    std::printf("first listing into an empty window: %.1f ms (%.2f x the engine's median)\n", windowMs.front(),
                windowMs.front() / e);
    std::printf("rows in the model, before the first paint: %.1f ms\n", median(listedMs));
    std::printf("entries: %lld\nengine listing (median of %d): %.1f ms\nwindow listing (median of %d): %.1f ms\n"
                "window / engine: %.2f (goal: at most 2)\n",
                rows, runs, e, runs, w, w / e);

    // A click on a heading sorts the whole list and repaints it.
    QHeaderView* headings = window->archiveList().header();
    std::printf("heading click on %lld rows (sort and paint):", rows);
    for (const int column : {qb::ArchiveListModel::NameColumn, qb::ArchiveListModel::SizeColumn,
                             qb::ArchiveListModel::TimeColumn, qb::ArchiveListModel::PathColumn}) {
        QElapsedTimer t;
        t.start();
        emit headings->sectionClicked(column);
        QCoreApplication::processEvents();
        std::printf(" %s %.0f ms%s", qPrintable(window->archiveModel().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().trimmed()),
                    t.nsecsElapsed() / 1e6, column == qb::ArchiveListModel::PathColumn ? "\n" : ",");
    }
    return 0;
}

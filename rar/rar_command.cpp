#include "rar/rar_command.h"

#include "app/main_window.h"
#include "archive_view/progress_feedback.h"
#include "platform/platform_services.h"
#include "rar/rar_error_text.h"
#include "rar/rar_reader.h"
#include "widgets/panel_status_bar.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QObject>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace qb {

namespace {

// The library file the command looks for next to the executable.
constexpr QStringView kLibraryFile = u"libunrar.so";
// A volume that is still missing after this many "Insert disk" answers ends
// the run instead of asking forever.
constexpr int kVolumeAsks = 3;

// Holds RAR1 as a child of the window, so it lives and dies with it.
class RarReaderHolder : public QObject {
public:
    RarReaderHolder(MainWindow& window, const std::string& libraryFolder)
        : QObject(&window), reader(libraryFolder), m_window(window) {
        setObjectName(u"RAR1"_s);
        wireHandlers();
    }

    rar::RarReader reader;

    // Run state the handlers share.
    std::uint64_t entrySize = 0;
    QString askedVolume;
    int asks = 0;
    QElapsedTimer sincePaint;

private:
    void repaintStatus(bool force) {
        if (force || !sincePaint.isValid() || sincePaint.elapsed() >= 100) {
            // The run holds the user-interface thread: paint the panels now.
            m_window.statusPanels().repaint();
            sincePaint.restart();
        }
    }

    void wireHandlers() {
        MainWindow& w = m_window;
        reader.OnExtracting = [this, &w](rar::RarReader&, RARHeaderData& file) {
            entrySize = file.UnpSize;
            w.statusPanels().setPanelText(MessagePanel,
                                          QString::fromUtf8(file.FileName, static_cast<qsizetype>(::strnlen(file.FileName, sizeof file.FileName))));
            repaintStatus(false);
        };
        reader.OnProcessData = [this, &w](rar::RarReader&, unsigned char*, int, std::int64_t position) {
            const int percent = entrySize == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(100, static_cast<std::uint64_t>(position) * 100 / entrySize));
            w.statusPanels().setGaugePosition(percent);
            repaintStatus(false);
            return 1;
        };
        reader.OnExtract = [this, &w](rar::RarReader&, RARHeaderData&, bool) {
            w.statusPanels().setGaugePosition(0);
            w.statusPanels().setPanelText(MessagePanel, u" "_s);
            repaintStatus(false);
        };
        reader.OnError = [&w](rar::RarReader&, int error) {
            w.platform().showMessage(u"Error"_s, QString::fromStdString(rar::ErrorText(error)), MessageIcon::Error, OkButton);
        };
        reader.OnVolumeChange = [this, &w](rar::RarReader&, const std::string& arcName, int mode) {
            if (mode != RAR_VOL_ASK)
                return 1;
            const QString name = QString::fromStdString(arcName);
            asks = name == askedVolume ? asks + 1 : 1;
            askedVolume = name;
            w.platform().showMessage(u"Information"_s, u"Insert disk with "_s + name, MessageIcon::Information, OkButton);
            if (asks >= kVolumeAsks && !QFileInfo::exists(name))
                return 0;  // cancels: the library reports the volume as not opened
            return 1;
        };
    }

    MainWindow& m_window;
};

RarReaderHolder& holderOf(MainWindow& window) {
    if (auto* existing = window.findChild<QObject*>(u"RAR1"_s, Qt::FindDirectChildrenOnly))
        if (auto* holder = dynamic_cast<RarReaderHolder*>(existing))
            return *holder;
    return *new RarReaderHolder(window, window.platform().executableFolder().toStdString());
}

}  // namespace

rar::RarReader& rarReaderOf(MainWindow& window) { return holderOf(window).reader; }

void extractRarArchive(MainWindow& window) {
    if (window.refuseWhenBusy())
        return;
    PlatformServices& platform = window.platform();
    const QString folder = platform.executableFolder();
    const QString separator = folder.endsWith(u'/') ? QString() : u"/"_s;
    const QString library = folder + separator + kLibraryFile.toString();
    if (!QFileInfo(library).isFile()) {
        platform.showMessage(u"Not found"_s, u"Sorry, UnRar DLL not found..."_s, MessageIcon::None, OkButton);
        return;
    }
    const std::optional<QString> archive = platform.chooseOpenFile(u"Extract RAR Archive"_s, u"RAR Archives (*.RAR *.rar)"_s);
    if (!archive)
        return;
    runRarExtraction(window, *archive);
}

void runRarExtraction(MainWindow& window, const QString& archivePath) {
    RarReaderHolder& holder = holderOf(window);
    holder.reader.ArchiveName = archivePath.toStdString();
    const std::optional<QString> target = window.platform().chooseFolder(u"Please specify directory to UnRar"_s);
    if (!target)
        return;
    holder.reader.TargetDir = target->toStdString();
    holder.entrySize = 0;
    holder.askedVolume.clear();
    holder.asks = 0;
    holder.sincePaint.invalidate();
    holder.reader.ExtractArchive();
}

}  // namespace qb

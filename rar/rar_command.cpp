#include "rar/rar_command.h"

#include "app/window_context.h"
#include "archive_view/progress_feedback.h"
#include "platform/platform_services.h"
#include "rar/rar_error_text.h"
#include "rar/rar_reader.h"
#include "widgets/panel_status_bar.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QStringList>
#include <QWidget>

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
// The encrypted entries a run skipped are named in one message at its end, at
// most this many of them.
constexpr qsizetype kNamesShown = 10;

// Holds RAR1 as a child of the window, so it lives and dies with it.
class RarReaderHolder : public QObject {
public:
    RarReaderHolder(WindowContext& window, const std::string& libraryFolder)
        : QObject(&window.widget()), reader(libraryFolder), m_window(window) {
        setObjectName(u"RAR1"_s);
        wireHandlers();
    }

    rar::RarReader reader;

    // Run state the handlers share.
    std::uint64_t entrySize = 0;
    QString askedVolume;
    int asks = 0;
    QElapsedTimer sincePaint;
    QString currentEntry;          // the entry being extracted, empty before the first
    QStringList encryptedEntries;  // skipped for want of a usable password

    // Starts the shared state of a new run.
    void resetRun() {
        entrySize = 0;
        askedVolume.clear();
        asks = 0;
        sincePaint.invalidate();
        currentEntry.clear();
        encryptedEntries.clear();
    }

    // One message for every encrypted entry the run skipped, rather than one
    // box per entry: an archive may hold hundreds of them.
    void reportEncryptedEntries() {
        if (encryptedEntries.isEmpty())
            return;
        QString text;
        if (encryptedEntries.size() == 1) {
            text = QString::fromStdString(rar::ErrorText(ERAR_MISSING_PASSWORD));
        } else {
            text = u"%1 files are encrypted and need a password, which this program cannot use: they were skipped."_s.arg(
                encryptedEntries.size());
        }
        text += u"\n"_s;
        for (qsizetype i = 0; i < std::min(encryptedEntries.size(), kNamesShown); ++i)
            text += u"\n"_s + encryptedEntries[i];
        if (encryptedEntries.size() > kNamesShown)
            text += u"\n(and %1 more)"_s.arg(encryptedEntries.size() - kNamesShown);
        encryptedEntries.clear();
        m_window.platform().showMessage(u"Error"_s, text, MessageIcon::Error, OkButton);
    }

private:
    void repaintStatus(bool force) {
        if (force || !sincePaint.isValid() || sincePaint.elapsed() >= 100) {
            // The run holds the user-interface thread: paint the panels now.
            m_window.statusPanels().repaint();
            sincePaint.restart();
        }
    }

    void wireHandlers() {
        WindowContext& w = m_window;
        reader.OnExtracting = [this, &w](rar::RarReader&, RARHeaderData& file) {
            entrySize = file.UnpSize;
            currentEntry = QString::fromUtf8(file.FileName, static_cast<qsizetype>(::strnlen(file.FileName, sizeof file.FileName)));
            w.statusPanels().setPanelText(MessagePanel, currentEntry);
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
        reader.OnError = [this, &w](rar::RarReader&, int error) {
            if (error == ERAR_MISSING_PASSWORD) {
                if (!currentEntry.isEmpty()) {
                    encryptedEntries << currentEntry;  // named at the end of the run
                    return;
                }
                // At the open: the names are encrypted as well, nothing can be read.
                w.platform().showMessage(
                    u"Error"_s,
                    u"The archive is encrypted, its file names as well, and needs a password, which this program cannot use: nothing was extracted."_s,
                    MessageIcon::Error, OkButton);
                return;
            }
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

    WindowContext& m_window;
};

RarReaderHolder& holderOf(WindowContext& window) {
    if (auto* existing = window.widget().findChild<QObject*>(u"RAR1"_s, Qt::FindDirectChildrenOnly))
        if (auto* holder = dynamic_cast<RarReaderHolder*>(existing))
            return *holder;
    return *new RarReaderHolder(window, window.platform().executableFolder().toStdString());
}

}  // namespace

bool isRarArchive(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(8);
    return head.startsWith(QByteArrayView("Rar!\x1a\x07\x00", 7)) ||
           head.startsWith(QByteArrayView("Rar!\x1a\x07\x01\x00", 8));
}

rar::RarReader& rarReaderOf(WindowContext& window) { return holderOf(window).reader; }

void extractRarArchive(WindowContext& window) {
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

void runRarExtraction(WindowContext& window, const QString& archivePath) {
    RarReaderHolder& holder = holderOf(window);
    holder.reader.ArchiveName = archivePath.toStdString();
    const std::optional<QString> target = window.platform().chooseFolder(u"Please specify directory to UnRar"_s);
    if (!target)
        return;
    holder.reader.TargetDir = target->toStdString();
    holder.resetRun();
    holder.reader.ExtractArchive();
    holder.reportEncryptedEntries();
}

}  // namespace qb

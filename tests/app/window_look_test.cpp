// The window as it looks: columns and status panels wide enough for what they show at the font
// in use, the message panel taking the free width, and what assistive tools see of the status
// bar and the dialogs' controls.
#include "support/cell_width.h"
#include "adding/add_files_dialog.h"
#include "adding/password_dialog.h"
#include "adding/sfx_dialog.h"
#include "archive_view/archive_list_model.h"
#include "archive_view/progress_feedback.h"
#include "browser/browser_list_model.h"
#include "engine/engine_events.h"
#include "support/window_fixture.h"
#include "widgets/panel_status_bar.h"
#include "widgets/report_list_view.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <numeric>

using namespace Qt::StringLiterals;

namespace qb::test {
namespace {

// Every heading of `list` and the widest texts of each column fit the column.
void expectContentFits(const ReportListView& list, const QList<QStringList>& widest) {
    const QList<int> widths = list.columnWidths();
    const QFont font = list.reportView()->font();
    for (int c = 0; c < widths.size(); ++c) {
        SCOPED_TRACE(list.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
        EXPECT_GE(widths[c], list.header()->sectionSizeHint(c)) << "the heading is cut";
        if (c < widest.size()) {
            for (const QString& text : widest[c])
                EXPECT_GE(widths[c], tableCellWidth(font, text)) << text.toStdString();
        }
    }
}

// Point sizes of the application font the window is made with: 0 keeps the desktop's.
class WindowLookTest : public WindowTest, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        m_appFont = QApplication::font();
        if (GetParam() > 0) {
            QFont font = m_appFont;
            font.setPointSizeF(GetParam());
            QApplication::setFont(font);
        }
    }
    void TearDown() override {
        WindowTest::TearDown();
        QApplication::setFont(m_appFont);
    }
    QFont m_appFont;
};

TEST_P(WindowLookTest, ListColumnsFitTheirContent) {
    const QString archive = makeZip(u"a.zip"_s, {{"docs/readme.txt", std::string(4000, 'x')}, {"b.bin", "1"}});
    start({archive});
    ReportListView& archiveList = window->archiveList();
    ASSERT_EQ(archiveList.rowCount(), 2);
    expectContentFits(archiveList, ArchiveListModel::widestCells());
    // The cells the listing made fit as well: the table's own measure of each column's content.
    for (int c : {ArchiveListModel::SizeColumn, ArchiveListModel::PackedColumn, ArchiveListModel::RatioColumn,
                  ArchiveListModel::TimeColumn, ArchiveListModel::DateColumn})
        EXPECT_GE(archiveList.columnWidths()[c],
                  static_cast<const QAbstractItemView*>(archiveList.reportView())->sizeHintForColumn(c))
            << c;
    // "100%" among them, and the locale's texts, whatever the font.
    EXPECT_TRUE(ArchiveListModel::widestCells()[ArchiveListModel::RatioColumn].contains(u"100%"_s));

    expectContentFits(window->browserList(), BrowserListModel::widestCells());

    ReportListView& addList = *window->dialogs().Form2->fileList();
    expectContentFits(addList, BrowserListModel::widestCells(BrowserListModel::Layout::AddFiles));
}

// The Add files dialog has a fixed width: at the usual sizes its columns, whole dates included,
// fit the list without a horizontal scroll bar; a large font makes the list scroll sideways.
TEST_P(WindowLookTest, AddFilesColumnsFitTheFixedDialog) {
    start();
    AddFilesDialog& dialog = *window->dialogs().Form2;
    dialog.show();
    settle();
    const QTableView* table = dialog.fileList()->reportView();
    const QList<int> widths = dialog.fileList()->columnWidths();
    const int total = std::accumulate(widths.begin(), widths.end(), 0);
    const int scrollBar = table->verticalScrollBar()->isVisible() ? 0 : table->verticalScrollBar()->sizeHint().width();
    const int room = table->viewport()->width() - scrollBar;
    if (GetParam() <= 10) {
        EXPECT_LE(total, room);
    } else if (total > table->viewport()->width()) {
        EXPECT_GT(table->horizontalScrollBar()->maximum(), 0);
    }
    dialog.hide();
}

TEST_P(WindowLookTest, StatusPanelsShowOperationTextsWhole) {
    start();
    engine::GlobalStatusArgs s;
    // A tree of several hundred thousand files, gigabytes written.
    s.lFilesTotal = 999999;
    s.lFilesProcessed = 999999;
    s.lFilesSkipped = 99999;
    s.lBytesOutput = 9999999LL * 1024;
    s.nBytesPercent = 100;
    s.nCompressionRatio = 100;
    onGlobalStatus(*window, s);
    const PanelStatusBar& bar = window->statusPanels();
    for (int index : {RatioPanel, CountPanel, OutputPanel, SkippedPanel}) {
        const QString text = bar.panelText(index);
        SCOPED_TRACE(text.toStdString());
        const int room = bar.panelRect(index).width() - 8;
        EXPECT_EQ(bar.fontMetrics().elidedText(text, Qt::ElideRight, room), text);
    }
    EXPECT_GE(bar.panelRect(0).height() - 2, bar.fontMetrics().height());
    // The whole bar is inside the window and nothing covers it.
    const QRect onWindow(bar.mapTo(window.get(), QPoint(0, 0)), bar.size());
    EXPECT_TRUE(window->rect().contains(onWindow));
    EXPECT_EQ(bar.visibleRegion().boundingRect(), bar.rect());
}

TEST_P(WindowLookTest, MessagePanelTakesTheFreeWidth) {
    start();
    const PanelStatusBar& bar = window->statusPanels();
    window->resize(900, 489);
    settle();
    const int narrowBar = bar.width();
    const int narrowMessage = bar.panelRect(MessagePanel).width();
    EXPECT_GT(narrowMessage, 0);
    window->resize(1270, 489);
    settle();
    EXPECT_EQ(bar.width() - narrowBar, 1270 - 900);
    EXPECT_EQ(bar.panelRect(MessagePanel).width() - narrowMessage, 1270 - 900);
    EXPECT_EQ(bar.panelRect(SkippedPanel).right(), bar.width() - 1);
    // At the usual sizes a listing's summary shows whole in the wide window.
    if (GetParam() <= 10) {
        const QString summary = u" Show 12345 items  /home/someone/Downloads/archives/project-2026.zip"_s;
        const int room = bar.panelRect(MessagePanel).width() - 8;
        EXPECT_EQ(bar.fontMetrics().elidedText(summary, Qt::ElideRight, room), summary);
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, WindowLookTest, ::testing::Values(0.0, 7.0, 9.0, 14.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return info.param > 0 ? "Points" + std::to_string(int(info.param)) : std::string("Desktop");
                         });

// Depth-first search of the accessible tree below `root` for `target`.
bool reaches(QAccessibleInterface* root, QAccessibleInterface* target, int depth = 0) {
    if (!root || depth > 12)
        return false;
    if (root == target)
        return true;
    for (int i = 0; i < root->childCount(); ++i)
        if (reaches(root->child(i), target, depth + 1)) {
            return true;
        }
    return false;
}

class AccessibilityTest : public WindowTest {};

TEST_F(AccessibilityTest, StatusBarPanelsReadOut) {
    const QString archive = makeZip(u"a.zip"_s, {{"one.txt", "1"}});
    start({archive});
    PanelStatusBar& bar = window->statusPanels();
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    EXPECT_EQ(status->text(QAccessible::Name), u"Status bar"_s);
    EXPECT_TRUE(reaches(QAccessible::queryAccessibleInterface(window.get()), status));
    ASSERT_EQ(status->childCount(), 7);
    EXPECT_EQ(status->child(MessagePanel)->text(QAccessible::Name), bar.panelText(MessagePanel).trimmed());
    EXPECT_TRUE(status->child(MessagePanel)->text(QAccessible::Name).startsWith(u"Show 1 items"_s));

    engine::GlobalStatusArgs s;
    s.lFilesTotal = 12;
    s.lFilesProcessed = 3;
    s.lFilesSkipped = 1;
    s.lBytesOutput = 5 * 1024;
    s.nBytesPercent = 25;
    s.nCompressionRatio = 40;
    onGlobalStatus(*window, s);
    struct Case {
        int panel;
        QAccessible::Role role;
        QString name, description;
    };
    const Case cases[] = {
        {DrivePanel, QAccessible::Button, u"Change drive in Browser mode."_s, {}},
        {GaugePanel, QAccessible::ProgressBar, u"Progress meter"_s, {}},
        {RatioPanel, QAccessible::StaticText, u"40%"_s, u"Current compression ratio of archive"_s},
        {CountPanel, QAccessible::StaticText, u"12/3"_s, {}},
        {OutputPanel, QAccessible::StaticText, u"5 Kb"_s, {}},
        {SkippedPanel, QAccessible::StaticText, u"Skipped files: 1"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        QAccessibleInterface* panel = status->child(c.panel);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->role(), c.role);
        EXPECT_EQ(panel->text(QAccessible::Name), c.name);
        EXPECT_EQ(panel->text(QAccessible::Description), c.description);
    }
    QAccessibleValueInterface* gauge = status->child(GaugePanel)->valueInterface();
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->currentValue().toInt(), 25);
    EXPECT_EQ(gauge->maximumValue().toInt(), 100);
}

// Every control of the main window's toolbar and lists and of the three dialogs has a name a
// screen reader can say. A table's heading widget and corner button are left out: the table's own
// interface gives its headings, and the extension buttons of the menu and tool bars only show when
// the window is too narrow for them.
TEST_F(AccessibilityTest, ControlsHaveNames) {
    start();
    const std::vector<QWidget*> tops = {window.get(), window->dialogs().Form2, window->dialogs().PasswordDlg,
                                        window->dialogs().Form7};
    for (QWidget* top : tops) {
        QStringList fieldNames;  // of the text fields, which must tell them apart
        for (QWidget* w : top->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QAbstractItemView*>(w);
            const bool tablePart = qobject_cast<QHeaderView*>(w) || w->inherits("QTableCornerButton");
            const bool hiddenButton = qobject_cast<QAbstractButton*>(w) && !w->isVisibleTo(top);
            if (!control || tablePart || hiddenButton || w->window() != top)
                continue;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(iface, nullptr);
            const QString name = iface->text(QAccessible::Name).trimmed();
            EXPECT_FALSE(name.isEmpty())
                << top->objectName().toStdString() << ": " << w->metaObject()->className() << " "
                << w->objectName().toStdString();
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) {
                EXPECT_FALSE(fieldNames.contains(name)) << top->objectName().toStdString() << ": two fields named "
                                                        << name.toStdString();
                fieldNames << name;
            }
        }
    }
}

}  // namespace
}  // namespace qb::test

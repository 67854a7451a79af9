/*
 * Builds and runs the Add files dialog, which lists the process's current folder (or the mounted
 * volumes) in a ReportListView over a BrowserListModel and turns the person's choice into engine
 * settings and a scratch list of paths. prepare() relists the folder and resets the radio choices
 * before each showing. Activating a row or pressing Enter calls navigate(), which changes the
 * current folder and relists it. Add writes the compression level and skip flags into XceedZip1,
 * then expands the selection through collectSelection while most controls are disabled. During
 * that walk m_expanding links addClicked() and reject(): reject() either aborts the walk through
 * XceedZip2 or empties Memo1 and closes.
 */
#include "adding/add_files_dialog.h"

#include "adding/folder_expansion.h"
#include "adding/password_dialog.h"
#include "app/window_context.h"
#include "archive_view/progress_feedback.h"
#include "browser/browser_listing.h"
#include "platform/platform_services.h"
#include "widgets/centre_on_screen.h"
#include "widgets/icons.h"
#include "widgets/panel_status_bar.h"
#include "widgets/report_list_view.h"

#include <QButtonGroup>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qb {

namespace {

// The level each "Compression" item sets: the higher one for "&Maximum".
constexpr int kLevels[] = {9, 6, 1, 0};

// Indexed by the checked Action item, so the row order of kSkipFlags must match the item order
// passed to radioGroup in buildLayout.
struct SkipFlags {
    bool ifExisting, ifNotExisting, ifOlderDate, ifOlderVersion;
};
// "&Add + replace", "Add &new files", "Update &files ".
constexpr SkipFlags kSkipFlags[] = {
    {false, false, false, false},
    {true, false, true, true},
    {false, true, false, true},
};

struct DriveLook {
    int icon;
    const char16_t* text;
};

// Icon and type text for a mounted volume; VolumeType::Other falls back to the hard-disk icon with
// empty text.
DriveLook driveLook(VolumeType type) {
    switch (type) {
    case VolumeType::Removable: return {ListFloppyDrive, u"Floppy drive"};
    case VolumeType::Fixed: return {ListHardDisk, u"Hard drive"};
    case VolumeType::Remote: return {ListNetworkDrive, u"Network drive"};
    case VolumeType::CdRom: return {ListCdDrive, u"CDROM"};
    case VolumeType::Other: break;
    }
    return {ListHardDisk, u""};
}

// A group of radio items laid out down, then across, in two columns.
QGroupBox* radioGroup(const QString& title, const QList<QString>& items, std::vector<QAbstractButton*>& buttons,
                      QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(0);
    auto* exclusive = new QButtonGroup(group);
    // The first column takes half the items, rounded up. With 3 items perColumn is 2, so item 2
    // lands at row 0, column 1. With 4 items the result is a 2-by-2 grid. With no items the loop
    // never runs, so perColumn 0 is never divided by.
    const int perColumn = static_cast<int>((items.size() + 1) / 2);
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], group);
        // Each button's id in the QButtonGroup is its item index, which is also its position in
        // `buttons`.
        exclusive->addButton(radio, i);
        grid->addWidget(radio, i % perColumn, i / perColumn);
        buttons.push_back(radio);
    }
    return group;
}

// Position of the first checked button; 0 when none is checked, which makes the first item the
// fallback for both the level and the action lookups.
int checkedIndex(const std::vector<QAbstractButton*>& buttons) {
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked())
            return static_cast<int>(i);
    return 0;
}

}  // namespace

AddFilesDialog::AddFilesDialog(WindowContext& window) : QDialog(&window.widget()), m_window(window) {
    setObjectName(u"Form2"_s);
    setWindowTitle(u"Add files"_s);
    // A fixed frame without title-bar buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // A compact face, as the Configure dialog has: a whole date fits its column.
    QFont compact = font();
    // One and a half points smaller but never below 7: a 9-point font becomes 7.5, and an 8-point
    // one becomes 7.
    compact.setPointSizeF(std::max(7.0, compact.pointSizeF() - 1.5));
    setFont(compact);
    // Must come before the connections below, which use the widgets that buildLayout creates.
    buildLayout();
    setFixedSize(396, 420);

    connect(m_list, &ReportListView::rowActivated, this, [this](int) { navigate(); });
    connect(m_list, &ReportListView::keyPressed, this, [this](QKeyEvent* event) {
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
            return;
        // Enter navigates; it never reaches the dialog's buttons.
        event->accept();
        navigate();
    });
    connect(m_drive, &QToolButton::clicked, this, [this] { listDrives(); });
    connect(m_add, &QPushButton::clicked, this, [this] { addClicked(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_password, &QPushButton::clicked, this, [this] {
        // The password dialog is shown only when the window has created one; otherwise the button
        // does nothing.
        if (m_window.dialogs().PasswordDlg)
            m_window.platform().showModal(*m_window.dialogs().PasswordDlg);
    });
}

void AddFilesDialog::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(4);

    auto* driveGroup = new QGroupBox(u"Drive"_s, this);
    auto* driveRow = new QHBoxLayout(driveGroup);
    driveRow->setContentsMargins(6, 0, 6, 2);
    m_folder = new QLabel(u"C:\\"_s, driveGroup);
    m_folder->setObjectName(u"FolderLabel"_s);
    m_folder->setTextFormat(Qt::PlainText);
    m_folder->setMinimumWidth(1);
    driveRow->addWidget(m_folder, 1);
    m_drive = new QToolButton(driveGroup);
    m_drive->setObjectName(u"DriveButton"_s);
    m_drive->setAutoRaise(true);
    m_drive->setIcon(listIcon(ListHardDisk));
    m_drive->setToolTip(u"Change Drive"_s);
    driveRow->addWidget(m_drive);
    layout->addWidget(driveGroup);

    m_model = new BrowserListModel(this, BrowserListModel::Layout::AddFiles);
    m_list = new ReportListView(this);
    m_list->setObjectName(u"FileList"_s);
    m_list->setAccessibleName(u"Files and folders"_s);
    m_list->reportView()->setAccessibleName(u"Files and folders"_s);
    m_list->listView()->setAccessibleName(u"Files and folders"_s);
    m_list->setModel(m_model);
    // The columns fit this font, and the list's width in the 396-pixel dialog (a vertical scroll
    // bar included) as far as the Name column can give up room.
    const QTableView* table = m_list->reportView();
    // 396 minus the 6-pixel side margins set above gives 384. The list frame on both sides and the
    // scroll bar's width come off next, so with a 1-pixel frame and a 16-pixel bar the columns
    // share 366 pixels.
    const int listWidth = 396 - layout->contentsMargins().left() - layout->contentsMargins().right();
    const int available = listWidth - 2 * table->frameWidth() - table->verticalScrollBar()->sizeHint().width();
    m_list->setColumnWidths(BrowserListModel::columnWidths(*m_list, BrowserListModel::Layout::AddFiles, available));
    layout->addWidget(m_list, 1);

    auto* bottom = new QGridLayout;
    bottom->setSpacing(4);
    QGroupBox* action =
        radioGroup(u"Action"_s, {u"&Add + replace"_s, u"Add &new files"_s, u"Update &files "_s}, m_actions, this);
    action->setObjectName(u"ActionGroup"_s);
    QGroupBox* level = radioGroup(u"Compression"_s, {u"&Maximum"_s, u"&Normal"_s, u"&Fast"_s, u"Only &Store"_s},
                                  m_levels, this);
    level->setObjectName(u"CompressionGroup"_s);
    // Action spans grid rows 0–1 and Compression rows 2–3 of column 0, beside the mask and three
    // buttons in column 1; column 0 takes any spare width.
    bottom->addWidget(action, 0, 0, 2, 1);
    bottom->addWidget(level, 2, 0, 2, 1);

    m_mask = new QLineEdit(u"*.*"_s, this);
    m_mask->setObjectName(u"Mask"_s);
    m_mask->setToolTip(u"File mask"_s);
    m_mask->setAccessibleName(u"File mask"_s);
    m_add = new QPushButton(u"&Add"_s, this);
    m_add->setObjectName(u"AddButton"_s);
    m_cancel = new QPushButton(u"&Cancel"_s, this);
    m_cancel->setObjectName(u"CancelButton"_s);
    m_password = new QPushButton(u"&Password"_s, this);
    m_password->setObjectName(u"PasswordButton"_s);
    // Enter on a focused button presses it; no button is pressed by Enter elsewhere.
    for (QPushButton* button : {m_add, m_cancel, m_password})
        button->setAutoDefault(true);
    bottom->addWidget(m_mask, 0, 1);
    bottom->addWidget(m_add, 1, 1);
    bottom->addWidget(m_password, 2, 1);
    bottom->addWidget(m_cancel, 3, 1);
    bottom->setColumnStretch(0, 1);
    layout->addLayout(bottom);
    // Tab moves from the list to the mask, then Add, Password and Cancel.
    setTabOrder(m_list, m_mask);
    setTabOrder(m_mask, m_add);
    setTabOrder(m_add, m_password);
    setTabOrder(m_password, m_cancel);
}

void AddFilesDialog::prepare(const QString& title, const QString& addCaption) {
    setWindowTitle(title);
    m_add->setText(addCaption);
    // Drive mode outlives the showing; the rows are the folder's all the same.
    listFolder();
    m_add->setFocus();
}

void AddFilesDialog::showEvent(QShowEvent* event) {
    centreOnScreen(*this);
    QDialog::showEvent(event);
}

void AddFilesDialog::listFolder() {
    // Every listing resets the choices to the first action and to "&Normal" (index 1 of m_levels),
    // so entering a folder resets them too.
    m_actions.front()->setChecked(true);
    m_levels[1]->setChecked(true);
    m_folder->setText(QDir::currentPath());
    // "." is the process's current folder, the same one the label shows.
    BrowserListing listing = qb::listFolder(u"."_s);
    for (BrowserRow& row : listing.rows) {
        // A row whose size text reads "Folder" gets the folder icon; the extension text is dropped
        // from every row.
        row.icon = row.size == u"Folder"_s ? ListFolder : ListFile;
        row.extens.clear();
    }
    m_model->setRows(std::move(listing.rows));
}

void AddFilesDialog::listDrives() {
    // Set before the rows are replaced, so the next navigate() reads the activated row as a volume
    // root.
    m_driveMode = true;
    std::vector<BrowserRow> rows;
    for (const Volume& volume : m_window.platform().mountedVolumes()) {
        const DriveLook look = driveLook(volume.type);
        rows.push_back({volume.rootPath, QString::fromUtf16(look.text), QString(), QString(), QString(), look.icon});
    }
    m_model->setRows(std::move(rows));
}

void AddFilesDialog::navigate() {
    const QList<int> selected = m_list->selectedRows();
    if (selected.isEmpty())
        return;
    // Only the first selected row is followed, even when several are selected.
    const BrowserRow& row = m_model->row(selected.first());
    // A folder or drive that cannot be entered leaves the current folder as it was.
    if (m_driveMode) {
        // Drive mode ends on any activation, even when the root cannot be entered. Outside drive
        // mode, a file row only relists the current folder.
        m_driveMode = false;
        QDir::setCurrent(row.name);
    } else if (row.size == u"Folder"_s) {
        QDir::setCurrent(row.name);
    }
    listFolder();
}

// Builds the engine mask from the field. Empty text gives "*.*", the text "*.*" itself gives "*",
// and anything else passes through, so "*.txt" stays "*.txt".
QString AddFilesDialog::mask() const {
    const QString text = m_mask->text();
    if (text.isEmpty())
        return u"*.*"_s;
    if (text == u"*.*"_s)
        return u"*"_s;
    return text;
}

void AddFilesDialog::addClicked() {
    // collectSelection keeps the dialog live, so this stops a second Add from starting a walk
    // inside the first one.
    if (m_expanding)
        return;
    engine::ZipEngine& engine = m_window.XceedZip1;
    // Maximum, Normal, Fast and Only Store map to levels 9, 6, 1 and 0 through the checked item's
    // index.
    engine.CompressionLevel = kLevels[checkedIndex(m_levels)];
    const SkipFlags& flags = kSkipFlags[checkedIndex(m_actions)];
    engine.SkipIfExisting = flags.ifExisting;
    engine.SkipIfNotExisting = flags.ifNotExisting;
    engine.SkipIfOlderDate = flags.ifOlderDate;
    engine.SkipIfOlderVersion = flags.ifOlderVersion;

    engine::ZipEngine& preview = m_window.XceedZip2;
    // The preview engine starts with no file lists left over from an earlier walk.
    preview.FilesToProcess.clear();
    preview.FilesToExclude.clear();
    QStringList names;
    for (int row : m_list->selectedRows())
        names << m_model->row(row).name;
    ExpansionOptions options;
    options.mask = mask();
    options.withSubfolders = true;
    options.beforeFolder = [this] {
        m_window.statusPanels().setPanelText(MessagePanel, u"Please wait, checking directory structure"_s);
    };
    // A large tree takes a while: the dialog stays live, and Cancel stops the walk.
    m_expanding = true;
    for (QWidget* w : std::initializer_list<QWidget*>{m_add, m_password, m_list, m_drive, m_mask})
        w->setEnabled(false);
    const bool collected = collectSelection(m_window, QDir::currentPath(), names, options);
    for (QWidget* w : std::initializer_list<QWidget*>{m_add, m_password, m_list, m_drive, m_mask})
        w->setEnabled(true);
    m_expanding = false;
    // After an abort, collectSelection has already emptied Memo1; reject() now finds m_expanding
    // false and closes as cancelled. With no rows selected, the walk succeeds with an empty Memo1
    // and the dialog is accepted, which pickFiles reads as nothing picked.
    if (!collected) {
        reject();
        return;
    }
    accept();
}

void AddFilesDialog::reject() {
    if (m_expanding) {
        // Only flags the abort and keeps the dialog open. The walk then returns Aborted into
        // addClicked(), which calls reject() again to close.
        m_window.XceedZip2.Abort = true;
        return;
    }
    m_window.Memo1.clear();
    QDialog::reject();
}

}  // namespace qb

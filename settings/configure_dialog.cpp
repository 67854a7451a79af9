/*
 * Builds a fixed-size, three-page settings dialog whose checkboxes, compression slider and
 * temporary-folder field serve as the live settings. Other code reads them through the getters at
 * any time, not only after OK. load fills the controls from a thirteen-line settings file, and
 * lines produces the same thirteen values in the same order for save, so the two must change
 * together. OK saves and then closes. Cancel only closes, so edits made before it still apply for
 * the rest of the run but are not written.
 */
#include "settings/configure_dialog.h"

#include "platform/platform_services.h"
#include "settings/settings_file.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qb {

namespace {

const QString kTempFileTip =
    u"A temporary file is useful in order to help keep the zip file currently \n"
    "being updated in a consistent state. If the operation fails, is aborted \n"
    "or the system crashes, the original zip file is left untouched, because \n"
    "the changes go to the temporary file first and the zip file is replaced \n"
    "only once the operation has completed successfully.\n"
    "A temporary file also helps when the zip file lies on write-once media \n"
    "(such as a CD-R) or in a network location.\n"
    "It also speeds up the making of spanned zip files, which are built on \n"
    "the hard disk first and then copied to the disks."_s;

// Returns the group box and hands back its inner layout through content, which callers reuse for
// the next group. The caption label is added only when text is non-empty, so controls added
// afterwards appear below it.
QGroupBox* group(const QString& title, const QString& text, QWidget* parent, QVBoxLayout** content) {
    auto* g = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(g);
    layout->setSpacing(2);
    layout->setContentsMargins(8, 4, 8, 4);
    if (!text.isEmpty())
        layout->addWidget(new QLabel(text, g));
    *content = layout;
    return g;
}

}  // namespace

ConfigureDialog::ConfigureDialog(PlatformServices& platform, QWidget* parent) : QDialog(parent), m_platform(platform) {
    setObjectName(u"Form10"_s);
    setWindowTitle(u"Configure"_s);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // A compact face: the three groups of the first page fit the fixed size.
    QFont compact = font();
    // Shrinks the inherited point size by 1.5 but not below 7, so 9 becomes 7.5 and 8 becomes 7. A
    // font sized in pixels reports -1 and so also gets 7.
    compact.setPointSizeF(std::max(7.0, compact.pointSizeF() - 1.5));
    setFont(compact);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(u"PageControl1"_s);
    // The tabs are built in this order, and each builder stores its controls in the members that
    // load, lines and the getters use later.
    m_tabs->addTab(buildZipTab(), u"Zip"_s);
    m_tabs->addTab(buildUnzipTab(), u"Unzip"_s);
    m_tabs->addTab(buildAdvancedTab(), u"Advanced"_s);
    layout->addWidget(m_tabs, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(u"OK"_s, this);
    ok->setObjectName(u"OK"_s);
    ok->setDefault(true);
    auto* cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setObjectName(u"Cancel"_s);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &ConfigureDialog::okClicked);
    // Cancel (and Esc) only closes: changes stay in effect for this run.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The size is fixed, so any control added to a page must fit within 387 by 376.
    setFixedSize(387, 376);
}

QCheckBox* ConfigureDialog::box(const QString& objectName, const QString& caption, bool checked, QWidget* parent) {
    auto* b = new QCheckBox(caption, parent);
    b->setObjectName(objectName);
    b->setChecked(checked);
    return b;
}

// The checked states given here are the defaults, and they remain whenever load finds no settings
// file.
QWidget* ConfigureDialog::buildZipTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    QVBoxLayout* content = nullptr;

    QGroupBox* advanced = group(u" Advanced "_s,
                                u"Advanced swich to optimize compression\nin excelent archive software."_s, page,
                                &content);
    m_zipOpenedFiles = box(u"ZipOpenedFiles"_s, u"Zip opened files"_s, true, advanced);
    m_useTempFile = box(u"UseTempFile"_s, u"Usetempfile"_s, true, advanced);
    m_useTempFile->setToolTip(kTempFileTip);
    m_storePath = box(u"StorePath"_s, u"StorePath"_s, true, advanced);
    auto* row = new QHBoxLayout;
    row->addWidget(m_zipOpenedFiles);
    row->addWidget(m_useTempFile);
    row->addWidget(m_storePath);
    content->addLayout(row);
    layout->addWidget(advanced);

    QGroupBox* attributes = group(u"Store Attribute"_s,
                                  u"When files are Zipped to archive, archive store additional\n"
                                  "atributes. You can select attribute to store it."_s,
                                  page, &content);
    m_storeNt = box(u"StoreNtAttributes"_s, u"Store NT Attributes"_s, true, attributes);
    m_storeUnicode = box(u"StoreUnicodeAttributes"_s, u"Store Unicode  Attributes"_s, false, attributes);
    m_fileTimeStamp = box(u"FileTimeStamp"_s, u"File Time Stamp"_s, false, attributes);
    m_extraFileStamp = box(u"ExtraFileStamp"_s, u"Extra File Stamp"_s, false, attributes);
    auto* grid = new QGridLayout;
    grid->addWidget(m_storeNt, 0, 0);
    grid->addWidget(m_storeUnicode, 0, 1);
    grid->addWidget(m_fileTimeStamp, 1, 0);
    grid->addWidget(m_extraFileStamp, 1, 1);
    content->addLayout(grid);
    layout->addWidget(attributes);

    QGroupBox* method = group(u"Method"_s,
                              u"Compression method is variable to point on compression \n"
                              "algorimus. Max is best, store only store uncompressed file."_s,
                              page, &content);
    m_slider = new QSlider(Qt::Horizontal, method);
    m_slider->setObjectName(u"CompressionSlider"_s);
    // Positions 0 to 3 match compressionLevelFor: 0 Max, 1 Normal, 2 UltraFast, 3 Store. A page
    // step of 1 makes each page key move one notch.
    m_slider->setRange(0, 3);
    m_slider->setPageStep(1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(1);
    m_slider->setValue(0);
    content->addWidget(m_slider);
    auto* labels = new QLabel(u"Max                  Normal                  UltraFast                 Store"_s, method);
    labels->setObjectName(u"SliderLabels"_s);
    content->addWidget(labels);
    layout->addWidget(method);
    layout->addStretch();
    return page;
}

QWidget* ConfigureDialog::buildUnzipTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    QVBoxLayout* content = nullptr;

    QGroupBox* action = group(u" In Action "_s,
                              u"This is parameters to specify how program answer,\nwhen detect file in target path."_s,
                              page, &content);
    m_skipExisting = box(u"SkipIfExisting"_s, u"Skip if Existing"_s, false, action);
    m_skipOlderDate = box(u"SkipIfOlderDate"_s, u"Skip if Older Date"_s, false, action);
    m_skipNotExisting = box(u"SkipIfNotExisting"_s, u"Skip if not existing"_s, false, action);
    m_skipOlderVersion = box(u"SkipIfOlderVersion"_s, u"Skip if Older Version"_s, false, action);
    auto* grid = new QGridLayout;
    grid->addWidget(m_skipExisting, 0, 0);
    grid->addWidget(m_skipOlderDate, 0, 1);
    grid->addWidget(m_skipNotExisting, 1, 0);
    grid->addWidget(m_skipOlderVersion, 1, 1);
    content->addLayout(grid);
    layout->addWidget(action);

    QGroupBox* temp = group(u"Temporery folder"_s, QString(), page, &content);
    auto* row = new QHBoxLayout;
    // /tmp/ is the default folder until load or Detect replaces it.
    m_tempFolder = new QLineEdit(u"/tmp/"_s, temp);
    m_tempFolder->setObjectName(u"TempFolder"_s);
    m_tempFolder->setToolTip(u"Please type a folder for temporary files"_s);
    auto* detectButton = new QPushButton(u"Detect"_s, temp);
    detectButton->setObjectName(u"Detect"_s);
    connect(detectButton, &QPushButton::clicked, this, &ConfigureDialog::detect);
    row->addWidget(m_tempFolder, 1);
    row->addWidget(detectButton);
    content->addLayout(row);
    layout->addWidget(temp);
    layout->addStretch();
    return page;
}

QWidget* ConfigureDialog::buildAdvancedTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    QVBoxLayout* content = nullptr;
    QGroupBox* splitting = group(u"Splitting"_s, QString(), page, &content);
    // This checkbox is kept only in a local variable and is neither saved nor read by any getter,
    // so it starts checked on every run.
    QCheckBox* detectDrives =
        box(u"AutoDetectDrives"_s, u"Automatic detect FDD, JAZZ, CDR and  ZIP drives for splitting"_s, true, splitting);
    detectDrives->setToolTip(u"Enable automatic detection"_s);
    content->addWidget(detectDrives);
    layout->addWidget(splitting);
    layout->addStretch();
    return page;
}

// Overwrites whatever was typed, without checking the folder the platform returns.
void ConfigureDialog::detect() { m_tempFolder->setText(m_platform.temporaryFolder()); }

// If the file cannot be read, the controls keep their constructor defaults. The lines are read by
// position in the order lines writes them. checked is 1-based, so checked(1) reads the first line.
// Only the exact text 1 counts as checked, so 0, true or an empty line all leave a box unchecked.
void ConfigureDialog::load() {
    const std::optional<QStringList> read = readSettingsLines(settingsFilePath(m_platform));
    if (!read)
        return;
    const QStringList& l = *read;
    const auto checked = [&l](int line) { return l[line - 1] == u"1"_s; };
    m_zipOpenedFiles->setChecked(checked(1));
    m_useTempFile->setChecked(checked(2));
    m_storePath->setChecked(checked(3));
    m_storeNt->setChecked(checked(4));
    m_storeUnicode->setChecked(checked(5));
    m_fileTimeStamp->setChecked(checked(6));
    m_extraFileStamp->setChecked(checked(7));
    // The slider comes back as saved; anything that is not a position gives Max.
    bool ok = false;
    // The eighth line holds the slider. For example, 2 restores UltraFast, while 7 or x falls back
    // to Max.
    const int position = l[7].toInt(&ok);
    m_slider->setValue(ok && position >= 0 && position <= 3 ? position : 0);
    m_skipExisting->setChecked(checked(9));
    m_skipOlderDate->setChecked(checked(10));
    m_skipNotExisting->setChecked(checked(11));
    m_skipOlderVersion->setChecked(checked(12));
    // The thirteenth line is the folder, taken as written, even if it is empty.
    m_tempFolder->setText(l[12]);
}

// The order is seven zip flags, the slider position as a number, four skip flags, then the folder.
// It must stay in step with load.
QStringList ConfigureDialog::lines() const {
    const auto flag = [](const QCheckBox* b) { return b->isChecked() ? u"1"_s : u"0"_s; };
    return {flag(m_zipOpenedFiles), flag(m_useTempFile),   flag(m_storePath),       flag(m_storeNt),
            flag(m_storeUnicode),   flag(m_fileTimeStamp), flag(m_extraFileStamp),  QString::number(m_slider->value()),
            flag(m_skipExisting),   flag(m_skipOlderDate), flag(m_skipNotExisting), flag(m_skipOlderVersion),
            m_tempFolder->text()};
}

// On failure, shows the path and the reason reported by writeSettingsLines and returns false.
bool ConfigureDialog::save() {
    const QString path = settingsFilePath(m_platform);
    QString error;
    if (writeSettingsLines(path, lines(), &error))
        return true;
    m_platform.showMessage(u"Error"_s, u"The settings could not be saved to %1: %2"_s.arg(path, error),
                           MessageIcon::Error, OkButton);
    return false;
}

// The dialog closes even when saving failed, after the error box. The controls keep the new values
// for the rest of the run.
void ConfigureDialog::okClicked() {
    save();
    accept();
}

// Each getter reads its control live, so callers see edits that have not been saved.
bool ConfigureDialog::zipOpenedFiles() const { return m_zipOpenedFiles->isChecked(); }
bool ConfigureDialog::useTempFile() const { return m_useTempFile->isChecked(); }
bool ConfigureDialog::storePath() const { return m_storePath->isChecked(); }
bool ConfigureDialog::storeNtAttributes() const { return m_storeNt->isChecked(); }
bool ConfigureDialog::storeUnicodeAttributes() const { return m_storeUnicode->isChecked(); }
bool ConfigureDialog::fileTimeStamp() const { return m_fileTimeStamp->isChecked(); }
bool ConfigureDialog::extraFileStamp() const { return m_extraFileStamp->isChecked(); }
int ConfigureDialog::compressionPosition() const { return m_slider->value(); }
bool ConfigureDialog::skipIfExisting() const { return m_skipExisting->isChecked(); }
bool ConfigureDialog::skipIfOlderDate() const { return m_skipOlderDate->isChecked(); }
bool ConfigureDialog::skipIfNotExisting() const { return m_skipNotExisting->isChecked(); }
bool ConfigureDialog::skipIfOlderVersion() const { return m_skipOlderVersion->isChecked(); }
QString ConfigureDialog::temporaryFolder() const { return m_tempFolder->text(); }
// Changes only the field. Nothing is saved until OK.
void ConfigureDialog::setTemporaryFolder(const QString& folder) { m_tempFolder->setText(folder); }

}  // namespace qb

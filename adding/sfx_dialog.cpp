/*
 * Builds the SFX Extractor dialog: a group box with the toolbar's SFX picture beside one column of
 * labelled fields, and an OK and Cancel row beneath it. The getters read the widgets directly, so
 * whatever the user typed is what the caller gets, and the fields keep it between showings until
 * the caller overwrites the output file. OK asks the caller's `onOk` callback whether the dialog
 * may close, so a rejected or failed write leaves the dialog open with every field intact. Each
 * showing centres the dialog and puts the focus in the output directory field.
 */
#include "adding/sfx_dialog.h"

#include "widgets/centre_on_screen.h"
#include "widgets/icons.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qb {

namespace {

// Appends a label and then a line edit under it to `column`. The label text is also the field's
// accessible name, so a screen reader announces the field as its label reads. The field is
// returned so the constructor can keep a pointer to it for the getters.
QLineEdit* addField(QVBoxLayout* column, const QString& label, const QString& name, const QString& text,
                    QWidget* parent) {
    column->addWidget(new QLabel(label, parent));
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->setAccessibleName(label);
    field->setFixedWidth(290);
    column->addWidget(field);
    return field;
}

}  // namespace

SfxDialog::SfxDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(u"Form7"_s);
    setWindowTitle(u"SFX Extractor "_s);
    // CustomizeWindowHint turns off the default decorations, so only the title bar and the close
    // button are shown: no minimise, maximise or help buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    auto* group = new QGroupBox(u"SFX Option"_s, this);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(6, 2, 6, 4);
    auto* picture = new QLabel(group);
    picture->setPixmap(toolbarImage(ToolbarSfx));
    picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(picture);
    // The column is created without a parent; `row->addLayout` takes ownership of it, and the
    // stretch factor 1 gives it the width the picture leaves.
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    row->addLayout(column, 1);

    m_folder = addField(column, u"Output directory during extracting"_s, u"OutputDirectory"_s, u"%t\\My Data\\"_s, group);
    m_folder->setToolTip(u"%p - Program Files   %w - Windows Folder   %t - temporary   %d - selectable "_s);
    m_caption = addField(column, u"Intro Caption"_s, u"IntroCaption"_s, u"Welcome to Self  Extractor"_s, group);
    column->addWidget(new QLabel(u"Intro Message"_s, group));
    m_message = new QPlainTextEdit(group);
    m_message->setObjectName(u"IntroMessage"_s);
    m_message->setAccessibleName(u"Intro Message"_s);
    m_message->setPlainText(u"Welcome to automatic UnZIP Extractor. Press Exit Button\n"
                            "break unzip data to your computer.\n"_s);
    // The message box matches the 290-pixel width of the line edits, so the column lines up.
    m_message->setFixedSize(290, 73);
    // Tab moves to the next field instead of inserting a tab character into the message.
    m_message->setTabChangesFocus(true);
    column->addWidget(m_message);
    // Empty by default; the header label tells the user that an empty password means none.
    m_password = addField(column, u"Password [empty is No Password]"_s, u"SfxPassword"_s, QString(), group);
    m_output = addField(column, u"Output SFX file:"_s, u"OutputFile"_s, QString(), group);
    layout->addWidget(group, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(u"OK"_s, this);
    m_ok->setObjectName(u"OKBtn"_s);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(u"Cancel"_s, this);
    m_cancel->setObjectName(u"CancelBtn"_s);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    // The tab order does not follow the visual order: folder, password, message, caption, output
    // file, then OK and Cancel.
    setTabOrder(m_folder, m_password);
    setTabOrder(m_password, m_message);
    setTabOrder(m_message, m_caption);
    setTabOrder(m_caption, m_output);
    setTabOrder(m_output, m_ok);
    setTabOrder(m_ok, m_cancel);
    // The size is fixed; the fields have fixed widths, so the layout would not use extra room.
    setFixedSize(382, 310);

    // With no `onOk` set, OK simply accepts; with one set, the dialog closes only when it returns
    // true. The connection's context is the dialog, so it ends when the dialog is destroyed.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (!onOk || onOk())
            accept();
    });
    // Cancel rejects without calling `onOk`.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString SfxDialog::outputFolder() const { return m_folder->text(); }
QString SfxDialog::introCaption() const { return m_caption->text(); }
QString SfxDialog::introMessage() const {
    // Works on a copy of the editor's text, so the editor itself keeps plain newlines; for example
    // "a\nb" comes back as "a\r\nb".
    return m_message->toPlainText().replace(u'\n', u"\r\n"_s);
}
QString SfxDialog::password() const { return m_password->text(); }
QString SfxDialog::outputFile() const { return m_output->text(); }
// The caller fills the output file before each showing; the other fields are left as they were.
void SfxDialog::setOutputFile(const QString& path) { m_output->setText(path); }

void SfxDialog::showEvent(QShowEvent* event) {
    // Centring and focus happen before the base class shows the dialog, on every showing, not only
    // the first.
    centreOnScreen(*this);
    m_folder->setFocus();
    QDialog::showEvent(event);
}

}  // namespace qb

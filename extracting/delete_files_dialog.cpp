/*
 * Builds the Form3 confirmation with an icon and the question above OK and Abort. OK runs
 * onConfirmed and then accepts, and Abort runs onAborted and then rejects, so the caller's work
 * happens while the dialog is still open. Empty callbacks are skipped.
 */
#include "extracting/delete_files_dialog.h"

#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qb {

DeleteFilesDialog::DeleteFilesDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(u"Form3"_s);
    setWindowTitle(u"Delete files"_s);
    // No close box and no system menu: the dialog is left through its two buttons only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* layout = new QVBoxLayout(this);
    auto* question = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(toolbarImage(ToolbarDelete));
    question->addWidget(icon);
    auto* text = new QLabel(u"Delete selected files ?"_s, this);
    text->setObjectName(u"Label1"_s);
    question->addWidget(text, 1);
    layout->addLayout(question);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(u"OK"_s, this);
    m_ok->setObjectName(u"OK"_s);
    // With auto-default off, neither button becomes the default button when it takes focus.
    m_ok->setAutoDefault(false);
    m_abort = new QPushButton(u"Abort"_s, this);
    m_abort->setObjectName(u"Abort"_s);
    m_abort->setAutoDefault(false);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_abort);
    layout->addLayout(buttons);
    setTabOrder(m_ok, m_abort);
    m_ok->setFocus();

    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (onConfirmed)
            onConfirmed();
        accept();
    });
    connect(m_abort, &QPushButton::clicked, this, [this] {
        if (onAborted)
            onAborted();
        reject();
    });
    // Fixing the size at the size hint keeps the dialog from being resized.
    setFixedSize(sizeHint());
}

}  // namespace qb

/*
 * Builds the Form5 dialog, with the message beside Append, Erase and Abort buttons. Each button
 * stores its choice and accepts, so callers read choice() once the dialog has closed rather than
 * the dialog's result code.
 */
#include "extracting/medium_info_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qb {

MediumInfoDialog::MediumInfoDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(u"Form5"_s);
    setWindowTitle(u"Medium Info"_s);
    auto* layout = new QHBoxLayout(this);
    auto* label = new QLabel(u"Target Medium is not empty."_s, this);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(label, 1);
    auto* buttons = new QVBoxLayout;
    // Each row gives a button's caption, object name and choice, and the & marks the caption's
    // shortcut letter.
    const struct {
        const char16_t* caption;
        const char16_t* name;
        Choice choice;
    } rows[] = {{u"&Append", u"AppendButton", Append}, {u"&Erase", u"EraseButton", Erase},
                {u"&Abort", u"AbortButton", AbortChoice}};
    for (const auto& row : rows) {
        auto* b = new QPushButton(QString::fromUtf16(row.caption), this);
        b->setObjectName(QString::fromUtf16(row.name));
        b->setAutoDefault(false);
        // The choice is copied into the handler so each button keeps its own value.
        const Choice choice = row.choice;
        // Abort also closes the dialog: the handler treats it like the close box.
        connect(b, &QPushButton::clicked, this, [this, choice] {
            m_choice = choice;
            accept();
        });
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    setFixedSize(sizeHint());
}

}  // namespace qb

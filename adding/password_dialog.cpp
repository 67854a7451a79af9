/*
 * Builds the password dialog over references to a ZipEngine and PlatformServices. OK copies the
 * field into the engine's EncryptionPassword, while Cancel leaves the password alone. Both empty
 * the field before closing.
 */
#include "adding/password_dialog.h"

#include "engine/zip_engine.h"
#include "platform/platform_services.h"
#include "widgets/centre_on_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qb {

PasswordDialog::PasswordDialog(engine::ZipEngine& engine, PlatformServices& platform, QWidget* parent)
    : QDialog(parent), m_engine(engine), m_platform(platform) {
    setObjectName(u"PasswordDlg"_s);
    setWindowTitle(u"Password Dialog"_s);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(new QLabel(u"Enter password:"_s, this), 0, 0, 1, 3);
    m_password = new QLineEdit(this);
    m_password->setObjectName(u"Password"_s);
    m_password->setAccessibleName(u"Enter password"_s);
    m_password->setEchoMode(QLineEdit::Password);
    // One '*' for every character, whatever the style's own mask character.
    m_password->setStyleSheet(u"lineedit-password-character: 42;"_s);
    layout->addWidget(m_password, 1, 0, 1, 3);
    m_ok = new QPushButton(u"OK"_s, this);
    m_ok->setObjectName(u"OKBtn"_s);
    // OK is the default button and Cancel is not auto-default, so Enter in the field always means
    // OK.
    m_ok->setDefault(true);
    m_cancel = new QPushButton(u"Cancel"_s, this);
    m_cancel->setObjectName(u"CancelBtn"_s);
    m_cancel->setAutoDefault(false);
    layout->addWidget(m_ok, 2, 1);
    layout->addWidget(m_cancel, 2, 2);
    layout->setColumnStretch(0, 1);
    setFixedSize(233, 93);

    connect(m_ok, &QPushButton::clicked, this, &PasswordDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &PasswordDialog::reject);
}

void PasswordDialog::showEvent(QShowEvent* event) {
    centreOnScreen(*this);
    QDialog::showEvent(event);
}

void PasswordDialog::accept() {
    const QString text = m_password->text();
    // Assigned even when empty, so an empty OK removes a password set earlier.
    m_engine.EncryptionPassword = text.toStdString();
    if (text.isEmpty())
        m_platform.showMessage(u"Info"_s, u"Password is disabled"_s, MessageIcon::None, OkButton);
    // Cleared before closing, so the typed text does not stay in the widget for the next opening.
    m_password->clear();
    QDialog::accept();
}

void PasswordDialog::reject() {
    m_password->clear();
    QDialog::reject();
}

}  // namespace qb

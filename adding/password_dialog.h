#pragma once
// The password dialog (PasswordDlg) of the Add files dialog: sets or clears the
// main engine's EncryptionPassword for the coming operation. The field is
// empty every time the dialog opens.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace qb {

namespace engine {
class ZipEngine;
}
class PlatformServices;

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    PasswordDialog(engine::ZipEngine& engine, PlatformServices& platform, QWidget* parent = nullptr);

    QLineEdit* passwordField() const { return m_password; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

public slots:
    // OK: the field's text becomes the engine's password; an empty one removes
    // it and says so ("Password is disabled").
    void accept() override;
    // Cancel and Esc: the engine's password stays as it was.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    engine::ZipEngine& m_engine;
    PlatformServices& m_platform;
    QLineEdit* m_password = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace qb

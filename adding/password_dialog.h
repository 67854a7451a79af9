#pragma once
// The password dialog of the Add files dialog.

#include <QDialog>

namespace qb {

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget* parent = nullptr);
};

}  // namespace qb

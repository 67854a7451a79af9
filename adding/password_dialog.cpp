#include "adding/password_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qb {

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(u"PasswordDlg"_s);
    setWindowTitle(u"Password Dialog"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"Password Dialog"_s, this));
}

}  // namespace qb

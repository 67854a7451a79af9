#include "adding/add_files_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qb {

AddFilesDialog::AddFilesDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(u"Form2"_s);
    setWindowTitle(u"Add files"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"Add files"_s, this));
}

}  // namespace qb

#include "extracting/delete_files_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qb {

DeleteFilesDialog::DeleteFilesDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(u"Form3"_s);
    setWindowTitle(u"Delete files"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"Delete files"_s, this));
}

}  // namespace qb

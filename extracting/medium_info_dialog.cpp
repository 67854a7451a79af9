#include "extracting/medium_info_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qb {

MediumInfoDialog::MediumInfoDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(u"Form5"_s);
    setWindowTitle(u"Medium Info"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"Medium Info"_s, this));
}

}  // namespace qb

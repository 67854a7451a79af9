#include "adding/sfx_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qb {

SfxDialog::SfxDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(u"Form7"_s);
    setWindowTitle(u"SFX Extractor "_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"SFX Extractor "_s, this));
}

}  // namespace qb

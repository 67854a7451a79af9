#pragma once
// The SFX Extractor dialog: options of a self-extracting program.

#include <QDialog>

namespace qb {

class SfxDialog : public QDialog {
    Q_OBJECT
public:
    explicit SfxDialog(QWidget* parent = nullptr);
};

}  // namespace qb

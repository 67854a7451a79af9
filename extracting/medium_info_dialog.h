#pragma once
// The Medium Info dialog: what to do with a target medium that is not empty.

#include <QDialog>

namespace qb {

class MediumInfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit MediumInfoDialog(QWidget* parent = nullptr);
};

}  // namespace qb

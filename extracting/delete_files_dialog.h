#pragma once
// The Delete files confirmation dialog.

#include <QDialog>

namespace qb {

class DeleteFilesDialog : public QDialog {
    Q_OBJECT
public:
    explicit DeleteFilesDialog(QWidget* parent = nullptr);
};

}  // namespace qb

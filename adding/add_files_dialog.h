#pragma once
// The Add files dialog: picks files, folders, mode, level, mask and password to compress.

#include <QDialog>

namespace qb {

class AddFilesDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddFilesDialog(QWidget* parent = nullptr);
};

}  // namespace qb

#pragma once
// The About box: the program's name, version and contact lines. A click on its
// free area closes it, as does the close box.

#include <QDialog>

namespace qb {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The address the "WWW HomePage..." command opens.
QString homePageAddress();

}  // namespace qb

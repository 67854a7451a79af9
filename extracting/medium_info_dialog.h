#pragma once
// The "Medium Info" dialog (Form5): what to do with a target medium that is not
// empty. Its choice is read after it has closed.

#include <QDialog>

namespace qb {

class MediumInfoDialog : public QDialog {
    Q_OBJECT
public:
    enum Choice { NoChoice = 0, Append = 1, Erase = 2, AbortChoice = 3 };

    explicit MediumInfoDialog(QWidget* parent = nullptr);

    int choice() const { return m_choice; }
    // Each showing starts without a choice.
    void resetChoice() { m_choice = NoChoice; }

private:
    int m_choice = AbortChoice;
};

}  // namespace qb

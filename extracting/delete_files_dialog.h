#pragma once
// The "Delete files" confirmation (Form3): an icon, the question, OK and Abort.
// The removal runs inside the OK button's handling, before the dialog closes:
// the command sets `onConfirmed`.

#include <QDialog>

#include <functional>

class QPushButton;

namespace qb {

class DeleteFilesDialog : public QDialog {
    Q_OBJECT
public:
    explicit DeleteFilesDialog(QWidget* parent = nullptr);

    // Runs on OK, before the dialog closes; Abort runs `onAborted`.
    std::function<void()> onConfirmed;
    std::function<void()> onAborted;

    QPushButton* okButton() const { return m_ok; }
    QPushButton* abortButton() const { return m_abort; }

private:
    QPushButton* m_ok = nullptr;
    QPushButton* m_abort = nullptr;
};

}  // namespace qb

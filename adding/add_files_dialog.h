#pragma once
// The Add files dialog (Form2): the person picks files and folders of the
// current folder (or a mounted volume in drive mode), an add mode, a
// compression level, a file mask and optionally a password. Its Add button
// writes the level and the four skip flags into the main engine and leaves the
// full path of every file to add in the scratch list, folders expanded through
// the preview engine; Cancel leaves the scratch list empty. The dialog's folder
// is the process's current folder: entering a folder here changes it for the
// whole program.

#include <QDialog>

#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qb {

class BrowserListModel;
class WindowContext;
class ReportListView;

class AddFilesDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddFilesDialog(WindowContext& window);

    // Before each showing: the captions of the dialog and of its Add button,
    // the current folder listed (choices back to "&Add + replace" and
    // "&Normal"; drive mode stays as it was), the Add button focused and the
    // dialog centred on the screen when it shows.
    void prepare(const QString& title, const QString& addCaption);

    bool driveMode() const { return m_driveMode; }

    ReportListView* fileList() const { return m_list; }
    QLabel* folderLabel() const { return m_folder; }
    QToolButton* driveButton() const { return m_drive; }
    QLineEdit* maskField() const { return m_mask; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* passwordButton() const { return m_password; }
    // The radio buttons of the two groups, in item order.
    const std::vector<QAbstractButton*>& actionItems() const { return m_actions; }
    const std::vector<QAbstractButton*>& compressionItems() const { return m_levels; }

public slots:
    // Cancel and Esc: the scratch list emptied. During a folder expansion it
    // stops the expansion first; the dialog then closes as cancelled.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void listFolder();
    void listDrives();
    void navigate();
    void addClicked();
    QString mask() const;

    WindowContext& m_window;
    BrowserListModel* m_model = nullptr;
    ReportListView* m_list = nullptr;
    QLabel* m_folder = nullptr;
    QToolButton* m_drive = nullptr;
    QLineEdit* m_mask = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_password = nullptr;
    std::vector<QAbstractButton*> m_actions;
    std::vector<QAbstractButton*> m_levels;
    bool m_driveMode = false;
    bool m_expanding = false;
};

}  // namespace qb

#pragma once
// The SFX Extractor dialog (Form7): the texts and defaults of a self-extracting
// program. The fields keep their contents between showings, except the output
// file, which the command puts in anew each time. OK runs `onOk` and closes
// the dialog only when it returns true; Cancel and the close box send nothing.

#include <QDialog>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qb {

class SfxDialog : public QDialog {
    Q_OBJECT
public:
    explicit SfxDialog(QWidget* parent = nullptr);

    std::function<bool()> onOk;

    QString outputFolder() const;
    QString introCaption() const;
    // The intro message's lines joined by CR LF.
    QString introMessage() const;
    QString password() const;
    QString outputFile() const;
    void setOutputFile(const QString& path);

    QLineEdit* outputFolderField() const { return m_folder; }
    QLineEdit* introCaptionField() const { return m_caption; }
    QPlainTextEdit* introMessageField() const { return m_message; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* outputFileField() const { return m_output; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_folder = nullptr;
    QLineEdit* m_caption = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_output = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace qb

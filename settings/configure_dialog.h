#pragma once
// The Configure dialog. Its controls are the live store of the settings: the
// engine reads them when a command applies the settings, and only OK saves them.

#include <QDialog>

class QLineEdit;

namespace qb {

class PlatformServices;

class ConfigureDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConfigureDialog(PlatformServices& platform, QWidget* parent = nullptr);

    // Puts the platform's temporary folder into the temporary-folder field.
    void detect();
    // Loads the settings file into the controls (a missing file changes nothing).
    void load();

    QString temporaryFolder() const;
    void setTemporaryFolder(const QString& folder);

private:
    PlatformServices& m_platform;
    QLineEdit* m_tempFolder = nullptr;
};

}  // namespace qb

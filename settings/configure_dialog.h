#pragma once
// The Configure dialog (Form10). Its controls are the live store of the
// settings: commands read them when they apply the settings to the engine,
// Cancel keeps what was changed for the rest of the run, and only OK writes
// the settings file.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSlider;
class QTabWidget;

namespace qb {

class PlatformServices;

class ConfigureDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConfigureDialog(PlatformServices& platform, QWidget* parent = nullptr);

    // Puts the platform's temporary folder into the temporary-folder field.
    void detect();
    // Loads the settings file into the controls; without a file nothing changes.
    void load();
    // Writes the controls to the settings file; reports a failure in a message.
    bool save();

    // The controls' current values.
    bool zipOpenedFiles() const;
    bool useTempFile() const;
    bool storePath() const;
    bool storeNtAttributes() const;
    bool storeUnicodeAttributes() const;
    bool fileTimeStamp() const;
    bool extraFileStamp() const;
    int compressionPosition() const;  // 0 Max, 1 Normal, 2 UltraFast, 3 Store
    bool skipIfExisting() const;
    bool skipIfOlderDate() const;
    bool skipIfNotExisting() const;
    bool skipIfOlderVersion() const;
    QString temporaryFolder() const;
    void setTemporaryFolder(const QString& folder);

    QTabWidget* tabs() const { return m_tabs; }

private:
    QWidget* buildZipTab();
    QWidget* buildUnzipTab();
    QWidget* buildAdvancedTab();
    QCheckBox* box(const QString& objectName, const QString& caption, bool checked, QWidget* parent);
    QStringList lines() const;
    void okClicked();

    PlatformServices& m_platform;
    QTabWidget* m_tabs = nullptr;
    QCheckBox* m_zipOpenedFiles = nullptr;
    QCheckBox* m_useTempFile = nullptr;
    QCheckBox* m_storePath = nullptr;
    QCheckBox* m_storeNt = nullptr;
    QCheckBox* m_storeUnicode = nullptr;
    QCheckBox* m_fileTimeStamp = nullptr;
    QCheckBox* m_extraFileStamp = nullptr;
    QSlider* m_slider = nullptr;
    QCheckBox* m_skipExisting = nullptr;
    QCheckBox* m_skipOlderDate = nullptr;
    QCheckBox* m_skipNotExisting = nullptr;
    QCheckBox* m_skipOlderVersion = nullptr;
    QLineEdit* m_tempFolder = nullptr;
};

}  // namespace qb

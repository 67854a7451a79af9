#include "settings/configure_dialog.h"

#include "platform/platform_services.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qb {

ConfigureDialog::ConfigureDialog(PlatformServices& platform, QWidget* parent) : QDialog(parent), m_platform(platform) {
    setObjectName(u"Form10"_s);
    setWindowTitle(u"Configure"_s);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(u"Temporery folder"_s, this);
    auto* row = new QHBoxLayout(group);
    m_tempFolder = new QLineEdit(u"/tmp/"_s, group);
    m_tempFolder->setObjectName(u"TempFolder"_s);
    m_tempFolder->setToolTip(u"Please type a folder for temporary files"_s);
    auto* detectButton = new QPushButton(u"Detect"_s, group);
    detectButton->setObjectName(u"Detect"_s);
    connect(detectButton, &QPushButton::clicked, this, &ConfigureDialog::detect);
    row->addWidget(m_tempFolder);
    row->addWidget(detectButton);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void ConfigureDialog::detect() { m_tempFolder->setText(m_platform.temporaryFolder()); }

void ConfigureDialog::load() {}

QString ConfigureDialog::temporaryFolder() const { return m_tempFolder->text(); }

void ConfigureDialog::setTemporaryFolder(const QString& folder) { m_tempFolder->setText(folder); }

}  // namespace qb

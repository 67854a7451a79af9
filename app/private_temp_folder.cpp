#include "app/private_temp_folder.h"

#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace qb {

PrivateTempFolders::PrivateTempFolders() = default;
PrivateTempFolders::~PrivateTempFolders() = default;

QString PrivateTempFolders::inside(const QString& parent) {
    const QString key = QDir::cleanPath(parent);
    auto found = m_folders.find(key);
    // Made again when something removed it during the run.
    if (found == m_folders.end() || !QFileInfo(found->second->path()).isDir()) {
        // QTemporaryDir makes the folder with mode 0700 under a name no one else has.
        auto folder = std::make_unique<QTemporaryDir>(joinPath(key, u"quillbark-XXXXXX"_s));
        if (!folder->isValid())
            return {};
        found = m_folders.insert_or_assign(key, std::move(folder)).first;
    }
    return found->second->path();
}

}  // namespace qb

#pragma once
// PrivateTempFolders: the program's own folder for this run inside the
// temporary-folder setting. View, Execute and the drag-out extract there
// instead of into the shared folder itself, so they never replace a file that
// another program or user left there. Each folder is made on first use with a
// fresh name and mode 0700, and removed with everything in it when this object
// goes (when the window is destroyed, at the end of the run).

#include <QString>

#include <map>
#include <memory>

class QTemporaryDir;

namespace qb {

class PrivateTempFolders {
public:
    PrivateTempFolders();
    ~PrivateTempFolders();
    PrivateTempFolders(const PrivateTempFolders&) = delete;
    PrivateTempFolders& operator=(const PrivateTempFolders&) = delete;

    // The private folder inside `parent` (made now if this run has none there
    // yet), without a trailing separator; empty when it cannot be made.
    QString inside(const QString& parent);

private:
    std::map<QString, std::unique_ptr<QTemporaryDir>> m_folders;
};

}  // namespace qb

#include "zip_engine.h"

#include "operation_scope.h"

namespace qb::engine {

int ZipEngine::ListArchive() {
    OperationScope scope(*this, Operation::List);
    if (!scope.started())
        return static_cast<int>(ResultCode::Busy);
    if (ZipFilename.empty())
        return scope.finish(ResultCode::NoArchiveName);
    // The reader lands next.
    return scope.finish(ResultCode::NotSupported);
}

}  // namespace qb::engine

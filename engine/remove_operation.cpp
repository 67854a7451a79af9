#include "zip_engine.h"

#include "operation_scope.h"

namespace qb::engine {

int ZipEngine::RemoveArchiveFiles() { return finishNotAvailable(*this, Operation::Remove); }

}  // namespace qb::engine

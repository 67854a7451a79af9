#include "zip_engine.h"

#include "operation_scope.h"

namespace qb::engine {

int ZipEngine::CompressFiles() { return finishNotAvailable(*this, Operation::Compress); }

}  // namespace qb::engine

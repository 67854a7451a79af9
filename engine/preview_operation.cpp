#include "zip_engine.h"

#include "operation_scope.h"

namespace qb::engine {

int ZipEngine::PreviewFiles(bool) { return finishNotAvailable(*this, Operation::Preview); }

}  // namespace qb::engine

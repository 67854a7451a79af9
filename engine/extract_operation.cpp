#include "zip_engine.h"

#include "operation_scope.h"

namespace qb::engine {

int ZipEngine::ExtractFiles() { return finishNotAvailable(*this, Operation::Extract); }

}  // namespace qb::engine

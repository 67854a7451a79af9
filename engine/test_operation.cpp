#include "zip_engine.h"

#include "operation_scope.h"

namespace qb::engine {

int ZipEngine::TestArchive(bool) { return finishNotAvailable(*this, Operation::Test); }

}  // namespace qb::engine

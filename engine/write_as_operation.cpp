#include "zip_engine.h"

#include "operation_scope.h"

namespace qb::engine {

int ZipEngine::WriteArchiveAs(const std::string&) { return finishNotAvailable(*this, Operation::WriteAs); }

}  // namespace qb::engine

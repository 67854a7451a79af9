#pragma once
// OperationScope: what every engine operation does around its work.
// It refuses to start while another operation of the same instance runs,
// clears Abort, publishes CurrentOperation for the duration, and raises
// ProcessCompleted exactly once (while CurrentOperation still reports the
// operation) with the result the operation returns.

#include "zip_engine.h"

#include <string>
#include <utility>

namespace qb::engine {

class OperationScope {
public:
    OperationScope(ZipEngine& engine, Operation op);
    ~OperationScope();
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

    // False when the engine was busy: the caller returns ResultCode::Busy at once
    // (no ProcessCompleted is raised for a refused call).
    bool started() const { return m_started; }

    // Totals reported by ProcessCompleted; the operation fills them as it goes.
    ProcessCompletedArgs& totals() { return m_totals; }

    // Raises ProcessCompleted with code and returns it as an int.
    int finish(ResultCode code);

    // Records the detail text of a failure (ZipEngine::lastResultDetail).
    void setDetail(std::string detail) { m_engine.m_lastResultDetail = std::move(detail); }

private:
    ZipEngine& m_engine;
    bool m_started = false;
    bool m_finished = false;
    ProcessCompletedArgs m_totals;
};

}  // namespace qb::engine

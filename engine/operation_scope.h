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
    // The failure of one entry: its name (ZipEngine::lastResultEntry) and the
    // detail text, which names it too (the name alone when detail is empty).
    void setEntryFailure(const std::string& entryName, const std::string& detail) {
        m_engine.m_lastResultEntry = entryName;
        setDetail(detail.empty() ? entryName : detail);
    }

private:
    ZipEngine& m_engine;
    bool m_started = false;
    bool m_finished = false;
    ProcessCompletedArgs m_totals;
};

// The entry point of every operation: refuses with Busy while another runs;
// otherwise runs `body(scope)` (returning a ResultCode) and finishes with its
// result. Nothing leaves the engine by exception, not even one from a handler:
// it ends the operation with InternalError.
template <class Body>
int runOperation(ZipEngine& engine, Operation op, Body&& body) {
    OperationScope scope(engine, op);
    if (!scope.started())
        return static_cast<int>(ResultCode::Busy);
    try {
        return scope.finish(body(scope));
    } catch (...) {
        return scope.finish(ResultCode::InternalError);
    }
}

}  // namespace qb::engine

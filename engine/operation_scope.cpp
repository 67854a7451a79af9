/*
 * Claims the engine for one operation through a compare-exchange of m_current from idle, and
 * resets Abort and the last failure texts only when the claim succeeds.
 */
#include "operation_scope.h"

namespace qb::engine {

OperationScope::OperationScope(ZipEngine& engine, Operation op) : m_engine(engine) {
    std::uint16_t idle = 0;
    m_started = m_engine.m_current.compare_exchange_strong(idle, static_cast<std::uint16_t>(op));
    if (m_started) {
        m_engine.Abort = false;
        m_engine.m_lastResultDetail.clear();
        m_engine.m_lastResultEntry.clear();
    }
}

OperationScope::~OperationScope() {
    if (!m_started)
        return;
    // A scope left without finish still reports, as InternalError, before the engine is freed.
    if (!m_finished)
        finish(ResultCode::InternalError);
    m_engine.m_current = 0;
}

int OperationScope::finish(ResultCode code) {
    if (!m_started)
        return static_cast<int>(ResultCode::Busy);
    // A later finish returns the first result without raising ProcessCompleted again.
    if (m_finished)
        return m_totals.xResult;
    m_finished = true;
    m_totals.xResult = static_cast<int>(code);
    if (m_engine.ProcessCompleted) {
        ProcessCompletedArgs args = m_totals;
        m_engine.ProcessCompleted(args);
    }
    return m_totals.xResult;
}

}  // namespace qb::engine

#include "app/event_pump.h"

#include <QCoreApplication>

namespace qb {

void EventPump::pump(bool force) {
    constexpr qint64 kIntervalMs = 40;
    if (m_inside || (!force && m_clock.elapsed() < kIntervalMs))
        return;
    m_inside = true;
    if (m_beforePump)
        m_beforePump();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    m_clock.restart();
    m_inside = false;
}

}  // namespace qb

#include "app/event_pump.h"

#include <QCoreApplication>

namespace qb {

void EventPump::pump(bool force) {
    constexpr qint64 kIntervalMs = 100;
    if (m_inside || (!force && m_clock.elapsed() < kIntervalMs))
        return;
    m_inside = true;
    if (m_beforePump)
        m_beforePump();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    m_clock.restart();
    m_inside = false;
}

void EventPump::pumpSometimes() {
    // Reading the clock costs more than listing a row: look at it every 64th call.
    if ((++m_calls & 63) == 0)
        pump();
}

}  // namespace qb

#pragma once
// EventPump: keeps the window responsive while an engine operation runs inside
// a call on the user-interface thread. The engine's event handlers call pump();
// at most every ~100 ms it runs `beforePump` (publishing queued list rows) and
// lets Qt process pending input and paint events, so Abort and the busy guard
// can act in the middle of an operation.

#include <QElapsedTimer>

#include <functional>

namespace qb {

class EventPump {
public:
    explicit EventPump(std::function<void()> beforePump) : m_beforePump(std::move(beforePump)) { m_clock.start(); }

    void pump(bool force = false);
    // Starts the interval anew: an operation shorter than one interval is not interrupted.
    void restart() { m_clock.restart(); }

    // For events raised once per entry: pump() on every 64th call only.
    void pumpSometimes();

private:
    std::function<void()> m_beforePump;
    QElapsedTimer m_clock;
    bool m_inside = false;
    unsigned m_calls = 0;
};

}  // namespace qb

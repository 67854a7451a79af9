#pragma once
// EventPump: keeps the window responsive while an engine operation runs inside
// a call on the user-interface thread. The engine's event handlers call pump();
// at most every ~40 ms it runs `beforePump` (publishing queued list rows) and
// lets Qt process pending input and paint events, so Abort and the busy guard
// can act in the middle of an operation.

#include <QElapsedTimer>

#include <functional>

namespace qb {

class EventPump {
public:
    explicit EventPump(std::function<void()> beforePump) : m_beforePump(std::move(beforePump)) { m_clock.start(); }

    void pump(bool force = false);

private:
    std::function<void()> m_beforePump;
    QElapsedTimer m_clock;
    bool m_inside = false;
};

}  // namespace qb

#pragma once
// The one progress line a long operation shows on a terminal: percentage,
// bytes done, rate and time left, redrawn in place on standard error and
// erased when the operation ends. Silent when standard error is not a
// terminal or the person asked for quiet.

#include "engine/engine_events.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qb::tool {

class ProgressLine {
public:
    // Shown only when `enabled` and `stream` is a terminal.
    explicit ProgressLine(bool enabled, std::FILE* stream = stderr);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // The engine's GlobalStatus: redraws the line (at most ten times a second).
    void update(const engine::GlobalStatusArgs& status);
    // Erases the line, for example before a line is printed to standard output;
    // the next update draws it again.
    void clear();

    // The text of the line for `done` of `total` bytes after `elapsed`.
    static std::string format(std::int64_t done, std::int64_t total, std::chrono::duration<double> elapsed);

private:
    std::FILE* m_stream;
    bool m_active;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
};

}  // namespace qb::tool

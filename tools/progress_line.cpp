/*
 * Draws one status line on a terminal stream by returning to column 0 and erasing to the end of
 * the line with the ANSI sequence \033[K. Whether the line is active is fixed at construction, and
 * m_shown records whether anything is on screen, so clear writes only when needed; the destructor
 * calls clear. update throttles redraws and builds its text with the static format, which depends
 * only on its arguments.
 */
#include "progress_line.h"

#include <unistd.h>

namespace qb::tool {

namespace {
// "812 B", "3.4 MiB", "1.2 GiB": one decimal from KiB on.
std::string bytesText(double bytes) {
    // Units step by 1024, and the loop stops at index 5 (PiB), so larger values print as many PiB.
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 5) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    // Plain bytes have no decimals. Example: 3,500,000 bytes becomes 3.34 MiB and prints as "3.3
    // MiB".
    if (unit == 0)
        std::snprintf(text, sizeof text, "%.0f %s", bytes, kUnits[unit]);
    else
        std::snprintf(text, sizeof text, "%.1f %s", bytes, kUnits[unit]);
    return text;
}

// "0:07", "12:30", "3:04:05".
std::string durationText(double seconds) {
    // Rounds to the nearest second. Example: 7.6 gives "0:08", and 3725 gives "1:02:05".
    const auto total = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}
}  // namespace

// isatty is checked once, so a stream that is not a terminal never draws anything. m_start starts
// the clock used for the rate.
ProgressLine::ProgressLine(bool enabled, std::FILE* stream)
    : m_stream(stream), m_active(enabled && ::isatty(::fileno(stream)) != 0),
      m_start(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine() { clear(); }

std::string ProgressLine::format(std::int64_t done, std::int64_t total, std::chrono::duration<double> elapsed) {
    const double seconds = elapsed.count();
    std::string line;
    if (total > 0) {
        // done at or past total shows 100%. Otherwise integer division truncates, so 999 of 1000
        // shows 99%.
        const int percent = static_cast<int>(done >= total ? 100 : done * 100 / total);
        line = std::to_string(percent) + "%  " + bytesText(static_cast<double>(done)) + " of " +
               bytesText(static_cast<double>(total));
    } else {
        line = bytesText(static_cast<double>(done));
    }
    // The rate waits for half a second and some bytes, which keeps the first numbers from swinging
    // wildly and avoids dividing by zero. Example: 50 MiB left at 10 MiB/s gives "0:05 left".
    if (seconds >= 0.5 && done > 0) {
        const double rate = static_cast<double>(done) / seconds;
        line += "  " + bytesText(rate) + "/s";
        if (total > done)
            line += "  " + durationText(static_cast<double>(total - done) / rate) + " left";
    }
    return line;
}

void ProgressLine::update(const engine::GlobalStatusArgs& status) {
    if (!m_active)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The first draw always happens. Later ones need 100 ms since the last draw, and a skipped
    // update is dropped, not queued.
    if (m_shown && now - m_lastDraw < std::chrono::milliseconds(100))
        return;
    m_lastDraw = now;
    // Skipped bytes count as done, so the percentage still reaches total when files are skipped.
    const std::string text = format(status.lBytesProcessed + status.lBytesSkipped, status.lBytesTotal, now - m_start);
    // \033[K erases what is left of a longer earlier line, and the fflush makes the redraw appear
    // even if the stream is buffered.
    std::fprintf(m_stream, "\r%s\033[K", text.c_str());
    std::fflush(m_stream);
    m_shown = true;
}

void ProgressLine::clear() {
    if (!m_shown)
        return;
    // Leaves the cursor at column 0 of an empty line, so the next output starts cleanly.
    std::fputs("\r\033[K", m_stream);
    std::fflush(m_stream);
    m_shown = false;
}

}  // namespace qb::tool

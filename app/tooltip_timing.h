#pragma once
// Application-wide tooltip timing: how soon a tooltip comes up after the
// pointer rests on a control, and how long it stays.

namespace qb {

// Installs (once) or updates the timing for the whole application.
void applyToolTipTiming(int wakeUpMs, int durationMs);

}  // namespace qb

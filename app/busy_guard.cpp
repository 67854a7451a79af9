/*
 * Checks whether an engine is busy and, when it is, tells the user the command is not allowed.
 */
#include "app/busy_guard.h"

#include "engine/zip_engine.h"
#include "platform/platform_services.h"

using namespace Qt::StringLiterals;

namespace qb {

// Only the low 16 bits of CurrentOperation count; for example 0x10000 reads as idle, 0x0001 as
// busy.
bool engineBusy(const engine::ZipEngine& engine) { return (engine.CurrentOperation() & 0xFFFF) != 0; }

bool refuseWhenBusy(bool busy, PlatformServices& platform) {
    if (!busy)
        return false;
    // The caller returns at once on true; on false nothing is shown and the command goes ahead.
    platform.showMessage(u"Not Allowed"_s, u"Some operation of Quillbark Running..."_s, MessageIcon::None, OkButton);
    return true;
}

}  // namespace qb

#include "app/busy_guard.h"

#include "engine/zip_engine.h"
#include "platform/platform_services.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qb {

bool engineBusy(const engine::ZipEngine& engine) { return (engine.CurrentOperation() & 0xFFFF) != 0; }

bool refuseWhenBusy(std::initializer_list<const engine::ZipEngine*> engines, PlatformServices& platform) {
    if (std::none_of(engines.begin(), engines.end(), [](const engine::ZipEngine* e) { return engineBusy(*e); }))
        return false;
    platform.showMessage(u"Not Allowed"_s, u"Some operation of Quillbark Running..."_s, MessageIcon::None, OkButton);
    return true;
}

}  // namespace qb

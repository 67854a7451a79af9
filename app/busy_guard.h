#pragma once
// The busy guard: long commands refuse to start while an engine runs an operation.

namespace qb::engine {
class ZipEngine;
}

namespace qb {

class PlatformServices;

// True while `engine` reports an operation (the low 16 bits of CurrentOperation).
bool engineBusy(const engine::ZipEngine& engine);

// When `busy`, shows the "Not Allowed" message and returns true.
bool refuseWhenBusy(bool busy, PlatformServices& platform);

}  // namespace qb

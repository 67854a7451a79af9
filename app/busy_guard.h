#pragma once
// The busy guard: long commands refuse to start while the main engine runs an operation.

namespace qb::engine {
class ZipEngine;
}

namespace qb {

class PlatformServices;

// True while `engine` reports an operation (the low 16 bits of CurrentOperation).
bool engineBusy(const engine::ZipEngine& engine);

// When `engine` is busy, shows the "Not Allowed" message and returns true.
bool refuseWhenBusy(const engine::ZipEngine& engine, PlatformServices& platform);

}  // namespace qb

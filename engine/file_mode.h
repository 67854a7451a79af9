#pragma once
// The permission bits new files and folders get.

#include <sys/types.h>

namespace qb::engine {

// The process's umask, read without changing it (umask() would change it, for
// an instant, for every thread); 022 when it cannot be read.
mode_t currentUmask();

}  // namespace qb::engine

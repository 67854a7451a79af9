/*
 * Finds the umask by parsing the "Umask:" octal line of /proc/self/status, and returns 022 when
 * the file or that line is missing.
 */
#include "file_mode.h"

#include <cstdio>

namespace qb::engine {

mode_t currentUmask() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned mask = 0;
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                std::fclose(status);
                return static_cast<mode_t>(mask);
            }
        }
        std::fclose(status);
    }
    return 022;
}

}  // namespace qb::engine

#pragma once
// Names of the volumes of a multi-volume set: "name.part01.rar", "name.part02.rar", ...
// (new numbering) or "name.rar", "name.r00", "name.r01", ... (old numbering).

#include <string>

namespace qb::unrar {

std::string nextVolumeName(const std::string& path, bool newNumbering);

}  // namespace qb::unrar

#pragma once
// Turning stored entry names into places under a destination folder, and
// walking to those places without ever following a symbolic link.
//
// The rule that keeps extraction inside its destination: every folder on the
// way to an entry is opened with O_NOFOLLOW from the destination down, so a
// link already on disk (or created by an earlier entry) is never passed
// through; the final name is replaced by rename, which replaces a link rather
// than writing through it; and a link is created only when its target,
// resolved from the link's own folder, cannot leave the destination.

#include "result_codes.h"

#include <string>
#include <string_view>
#include <vector>

namespace qb::engine {

// Splits a stored name into the components of a relative path. '\' counts as
// a separator (names written on Windows); empty and "." components are
// dropped. UnsafeEntryName for an absolute name, a drive letter ("C:"), a ".."
// component or a NUL byte; otherwise Success (out may be empty: the
// destination itself).
ResultCode safeComponents(std::string_view name, std::vector<std::string>& out);

// The last component of name for flat extraction; UnsafeEntryName when there
// is none that can be used as a file name.
ResultCode flatName(std::string_view name, std::string& out);

// True when a link stored at depth (number of folders between the destination
// and the link) with this target cannot resolve outside the destination: the
// target is relative, its ".." components all come first and do not climb
// above the destination, and it is not empty. Links created under this rule
// can only point at places inside the destination, so chains of them cannot
// escape either.
bool linkTargetStaysInside(std::string_view target, std::size_t depth);

// Opens the folder reached from rootFd through parts[0, count), each opened
// with O_NOFOLLOW. With create, missing folders are made (mode 0777 minus the
// umask). Returns the descriptor (the caller closes it, rootFd itself is
// duplicated when count is 0), or -1 with rc: UnsafeEntryName when a
// component is a link or not a folder, ArchiveNotFound when one is missing
// and create is false, DiskFull when a folder cannot be made for want of
// space, CannotCreateOutput for anything else.
int openFolderAt(int rootFd, const std::vector<std::string>& parts, std::size_t count, bool create, ResultCode& rc);

}  // namespace qb::engine

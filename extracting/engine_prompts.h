#pragma once
// The questions the main engine asks in the middle of an operation: a new
// password after a wrong one, a missing part of a split archive, and what to
// do with a target medium that is not empty.

namespace qb::engine {
struct InvalidPasswordArgs;
struct InsertDiskArgs;
struct DiskNotEmptyArgs;
}  // namespace qb::engine

namespace qb {

class WindowContext;

void askPassword(WindowContext& window, engine::InvalidPasswordArgs& question);
void askDisk(WindowContext& window, engine::InsertDiskArgs& question);
void askMedium(WindowContext& window, engine::DiskNotEmptyArgs& question);

}  // namespace qb

#pragma once
// Progress, completion and abort: the main engine's GlobalStatus, FileStatus
// and ProcessCompleted handlers write the status bar, the caption and the
// end-of-operation message; Abort stops the running operation.

namespace qb::engine {
class ZipEngine;
struct GlobalStatusArgs;
struct FileStatusArgs;
struct ProcessCompletedArgs;
}  // namespace qb::engine

class QString;

namespace qb {

class WindowContext;

// Status bar panels, numbered from 0.
enum StatusPanel : int {
    DrivePanel = 0,
    GaugePanel = 1,
    RatioPanel = 2,
    CountPanel = 3,
    OutputPanel = 4,
    MessagePanel = 5,
    SkippedPanel = 6,
};

void onGlobalStatus(WindowContext& window, const engine::GlobalStatusArgs& status);
void onFileStatus(WindowContext& window, const engine::FileStatusArgs& status);
// `engine` is the instance that raised the event.
void onProcessCompleted(WindowContext& window, const engine::ZipEngine& engine, const engine::ProcessCompletedArgs& done);

// The message for a failed operation: the engine's description of `result`,
// then, when the failure is one entry's (ExtractFiles, TestArchive), that
// entry's name on a line of its own.
QString failureText(const engine::ZipEngine& engine, int result);

// Abort: the gauge back to its percentage style, and both engines told to stop.
void abortOperation(WindowContext& window);

// The file-name part of an entry or file name: after the last '/' (or '\').
QString fileNamePart(const QString& name);

}  // namespace qb

#include "zip_engine.h"

#include "operation_scope.h"

namespace qb::engine {

ZipEngine::ZipEngine() = default;
ZipEngine::~ZipEngine() = default;

namespace {
// Operations whose implementation has not landed yet still behave like
// operations: they refuse while busy and complete with a clear code.
int notAvailable(ZipEngine& engine, Operation op) {
    OperationScope scope(engine, op);
    if (!scope.started())
        return static_cast<int>(ResultCode::Busy);
    return scope.finish(ResultCode::NotSupported);
}
}  // namespace

int ZipEngine::CompressFiles() { return notAvailable(*this, Operation::Compress); }
int ZipEngine::ExtractFiles() { return notAvailable(*this, Operation::Extract); }
int ZipEngine::RemoveArchiveFiles() { return notAvailable(*this, Operation::Remove); }
int ZipEngine::TestArchive(bool) { return notAvailable(*this, Operation::Test); }
int ZipEngine::WriteArchiveAs(const std::string&) { return notAvailable(*this, Operation::WriteAs); }
int ZipEngine::PreviewFiles(bool) { return notAvailable(*this, Operation::Preview); }

void ZipEngine::AddFilesToProcess(const std::string& specifications) {
    if (specifications.empty())
        return;
    if (!FilesToProcess.empty() && FilesToProcess.back() != '\n')
        FilesToProcess += "\r\n";
    FilesToProcess += specifications;
}

std::string ZipEngine::GetResultDescription(int, int code) const { return describeResult(code); }

void ZipEngine::SetSfxMessage(int index, const std::string& text) { m_sfxMessages[index] = text; }
void ZipEngine::SetSfxString(int index, const std::string& text) { m_sfxStrings[index] = text; }

}  // namespace qb::engine

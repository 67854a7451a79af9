/*
 * Small helpers behind ZipEngine's properties: adding selection lines to FilesToProcess,
 * describing result codes and keeping self-extractor texts by index.
 */
#include "zip_engine.h"

#include "operation_scope.h"

namespace qb::engine {

ZipEngine::ZipEngine() = default;
ZipEngine::~ZipEngine() = default;

void ZipEngine::AddFilesToProcess(const std::string& specifications) {
    if (specifications.empty())
        return;
    // CRLF goes in only when the text so far does not already end in a newline, so "a.txt" plus
    // "b.txt" gives "a.txt\r\nb.txt".
    if (!FilesToProcess.empty() && FilesToProcess.back() != '\n')
        FilesToProcess += "\r\n";
    FilesToProcess += specifications;
}

std::string ZipEngine::GetResultDescription(int, int code) const { return describeResult(code); }

void ZipEngine::SetSfxMessage(int index, const std::string& text) { m_sfxMessages[index] = text; }
void ZipEngine::SetSfxString(int index, const std::string& text) { m_sfxStrings[index] = text; }

}  // namespace qb::engine

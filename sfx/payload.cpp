#include "payload.h"

#include "engine/byte_source.h"
#include "engine/zip_reader.h"

#include <algorithm>
#include <memory>

namespace qb::sfx {

bool readPayload(const std::string& path, engine::SfxConfig& config) {
    std::unique_ptr<engine::FileByteSource> source;
    if (engine::FileByteSource::open(path, source) != engine::ResultCode::Success)
        return false;
    engine::ZipReader reader(*source);
    if (reader.open() != engine::ResultCode::Success)
        return false;
    engine::CentralEntry entry;
    while (reader.next(entry)) {
    }
    if (reader.status() != engine::ResultCode::Success)
        return false;
    // The block ends where the archive starts: at its first local header, or
    // at the central directory when the archive has no entries.
    const std::uint64_t end = std::min(reader.firstEntryOffset(), reader.layout().centralDirOffset);
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(end, 1 << 20));
    std::string block(length, '\0');
    return engine::readExactly(*source, end - length, block.data(), length) == engine::ResultCode::Success &&
           engine::decodeSfxConfig(block, config);
}

}  // namespace qb::sfx

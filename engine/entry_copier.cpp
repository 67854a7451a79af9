#include "entry_copier.h"

#include "zip_format.h"

#include <algorithm>
#include <vector>

namespace qb::engine {

namespace {
constexpr std::uint64_t kMax32 = 0xffffffffu;

bool hasExtraField(std::string_view block, std::uint16_t id) {
    std::size_t pos = 0;
    while (pos + 4 <= block.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(block.data() + pos);
        if (zip::le16(p) == id)
            return true;
        pos += 4 + zip::le16(p + 2);
    }
    return false;
}
}  // namespace

ResultCode measureEntry(ByteSource& source, const CentralEntry& entry, std::uint64_t& length, std::string& detail) {
    unsigned char header[zip::kLocalHeaderSize];
    const std::uint64_t at = entry.localHeaderPosition;
    if (ResultCode rc = readExactly(source, at, header, sizeof header); rc != ResultCode::Success) {
        detail = "the local header of " + entry.name + " lies past the end of the archive";
        return rc;
    }
    if (zip::le32(header) != zip::kLocalHeaderSig) {
        detail = "no local header where the directory puts " + entry.name;
        return ResultCode::DamagedArchive;
    }
    const std::size_t nameLength = zip::le16(header + 26);
    const std::size_t extraLength = zip::le16(header + 28);
    std::uint64_t total = zip::kLocalHeaderSize + nameLength + extraLength + entry.compressedSize;
    if ((entry.flags & zip::kFlagDataDescriptor) != 0) {
        std::string extra(extraLength, '\0');
        if (ResultCode rc = readExactly(source, at + zip::kLocalHeaderSize + nameLength, extra.data(), extraLength);
            rc != ResultCode::Success) {
            detail = "the local header of " + entry.name + " is cut short";
            return rc;
        }
        const bool zip64 = entry.compressedSize >= kMax32 || entry.uncompressedSize >= kMax32 ||
                           hasExtraField(extra, zip::kExtraZip64);
        unsigned char sig[4];
        std::uint64_t descriptor = zip64 ? 20 : 12;
        if (readExactly(source, at + total, sig, 4) == ResultCode::Success && zip::le32(sig) == zip::kDataDescriptorSig)
            descriptor += 4;
        total += descriptor;
    }
    if (at + total > source.size() || total < entry.compressedSize) {
        detail = "the data of " + entry.name + " runs past the end of the archive";
        return ResultCode::DamagedArchive;
    }
    length = total;
    return ResultCode::Success;
}

ResultCode copyEntryRaw(ByteSource& source, const CentralEntry& entry, OutputFile& out, EntryRecord& record,
                        std::string& detail, const CopyTick& tick) {
    std::uint64_t length = 0;
    if (ResultCode rc = measureEntry(source, entry, length, detail); rc != ResultCode::Success)
        return rc;
    record = recordFromCentral(entry);
    record.localHeaderOffset = out.offset();
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, 1 << 20)));
    std::uint64_t done = 0;
    while (done < length) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
        if (ResultCode rc = readExactly(source, entry.localHeaderPosition + done, buffer.data(), piece);
            rc != ResultCode::Success) {
            detail = "cannot read the data of " + entry.name;
            return rc;
        }
        out.write(buffer.data(), piece);
        if (out.error() != ResultCode::Success) {
            detail = out.errorText();
            return out.error();
        }
        done += piece;
        if (tick && done < length && !tick())
            return ResultCode::Aborted;
    }
    return ResultCode::Success;
}

}  // namespace qb::engine

/*
 * Measures and copies archive entries byte for byte, and works out how long an entry's data
 * descriptor is when the archive does not say. measureEntry reads the local header, adds the
 * central directory's compressed size, then asks dataDescriptorLength for the trailing descriptor;
 * copyEntryRaw copies exactly that many bytes from the local header on. Because a descriptor's
 * layout is unmarked, chooseLayout reads a small window where the descriptor starts, keeps the
 * layouts an acceptance test passes, and breaks ties first by what follows each layout, then by
 * the width the entry's Zip64 fields ask for. readDataDescriptor reuses the same choice with a
 * different test.
 */
#include "entry_copier.h"

#include "zip_format.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace qb::engine {

namespace {
// A size at or above this value needs the 8-byte Zip64 form.
constexpr std::uint64_t kMax32 = 0xffffffffu;

// Walks records of a 2-byte id and a 2-byte length and stops at the first matching id; a tail
// shorter than 4 bytes, or a record whose length overruns the block, ends the scan.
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

// True when the local header at position carries a Zip64 field.
bool localHeaderHasZip64(ByteSource& source, std::uint64_t position) {
    unsigned char header[zip::kLocalHeaderSize];
    // A read error or a missing signature counts as no Zip64 field, so the width choice falls back
    // to 4-byte sizes.
    if (readExactly(source, position, header, sizeof header) != ResultCode::Success ||
        zip::le32(header) != zip::kLocalHeaderSig)
        return false;
    // The extra field's length is at offset 28 and the name's at 26, so the extra block starts
    // after the fixed header and the name.
    std::string extra(zip::le16(header + 28), '\0');
    return readExactly(source, position + zip::kLocalHeaderSize + zip::le16(header + 26), extra.data(), extra.size()) ==
               ResultCode::Success &&
           hasExtraField(extra, zip::kExtraZip64);
}

// Whether the entry's descriptor should hold 8-byte sizes: its sizes need
// them, or a header has Zip64 sizes (the local one is read only when asked).
bool wantsWideSizes(ByteSource& source, const CentralEntry& entry) {
    // The tests on the central record come first; the local header is read from the source only
    // when all of them are false.
    return entry.compressedSize >= kMax32 || entry.uncompressedSize >= kMax32 || entry.extra.hasZip64CompressedSize ||
           entry.extra.hasZip64UncompressedSize || localHeaderHasZip64(source, entry.localHeaderPosition);
}

// The layouts a data descriptor may have.
struct Layout {
    std::size_t length;
    bool signature;
    bool wide;
};
// Tried in this order: signed narrow (4+4+4+4 = 16), signed wide (4+4+8+8 = 24), then the same
// without a signature (12, 20); a tie that survives every test goes to the earliest.
constexpr Layout kLayouts[] = {{16, true, false}, {24, true, true}, {12, false, false}, {20, false, true}};

// The bytes where a descriptor may start: enough for the longest layout and
// the signature of the record after it.
struct Window {
    // The 24-byte signed wide layout plus the 4-byte signature of the record after it.
    unsigned char bytes[24 + 4]{};
    std::size_t size = 0;
    bool reachesEnd = false;  // the source ends after these bytes
};

void readWindow(ByteSource& source, std::uint64_t at, Window& w) {
    // available is 0 when at lies at or past the end, giving an empty window with reachesEnd true;
    // a failed read also leaves size 0, which no layout fits.
    const std::uint64_t available = at < source.size() ? source.size() - at : 0;
    w.size = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof w.bytes, available));
    w.reachesEnd = w.size == available;
    if (readExactly(source, at, w.bytes, w.size) != ResultCode::Success)
        w.size = 0;
}

bool fits(const Window& w, const Layout& layout) {
    return w.size >= layout.length && (!layout.signature || zip::le32(w.bytes) == zip::kDataDescriptorSig);
}

DataDescriptor decode(const Window& w, const Layout& layout) {
    // In the wide form the uncompressed size starts 8 bytes after the compressed one, in the
    // narrow form 4.
    const unsigned char* p = w.bytes + (layout.signature ? 4 : 0);
    DataDescriptor d;
    d.crc = zip::le32(p);
    d.compressedSize = layout.wide ? zip::le64(p + 4) : zip::le32(p + 4);
    d.uncompressedSize = layout.wide ? zip::le64(p + 12) : zip::le32(p + 8);
    d.length = layout.length;
    return d;
}

// True when what comes after the layout is the start of a record an entry may
// be followed by, or the end of the file.
bool followedByRecord(const Window& w, const Layout& layout) {
    // When the window cannot show the next 4 bytes, the layout counts as followed only if the
    // source ends exactly there: a signed narrow layout needs 20 bytes to see the next signature,
    // yet 16 bytes that are the file's last also pass.
    if (w.size < layout.length + 4)
        return w.reachesEnd && w.size == layout.length;
    switch (zip::le32(w.bytes + layout.length)) {
    case zip::kLocalHeaderSig:
    case zip::kCentralHeaderSig:
    case zip::kEndOfCentralDirSig:
    case zip::kZip64EndOfCentralDirSig: return true;
    default: return false;
    }
}

// The layout of the descriptor in w that accept() takes; see dataDescriptorLength.
template <class Accept>
const Layout* chooseLayout(ByteSource& source, const CentralEntry& entry, const Window& w, Accept accept) {
    // With no accepted candidate the result is null, with one it is that layout whatever follows
    // it. Under dataDescriptorLength's test an unsigned layout is accepted beside a signed one
    // only when the entry's CRC equals the signature value, since it reads the signature as the
    // CRC.
    const Layout* fitting[std::size(kLayouts)];
    std::size_t count = 0;
    for (const Layout& layout : kLayouts)
        if (fits(w, layout) && accept(layout, decode(w, layout)))
            fitting[count++] = &layout;
    if (count <= 1)
        return count == 1 ? fitting[0] : nullptr;
    // Moves the followed candidates to the front in place, keeping kLayouts order.
    std::size_t followed = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (followedByRecord(w, *fitting[i]))
            fitting[followed++] = fitting[i];
    if (followed == 1)
        return fitting[0];
    // If none is followed, every accepted candidate stays in play; if several are, only those.
    if (followed > 1)
        count = followed;
    // Width breaks the remaining tie; with no candidate of the wanted width the first one wins.
    const bool wide = wantsWideSizes(source, entry);
    for (std::size_t i = 0; i < count; ++i)
        if (fitting[i]->wide == wide)
            return fitting[i];
    return fitting[0];
}
}  // namespace

std::uint64_t dataDescriptorLength(ByteSource& source, const CentralEntry& entry, std::uint16_t localFlags,
                                   std::uint64_t dataEnd) {
    const bool announcedLocally = (localFlags & zip::kFlagDataDescriptor) != 0;
    if (!announcedLocally && (entry.flags & zip::kFlagDataDescriptor) == 0)
        return 0;
    Window w;
    readWindow(source, dataEnd, w);
    const Layout* layout = chooseLayout(source, entry, w, [&](const Layout&, const DataDescriptor& d) {
        return d.crc == entry.crc && d.compressedSize == entry.compressedSize &&
               d.uncompressedSize == entry.uncompressedSize;
    });
    if (layout)
        return layout->length;
    // Announced only by the central header and matching nothing: the entry is measured without a
    // descriptor.
    if (!announcedLocally)
        return 0;
    const bool signature = w.size >= 4 && zip::le32(w.bytes) == zip::kDataDescriptorSig;
    // A signed narrow descriptor gives 4 + 12 = 16 bytes, an unsigned wide one 0 + 20 = 20.
    return (signature ? 4 : 0) + (wantsWideSizes(source, entry) ? 20 : 12);
}

bool readDataDescriptor(ByteSource& source, const CentralEntry& entry, std::uint64_t at, std::uint64_t compressedSize,
                        DataDescriptor& out) {
    Window w;
    readWindow(source, at, w);
    const Layout* layout = chooseLayout(source, entry, w, [&](const Layout& l, const DataDescriptor& d) {
        // Only signed layouts are accepted, and only the compressed size is compared, as it is the
        // one value the caller supplies.
        return l.signature && d.compressedSize == compressedSize;
    });
    if (!layout)
        return false;
    out = decode(w, *layout);
    return true;
}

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
    const std::uint16_t localFlags = zip::le16(header + 6);
    const std::uint64_t headerLength = zip::kLocalHeaderSize + zip::le16(header + 26) + zip::le16(header + 28);
    // With a descriptor flagged, a local header running past the end is reported as cut short
    // before any descriptor window is read; without one, the case falls to the data check below.
    if (((localFlags | entry.flags) & zip::kFlagDataDescriptor) != 0 && at + headerLength > source.size()) {
        detail = "the local header of " + entry.name + " is cut short";
        return ResultCode::DamagedArchive;
    }
    std::uint64_t total = headerLength + entry.compressedSize;
    total += dataDescriptorLength(source, entry, localFlags, at + total);
    // total < compressedSize catches a sum that wrapped around for a huge stated size.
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
    // The offset is taken before anything is written, so the record points at the copied local
    // header.
    record.localHeaderOffset = out.offset();
    // At most 1 MiB (1 << 20), and only the entry's length for a shorter entry.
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
        // tick runs only between pieces, never after the last, so a copy of 1 MiB or less never
        // calls it; false returns Aborted with part of the entry already written.
        if (tick && done < length && !tick())
            return ResultCode::Aborted;
    }
    return ResultCode::Success;
}

}  // namespace qb::engine

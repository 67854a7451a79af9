// Our RAR library through its published calls: open, walk the headers, test,
// extract and skip entries, close.
//
// Input: one options byte, then the archive.
//   bit 0: the callback answers a password request with kPassword (else it refuses);
//   bit 1: open for listing (RAR_OM_LIST) rather than for extraction;
//   bits 2-3: the number of volumes less one (in.part1.rar, in.part2.rar, ...):
//             the sizes of all volumes but the last follow as 32-bit
//             little-endian numbers (clamped to what is left), then the volumes;
//   bits 4-7: what is done with each entry, two bits for even and two for odd
//             entries: 0 skip, 1 test, 2 extract, 3 extract to a name chosen by the caller.
// Nothing may be written outside the destination folder.

#include "fuzz_support.h"

#include "rar/unrar/unrar_api.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace qb;

int callback(UINT message, LPARAM userData, LPARAM p1, LPARAM p2) {
    const bool givePassword = userData != 0;
    switch (message) {
    case UCM_CHANGEVOLUME:
    case UCM_CHANGEVOLUMEW:
        return p2 == RAR_VOL_NOTIFY ? 1 : -1;  // a missing volume is not coming
    case UCM_NEEDPASSWORD:
        if (!givePassword || p2 <= static_cast<LPARAM>(fuzz::kPassword.size()))
            return -1;
        std::memcpy(reinterpret_cast<char*>(p1), fuzz::kPassword.data(), fuzz::kPassword.size());
        reinterpret_cast<char*>(p1)[fuzz::kPassword.size()] = '\0';
        return 1;
    case UCM_NEEDPASSWORDW: {
        if (!givePassword || p2 <= static_cast<LPARAM>(fuzz::kPassword.size()))
            return -1;
        auto* out = reinterpret_cast<wchar_t*>(p1);
        for (std::size_t i = 0; i < fuzz::kPassword.size(); ++i)
            out[i] = static_cast<wchar_t>(fuzz::kPassword[i]);
        out[fuzz::kPassword.size()] = L'\0';
        return 1;
    }
    case UCM_PROCESSDATA:
        return 1;
    case UCM_LARGEDICT:
        return 0;
    default:
        return 0;
    }
}

// Writes the volumes and returns the first one's name.
std::string writeVolumes(const std::uint8_t* data, std::size_t size, std::size_t volumes) {
    const std::vector<std::string_view> contents = fuzz::takeParts(data, size, volumes);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string name = fuzz::scratchPath("in.part" + std::to_string(i + 1) + ".rar");
        if (i >= volumes) {
            fuzz::removeTree(name);
            continue;
        }
        fuzz::writeFile(name, reinterpret_cast<const std::uint8_t*>(contents[i].data()), contents[i].size());
    }
    return fuzz::scratchPath("in.part1.rar");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::uint8_t options = data[0];
    std::string path = writeVolumes(data + 1, size - 1, 1 + ((options >> 2) & 3));
    std::string destination = fuzz::freshDestination();
    std::string named = destination + "/named";

    char comment[256];
    RAROpenArchiveDataEx open{};
    open.ArcName = path.data();
    open.OpenMode = (options & 2) ? RAR_OM_LIST : RAR_OM_EXTRACT;
    open.CmtBuf = comment;
    open.CmtBufSize = sizeof comment;
    open.Callback = callback;
    open.UserData = options & 1;
    HANDLE archive = RAROpenArchiveEx(&open);
    if (archive) {
        RARHeaderDataEx header{};
        wchar_t redirect[512];
        header.RedirName = redirect;
        header.RedirNameSize = sizeof redirect / sizeof redirect[0];
        for (unsigned index = 0; index < 4096; ++index) {
            if (RARReadHeaderEx(archive, &header) != ERAR_SUCCESS)
                break;
            const int action = (options >> (4 + 2 * (index % 2))) & 3;
            const int rc = action == 0   ? RARProcessFile(archive, RAR_SKIP, nullptr, nullptr)
                           : action == 1 ? RARProcessFile(archive, RAR_TEST, nullptr, nullptr)
                           : action == 2 ? RARProcessFile(archive, RAR_EXTRACT, destination.data(), nullptr)
                                         : RARProcessFile(archive, RAR_EXTRACT, nullptr, named.data());
            if (rc == ERAR_EOPEN || rc == ERAR_BAD_ARCHIVE)
                break;
        }
        RARCloseArchive(archive);
    }
    fuzz::checkNothingEscaped();
    fuzz::removeTree(destination);
    return 0;
}

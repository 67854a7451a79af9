// The self-extractor's reading of its own file: the archive's central
// directory and the configuration block in front of it.
//
// Input: what WriteArchiveAs writes after the stub (the configuration block,
// then the archive). The harness puts it behind a stand-in for the stub
// program: kStandInSize bytes starting with an ELF signature, byte i beyond
// it being (i * 31) & 0xff. fuzz/make_seeds.sh builds its seeds with the same
// stand-in, so their offsets are right.

#include "fuzz_support.h"

#include "sfx/payload.h"

#include <vector>

namespace {

constexpr std::size_t kStandInSize = 4096;

std::vector<std::uint8_t> standIn() {
    std::vector<std::uint8_t> bytes(kStandInSize);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 31) & 0xff);
    const std::uint8_t elf[] = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0};
    std::copy(std::begin(elf), std::end(elf), bytes.begin());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::uint8_t> stub = standIn();
    std::vector<std::uint8_t> file(stub);
    file.insert(file.end(), data, data + size);
    const std::string path = qb::fuzz::scratchPath("in.sfx");
    qb::fuzz::writeFile(path, file.data(), file.size());
    qb::engine::SfxConfig config;
    qb::sfx::readPayload(path, config);
    return 0;
}

// Writes small RAR seeds for fuzz_unrar into the folder given as the only
// argument, with the test suite's archive writers: stored entries of every
// kind, damaged and encrypted entries, encrypted headers, a comment and a
// volume set. Each seed starts with fuzz_unrar's options byte (and volume
// sizes), see fuzz/fuzz_unrar.cpp.

#include "rar/rar4_writer.h"
#include "rar/rar5_writer.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace qb::test;

// Even entries extracted, odd entries tested; the same with a password and
// extraction to a chosen name.
const unsigned char kOptions[] = {0x60, 0xB1};

void writeSeed(const std::string& folder, const std::string& name, const std::vector<std::string>& volumes) {
    for (unsigned char options : kOptions) {
        std::string seed(1, static_cast<char>(options | ((volumes.size() - 1) << 2)));
        for (std::size_t i = 0; i + 1 < volumes.size(); ++i)
            rar4::le(seed, volumes[i].size(), 4);
        for (const std::string& v : volumes)
            seed += v;
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "-%02x", options);
        std::ofstream(folder + "/" + name + suffix, std::ios::binary) << seed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 1;
    }
    const std::string folder = argv[1];
    writeSeed(folder, "rar4-kinds",
              {rar4::archive({{"a.txt", "hello hello hello"},
                              {"dir", "", rar4::Entry::Folder},
                              {"dir/b.txt", "inside"},
                              {"dir/link", "b.txt", rar4::Entry::Symlink},
                              {"caf\xc3\xa9.txt", "unicode", rar4::Entry::File, false, true}})});
    writeSeed(folder, "rar4-damaged", {rar4::archive({{"ok.txt", "fine"}, {"bad.txt", "broken", rar4::Entry::File, true}})});
    writeSeed(folder, "rar4-encrypted",
              {rar4::archive({{"secret.txt", "hidden data", rar4::Entry::File, false, false, true}, {"open.txt", "plain"}})});
    writeSeed(folder, "rar4-header-encrypted", {rar4::headerEncryptedArchive()});
    writeSeed(folder, "rar4-volumes", rar4::volumeSet("spread.txt", {"first part ", "second part ", "third"}, true));
    writeSeed(folder, "rar5-kinds", {rar5::archive({{"a.txt", "hello"}, {"dir/b.txt", "inside"}}, "a comment")});
    writeSeed(folder, "rar5-damaged-encrypted",
              {rar5::archive({{"bad.txt", "broken", false, true}, {"secret.txt", "hidden", true, false}})});
    writeSeed(folder, "rar5-header-encrypted", {rar5::headerEncryptedArchive()});
    return 0;
}

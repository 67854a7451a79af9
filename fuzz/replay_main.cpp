// Runs a fuzz target's entry point once on every file of the folders (or on
// the files) named on the command line, without libFuzzer: the normal test
// run replays the inputs that once made a target fail. A missing folder has
// nothing to replay.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void replay(const std::filesystem::path& file, int& count) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("replaying %s (%zu bytes)\n", file.string().c_str(), bytes.size());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++count;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path path = argv[i];
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            std::vector<fs::path> files;
            for (const auto& item : fs::directory_iterator(path, ec))
                if (item.is_regular_file() && item.path().filename() != "README.md")
                    files.push_back(item.path());
            std::sort(files.begin(), files.end());
            for (const auto& file : files)
                replay(file, count);
        } else if (fs::is_regular_file(path, ec)) {
            replay(path, count);
        }
    }
    std::printf("%d inputs replayed without a fault\n", count);
    return 0;
}

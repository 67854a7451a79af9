/*
 * Shared helpers for the extraction tests: seeded pseudo-random bytes, a small source tree with
 * long-distance repeats, reading a folder back as a name-to-content map, and decoding every file
 * entry of an archive. readEntries opens a ZipReader on the source and walks its central entries
 * in order, skipping folders. For each remaining entry, a fresh EntryDataReader on the same source
 * is opened with a fixed password and read to its end. The returned map holds either the plain
 * bytes or a failure marker, and rc holds the first failure seen, whether from an entry or from
 * the directory walk.
 */
#include "extract_support.h"

#include "test_support.h"

#include "engine/entry_data_reader.h"
#include "engine/entry_info.h"
#include "engine/zip_reader.h"

namespace qb::engine::test {

namespace fs = std::filesystem;

// A linear congruential generator with 32-bit wraparound. Each byte is the state's top 8 bits,
// because the low bits of such a generator repeat with short periods, so the same seed and size
// always give the same bytes.
std::string randomBytes(std::size_t size, std::uint32_t seed) {
    std::string s(size, '\0');
    std::uint32_t x = seed;
    for (auto& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

void makeSourceTree(const fs::path& dir) {
    fs::create_directories(dir / "sub" / "deeper");
    std::string text;
    // i * 7919 % 1000 varies the number on each line; the loop stops once the text reaches at
    // least 60000 bytes.
    for (int i = 0; text.size() < 60000; ++i)
        text += "line " + std::to_string(i * 7919 % 1000) + " of the quillbark test text\n";
    const std::string block = randomBytes(40000, 7);
    // Each pass appends the 40000-byte random block and then a 5000-byte slice from the text's
    // start (for i = 1, bytes 1000 to 5999). Each slice therefore matches text at least 40000
    // bytes back.
    for (int i = 0; i < 4; ++i)
        text += block + text.substr(static_cast<std::size_t>(i) * 1000, 5000);
    writeFile((dir / "text.txt").string(), text);
    writeFile((dir / "random.bin").string(), randomBytes(100000, 42));
    writeFile((dir / "empty.txt").string(), "");
    writeFile((dir / "sub" / "deeper" / "small.txt").string(), "hello\n");
}

std::map<std::string, std::string> readTree(const fs::path& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    // The error_code overloads make a missing or unreadable folder end the walk instead of
    // throwing.
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path rel = fs::relative(it->path(), dir);
        // The link test comes first, because is_regular_file follows links, and a link to a file
        // would otherwise be read as that file.
        if (it->is_symlink())
            out[rel.generic_string()] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            out[rel.generic_string()] = readFile(it->path().string());
    }
    return out;
}

namespace {
// Always offers the same password; retry returns false, so no second password is ever supplied.
class FixedPassword final : public PasswordSource {
public:
    explicit FixedPassword(std::string pw) : m_pw(std::move(pw)) {}
    const std::string& password() const override { return m_pw; }
    bool retry(const std::string&) override { return false; }

private:
    std::string m_pw;
};
}  // namespace

std::map<std::string, std::string> readEntries(ByteSource& source, const std::string& password, ResultCode& rc) {
    std::map<std::string, std::string> out;
    rc = ResultCode::Success;
    ZipReader reader(source);
    // If the archive cannot be opened, the result is an empty map carrying that code.
    if (ResultCode r = reader.open(); r != ResultCode::Success) {
        rc = r;
        return out;
    }
    FixedPassword passwords(password);
    CentralEntry entry;
    EntryInfo info;
    // Entries larger than 7000 bytes take several read calls through this buffer.
    std::string buffer(7000, '\0');
    while (reader.next(entry)) {
        describeEntry(entry, info);
        if (info.bFolder)
            continue;
        EntryDataReader data(source);
        ResultCode r = data.open(entry, &passwords);
        std::string content;
        while (r == ResultCode::Success) {
            std::size_t produced = 0;
            r = data.read(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size(), produced);
            // A read that produces nothing ends the entry. A failing read still appends what it
            // produced before the loop stops.
            if (produced == 0)
                break;
            content.append(buffer.data(), produced);
        }
        // Only the first failure is kept; later ones are shown only in their entries' markers.
        if (r != ResultCode::Success && rc == ResultCode::Success)
            rc = r;
        // A failed entry maps to "<failed N>", where N is its result code; a repeated name
        // overwrites the earlier one.
        out[entry.name] = r == ResultCode::Success ? content : "<failed " + std::to_string(static_cast<int>(r)) + ">";
    }
    // If next() stopped because of a damaged directory, that shows here, unless an entry already
    // failed.
    if (reader.status() != ResultCode::Success && rc == ResultCode::Success)
        rc = reader.status();
    return out;
}

}  // namespace qb::engine::test

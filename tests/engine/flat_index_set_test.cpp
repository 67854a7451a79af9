// The flat set that finds duplicate paths and names among many files: keys
// whose hashes collide, fully or in the home slot, stay apart, and every key
// is found again after the table has grown many times.

#include "engine/flat_index_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb::engine::test {
namespace {

TEST(FlatIndexSet, CollidingHashesAndGrowthKeepEveryKey) {
    struct Case {
        const char* what;
        std::uint64_t (*hash)(const std::string&);
    };
    const Case cases[] = {
        {"real hashes", [](const std::string& s) { return static_cast<std::uint64_t>(std::hash<std::string>{}(s)); }},
        {"one hash for all", [](const std::string&) { return std::uint64_t{42}; }},
        {"same home slot, other high bits",
         [](const std::string& s) { return static_cast<std::uint64_t>(std::hash<std::string>{}(s)) << 32; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int count = c.hash("") == 42 ? 300 : 20000;  // a single chain is quadratic
        std::vector<std::string> keys;
        FlatIndexSet set;
        for (int i = 0; i < count; ++i) {
            keys.push_back("dir/file" + std::to_string(i));
            const std::string& key = keys.back();
            ASSERT_LT(set.find(c.hash(key), [&](std::uint32_t k) { return keys[k] == key; }), 0);
            set.insert(c.hash(key), static_cast<std::uint32_t>(i));
        }
        EXPECT_EQ(set.size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const std::string& key = keys[static_cast<std::size_t>(i)];
            ASSERT_EQ(set.find(c.hash(key), [&](std::uint32_t k) { return keys[k] == key; }), i);
        }
        const std::string absent = "dir/other";
        EXPECT_LT(set.find(c.hash(absent), [&](std::uint32_t k) { return keys[k] == absent; }), 0);
    }
}

}  // namespace
}  // namespace qb::engine::test

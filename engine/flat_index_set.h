#pragma once
// A hash set of indices into a caller's table, keyed by whatever the caller
// derives from an index (a name, a path). Open addressing over one array of
// 8-byte slots: a few bytes an item, where a node-based set of strings costs
// a hundred, which counts when a selection holds hundreds of thousands of files.

#include <cstdint>
#include <vector>

namespace qb::engine {

class FlatIndexSet {
public:
    // The index stored under hash for which same(index) holds, or -1.
    template <class Same>
    std::int64_t find(std::uint64_t hash, Same same) const {
        if (m_slots.empty())
            return -1;
        const std::size_t mask = m_slots.size() - 1;
        const std::uint32_t key = static_cast<std::uint32_t>(hash);
        for (std::size_t i = key & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.index == 0)
                return -1;
            if (slot.hash == key && same(slot.index - 1))
                return slot.index - 1;
        }
    }

    // Adds index under hash (the caller has checked it is not there yet).
    void insert(std::uint64_t hash, std::uint32_t index) {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        place(Slot{index + 1, static_cast<std::uint32_t>(hash)});
        ++m_count;
    }

    std::size_t size() const { return m_count; }

private:
    struct Slot {
        std::uint32_t index = 0;  // index + 1; 0 is an empty slot
        std::uint32_t hash = 0;   // low bits of the hash: the home slot, and a quick check
    };

    void place(Slot slot) {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = slot.hash & mask;; i = (i + 1) & mask) {
            if (m_slots[i].index == 0) {
                m_slots[i] = slot;
                return;
            }
        }
    }

    void grow() {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.resize(old.empty() ? 64 : old.size() * 2);
        for (const Slot& slot : old)
            if (slot.index != 0)
                place(slot);
    }

    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};

}  // namespace qb::engine

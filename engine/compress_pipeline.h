#pragma once
// The CPU side of compression: blocks of file data are compressed (or only
// checksummed, when stored) on a pool of worker threads, while the calling
// thread reads files ahead and writes finished blocks in input order. Each
// block is a pure function of its input, so the archive is the same whatever
// the number of threads.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qb::engine {

struct CompressBlock {
    enum class Kind { Store, Whole, Part };
    Kind kind = Kind::Store;
    int level = 6;
    bool last = true;                      // Part: ends the stream
    std::vector<std::uint8_t> input;       // kept until written, then reused
    std::vector<std::uint8_t> dictionary;  // Part: up to 32 KiB before the block
    std::uint64_t inputSize = 0;
    // Results.
    std::vector<std::uint8_t> output;
    std::uint32_t crc = 0;
    bool stored = false;                   // Whole: deflate did not help, output is the input
    bool ok = true;
    std::atomic<bool> done{false};

    // Does the work; any thread.
    void run();
};

// Runs blocks on threadCount workers; with threadCount <= 1 it runs each
// block in submit() on the calling thread.
class CompressPool {
public:
    explicit CompressPool(unsigned threadCount);
    ~CompressPool();
    CompressPool(const CompressPool&) = delete;
    CompressPool& operator=(const CompressPool&) = delete;

    void submit(const std::shared_ptr<CompressBlock>& block);
    // Waits until block is done (or at most ~50 ms, so the caller can raise progress).
    void waitFor(const CompressBlock& block);

private:
    void work();
    std::vector<std::thread> m_threads;
    std::deque<std::shared_ptr<CompressBlock>> m_queue;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_finished;
    bool m_stopping = false;
};

}  // namespace qb::engine

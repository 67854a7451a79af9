/*
 * Compresses one CompressBlock at a time and schedules them. Each block records its input size and
 * CRC-32, then stores its input, deflates it as a whole stream, or deflates it as a part that
 * joins the next part. CompressPool runs blocks on its worker threads, or inline in submit when it
 * has none. A caller submits a shared block and calls waitFor until done is set. Destroying the
 * pool drops queued blocks that have not started and joins the workers.
 */
#include "compress_pipeline.h"

#include "codecs/deflate_encoder.h"

#include <chrono>
#include <libdeflate.h>

namespace qb::engine {

void CompressBlock::run() {
    inputSize = input.size();
    crc = libdeflate_crc32(0, input.data(), input.size());
    switch (kind) {
    case Kind::Store:
        output.swap(input);
        break;
    case Kind::Whole:
        ok = codecs::deflateWhole(input, level, output);
        // Deflated output no smaller than its input is swapped back for the input and marked
        // stored; e.g. 100 bytes that deflate to 105 stay as 100 raw bytes.
        if (ok && output.size() >= input.size()) {
            stored = true;
            output.swap(input);
        }
        break;
    case Kind::Part:
        ok = codecs::deflatePart(input, dictionary, last, level, output);
        break;
    }
    // The input buffer stays: the writer hands it back for reuse.
    std::vector<std::uint8_t>().swap(dictionary);
}

CompressPool::CompressPool(unsigned threadCount) {
    // With 0 or 1 threads no workers start, so submit runs each block on the caller's thread.
    if (threadCount <= 1)
        return;
    m_threads.reserve(threadCount);
    for (unsigned i = 0; i < threadCount; ++i)
        m_threads.emplace_back([this] { work(); });
}

CompressPool::~CompressPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Dropped blocks never run, so their done flag stays false.
        m_queue.clear();
    }
    m_work.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void CompressPool::submit(const std::shared_ptr<CompressBlock>& block) {
    if (m_threads.empty()) {
        block->run();
        block->done = true;
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(block);
    }
    m_work.notify_one();
}

void CompressPool::waitFor(const CompressBlock& block) {
    if (block.done.load(std::memory_order_acquire))
        return;
    std::unique_lock lock(m_mutex);
    // Waits at most 50 ms and does not report whether the block finished, so the caller must check
    // done and call again.
    m_finished.wait_for(lock, std::chrono::milliseconds(50),
                        [&] { return block.done.load(std::memory_order_acquire); });
}

void CompressPool::work() {
    for (;;) {
        std::shared_ptr<CompressBlock> block;
        {
            std::unique_lock lock(m_mutex);
            m_work.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Stopping takes priority over queued work, so a worker exits even if blocks remain.
            if (m_stopping)
                return;
            block = std::move(m_queue.front());
            m_queue.pop_front();
        }
        block->run();
        {
            // Publish under the lock so a waiter cannot miss the notification.
            std::lock_guard lock(m_mutex);
            block->done.store(true, std::memory_order_release);
        }
        m_finished.notify_all();
    }
}

}  // namespace qb::engine

/*
 * Runs jobs on worker threads while the calling thread takes them back strictly in submission
 * order. m_order owns every submitted job in submission order, and m_pending holds borrowed
 * pointers to the jobs still waiting for a worker. Workers block on m_wake, run a job outside the
 * lock, then mark it done under the lock. takeOldest blocks on m_finished until the front of
 * m_order is done.
 */
#include "ordered_pool.h"

namespace qb::engine {

OrderedPool::OrderedPool(unsigned threads) {
    // With zero workers no job would ever run, and takeOldest would wait out every timeout, so one
    // worker is the minimum.
    if (threads == 0)
        threads = 1;
    m_threads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

OrderedPool::~OrderedPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        // Clearing m_pending drops the jobs no worker has started. Jobs already running finish
        // before join returns, and m_order then frees every job when the members are destroyed.
        m_pending.clear();
    }
    m_wake.notify_all();
    for (auto& t : m_threads)
        t.join();
}

unsigned OrderedPool::threadsFor(int threadCount) {
    if (threadCount > 0)
        return static_cast<unsigned>(threadCount);
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

void OrderedPool::submit(std::unique_ptr<PoolJob> job, bool needsWork) {
    PoolJob* raw = job.get();
    bool wake;
    {
        std::lock_guard lock(m_mutex);
        raw->m_done = !needsWork;
        m_order.push_back(std::move(job));
        if (needsWork)
            m_pending.push_back(raw);
        // A notify goes out only when a worker is idle. A busy worker takes the job from m_pending
        // when it loops back.
        wake = needsWork && m_idle > 0;
    }
    if (wake)
        m_wake.notify_one();
}

std::unique_ptr<PoolJob> OrderedPool::takeOldest(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (m_order.empty())
        return nullptr;
    m_waiting = true;
    const bool done = m_finished.wait_for(lock, timeout, [this] { return m_order.front()->m_done; });
    m_waiting = false;
    if (!done)
        return nullptr;
    std::unique_ptr<PoolJob> job = std::move(m_order.front());
    m_order.pop_front();
    return job;
}

std::size_t OrderedPool::inFlight() const {
    std::lock_guard lock(m_mutex);
    return m_order.size();
}

void OrderedPool::work() {
    for (;;) {
        PoolJob* job = nullptr;
        {
            std::unique_lock lock(m_mutex);
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stop || !m_pending.empty(); });
            --m_idle;
            if (m_stop)
                return;
            job = m_pending.front();
            m_pending.pop_front();
        }
        job->run();
        bool oldest;
        {
            std::lock_guard lock(m_mutex);
            job->m_done = true;
            // Only the oldest job finishing lets the caller go on.
            oldest = m_waiting && !m_order.empty() && m_order.front().get() == job;
        }
        if (oldest)
            m_finished.notify_one();
    }
}

}  // namespace qb::engine

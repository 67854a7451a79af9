#pragma once
// OrderedPool: runs jobs on worker threads and hands them back to the
// calling thread in the order they were submitted, so that everything a user
// can see (events, renames into place, result codes) happens in archive order
// whatever the number of threads.
//
// The calling thread submits and takes; workers only run PoolJob::run().
// A job submitted as already done is never run and keeps its place in line.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qb::engine {

class PoolJob {
public:
    virtual ~PoolJob() = default;
    // Runs on a worker thread.
    virtual void run() = 0;

private:
    friend class OrderedPool;
    bool m_done = false;
};

class OrderedPool {
public:
    // threads: workers to start (at least 1).
    explicit OrderedPool(unsigned threads);
    // Waits for the running jobs, then stops the workers. Jobs never taken are dropped.
    ~OrderedPool();
    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    void submit(std::unique_ptr<PoolJob> job, bool needsWork = true);
    // The oldest job once it is done, or nullptr when it is not done within
    // timeout (or nothing is in flight).
    std::unique_ptr<PoolJob> takeOldest(std::chrono::milliseconds timeout);
    std::size_t inFlight() const;

    // Workers to use for threadCount (0: one per core).
    static unsigned threadsFor(int threadCount);

private:
    void work();
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::deque<std::unique_ptr<PoolJob>> m_order;
    std::deque<PoolJob*> m_pending;
    bool m_stop = false;
    bool m_waiting = false;   // the caller waits for the oldest job
    unsigned m_idle = 0;      // workers waiting for a job
    std::vector<std::thread> m_threads;
};

}  // namespace qb::engine

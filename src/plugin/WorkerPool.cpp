/*
 * Gives each task a worker of its own. run queues the task under the shared mutex and either wakes
 * an idle worker or starts a thread. Each worker loops in work, taking tasks from the front of the
 * queue and, when none is left, staying idle within kIdleWorkers and the budget. Shared outlives
 * the pool through the workers' references. joinAll ends every loop by setting joined and waking
 * the sleepers.
 */
#include "WorkerPool.h"

#include <chrono>
#include <stdexcept>
#include <utility>

WorkerPool::WorkerPool(ThreadBudget& budget) : m_shared(std::make_shared<Shared>(budget)) {}

WorkerPool::~WorkerPool() {
    joinAll();
}

void WorkerPool::useBudget(ThreadBudget& budget) {
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    // Checked under the mutex, since run adds workers under it.
    if (!m_workers.empty())
        throw std::logic_error("a pool's budget changes only while it has no worker");
    m_shared->budget = &budget;
}

void WorkerPool::run(std::function<void()> f) {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    if (m_shared->joined)
        throw std::runtime_error("the plug-in object is shut down");
    // Ended workers are joined here, under the lock joinEnded needs, so m_workers does not keep
    // growing from burst to burst.
    joinEnded();
    // The task counts as busy from the moment it is queued; the worker that runs it gives the
    // count back with endTask.
    if (!m_shared->budget->startTask())
        throw TooManyThreads("too many calls are running at once");
    m_shared->tasks.push_back(std::move(f));
    m_shared->waiting.store(m_shared->tasks.size(), std::memory_order_release);
    // Idle workers that were woken but have not taken a task yet still count as idle, so
    // each waiting task has a worker of its own.
    if (m_shared->idle >= m_shared->tasks.size()) {
        // With 2 idle and 1 task queued, one sleeper is woken and no thread starts; with 1 idle
        // and 2 tasks, the second task gets a new thread.
        m_shared->wake.notify_one();
        return;
    }
    auto done = std::make_shared<bool>(false);
    try {
        // The thread holds its own references to m_shared and done, so it can finish after the
        // pool is destroyed.
        std::thread thread(&WorkerPool::work, m_shared, done);
        m_workers.push_back(Worker{std::move(thread), std::move(done)});
    } catch (...) {
        // A failed thread start undoes both the queueing and the budget step, so the exception
        // leaves every count as it was.
        m_shared->tasks.pop_back();
        m_shared->waiting.store(m_shared->tasks.size(), std::memory_order_release);
        m_shared->budget->endTask();
        throw;
    }
}

namespace {

void cpuRelax() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

void WorkerPool::awaitBriefly(Shared& shared, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + kAwaitBriefly;
    while (shared.waiting.load(std::memory_order_acquire) == 0 &&
           std::chrono::steady_clock::now() < until)
        cpuRelax();
    lock.lock();
}

void WorkerPool::work(const std::shared_ptr<Shared>& shared, const std::shared_ptr<bool>& done) {
    std::unique_lock<std::mutex> lock(shared->mutex);
    for (;;) {
        if (shared->tasks.empty()) {
            // The worker ends when the pool is joined, when kIdleWorkers already wait, or when the
            // budget refuses another idle worker; done is then set under the lock.
            if (shared->joined || shared->idle >= kIdleWorkers || !shared->budget->startIdle())
                break;
            ++shared->idle;
            awaitBriefly(*shared, lock);
            // The predicate covers spurious wake-ups and a task queued between awaitBriefly and
            // the wait.
            shared->wake.wait(lock, [&] { return !shared->tasks.empty() || shared->joined; });
            --shared->idle;
            shared->budget->endIdle();
            continue;
        }
        std::function<void()> task = std::move(shared->tasks.front());
        shared->tasks.pop_front();
        shared->waiting.store(shared->tasks.size(), std::memory_order_release);
        lock.unlock();
        try {
            // Exceptions from a task are dropped, so the worker goes on to the next task.
            task();
        } catch (...) {
        }
        // Its captures go before the worker waits: they may hold the plug-in object's last
        // references, which must not outlive the call.
        task = nullptr;
        shared->budget->endTask();
        lock.lock();
    }
    *done = true;
}

void WorkerPool::joinAll() {
    std::list<Worker> workers;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->joined = true;
        workers.swap(m_workers);
        m_shared->wake.notify_all();
    }
    for (Worker& w : workers) {
        // A task that destroys the pool runs joinAll on its own worker; that thread is detached
        // and keeps Shared alive through its own reference.
        if (w.thread.get_id() == std::this_thread::get_id())
            w.thread.detach();
        else
            w.thread.join();
    }
}

std::size_t WorkerPool::size() const {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_workers.size();
}

std::size_t WorkerPool::idle() const {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->idle;
}

void WorkerPool::joinEnded() {
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        // done is read under the shared mutex that run holds; the calling thread is never joined
        // by itself.
        if (*it->done && it->thread.get_id() != std::this_thread::get_id()) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

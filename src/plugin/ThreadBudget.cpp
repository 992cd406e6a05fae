/*
 * Bounds busy and idle workers over a chain of budgets, each count read and changed only under its
 * own budget's mutex. start takes one here, then asks the whole; when the whole refuses, the step
 * taken here is given back, so each count matches what actually runs.
 */
#include "ThreadBudget.h"

ThreadBudget::ThreadBudget(std::size_t busy, std::size_t idle, ThreadBudget* whole)
    : m_whole(whole), m_busyLimit(busy), m_idleLimit(idle) {}

ThreadBudget& ThreadBudget::process() {
    // Built on first use with both limits kUnbounded, and kept until the process ends.
    static ThreadBudget budget;
    return budget;
}

void ThreadBudget::setLimits(std::size_t busy, std::size_t idle) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_busyLimit = busy;
    m_idleLimit = idle;
}

bool ThreadBudget::take(std::size_t& count, const std::size_t& limit) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // With count 3 and limit 3 the request is refused and nothing changes; under kUnbounded a
    // refusal would need size_t's maximum of workers.
    if (count >= limit)
        return false;
    ++count;
    return true;
}

void ThreadBudget::giveBack(std::size_t& count) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    --count;
}

bool ThreadBudget::start(Count count, Count limit) {
    // Member pointers name the same pair of fields in every budget of the chain, e.g. m_busy
    // against m_busyLimit.
    if (!take(this->*count, this->*limit))
        return false;
    if (m_whole && !m_whole->start(count, limit)) {
        giveBack(this->*count);
        return false;
    }
    return true;
}

void ThreadBudget::end(Count count) {
    // The whole is given back first, the reverse of the order in which start took its counts.
    if (m_whole)
        m_whole->end(count);
    giveBack(this->*count);
}

bool ThreadBudget::startTask() {
    return start(&ThreadBudget::m_busy, &ThreadBudget::m_busyLimit);
}

void ThreadBudget::endTask() {
    end(&ThreadBudget::m_busy);
}

bool ThreadBudget::startIdle() {
    return start(&ThreadBudget::m_idle, &ThreadBudget::m_idleLimit);
}

void ThreadBudget::endIdle() {
    end(&ThreadBudget::m_idle);
}

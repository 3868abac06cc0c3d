/*
 * Runs jobs one at a time on a worker thread, fed through a single waiting slot. Hand fills the
 * slot and wakes Work, which empties it and runs the job. m_mutex guards the slot and both flags.
 */
#include "LatestJobThread.h"

#include "ImageLibrary.h"

#include <utility>

LatestJobThread::~LatestJobThread()
{
    Stop();
}

void LatestJobThread::Hand(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bStop)
            return;
        m_waiting = std::move(job);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Work(); });
    }
    m_wake.notify_one();
}

void LatestJobThread::DropWaiting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waiting = nullptr;
}

bool LatestJobThread::IsIdle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_waiting && !m_bBusy;
}

void LatestJobThread::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
        m_waiting = nullptr;
    }
    m_wake.notify_all();
    // Not joinable when no job ever came or an earlier Stop has joined, so the destructor may
    // follow Stop.
    if (m_thread.joinable())
        m_thread.join();
}

void LatestJobThread::Work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bStop || m_waiting; });
        if (m_bStop)
            return;
        const std::function<void()> job = std::exchange(m_waiting, nullptr);
        m_bBusy = true;
        // Unlocked, so Hand, DropWaiting and IsIdle need not wait for the job to end.
        lock.unlock();
        job();
        lock.lock();
        m_bBusy = false;
        // The image library's buffers this thread keeps (a decoder's for a
        // picture of many megapixels) are given back while nothing else is
        // asked for.
        if (!m_waiting && !m_bStop) {
            lock.unlock();
            ImageLibrary::ReleaseThreadMemory();
            // A job handed during the release is not missed: wait tests the slot before it sleeps.
            lock.lock();
        }
    }
}

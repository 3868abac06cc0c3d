// LatestJobThread: a thread of a window's own for work of which only the
// newest request matters (the picture highlighted now, the options chosen
// now). At most one job runs at a time; a job handed meanwhile waits for it
// and replaces any job still waiting, so a burst of requests costs at most
// the job under way and the last one. The thread starts with the first job
// and runs until Stop or the destructor, which wait for the job under way.
// Jobs report back themselves (a queued call to the GUI thread).
#ifndef PELORIN_LATESTJOBTHREAD_H
#define PELORIN_LATESTJOBTHREAD_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class LatestJobThread
{
public:
    LatestJobThread() = default;
    // Stop.
    ~LatestJobThread();
    LatestJobThread(const LatestJobThread &) = delete;
    LatestJobThread &operator=(const LatestJobThread &) = delete;

    // Runs job on the thread once the job under way (if any) has ended, in
    // place of a job still waiting. Nothing runs after Stop.
    void Hand(std::function<void()> job);
    // The job still waiting, if any, will not run.
    void DropWaiting();
    // No job waits or runs.
    bool IsIdle() const;
    // Waits for the job under way; no job runs any more.
    void Stop();

private:
    void Work();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_waiting;  // handed, not started yet
    bool m_bBusy = false;             // a job runs
    bool m_bStop = false;
    std::thread m_thread;
};

#endif

// The memory budget of a run: the pictures under way never pass it, a
// picture above it runs alone, and every picture is still converted.
#include "CliHarness.h"

#include "BatchRunner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

TEST(MemoryBudget, PicturesUnderWayNeverPassTheBudget)
{
    const unsigned long long budget = 100;
    // 150 and 101 are above the whole budget: each must run alone.
    const std::vector<unsigned long long> costs = {30, 50, 10, 70, 20, 150, 40, 60, 0, 90, 35,
                                                   101, 25, 45, 5, 80, 15, 55, 65, 10, 100, 20};
    std::vector<BatchJob> jobs(costs.size());
    for (size_t i = 0; i < jobs.size(); ++i)
        jobs[i].source = "/nonexistent/job" + std::to_string(i) + ".jpg";
    MemoryLimit limit;
    limit.nBudget = budget;
    limit.cost = [&](size_t index) { return costs[index]; };

    // Every third job finds it needs three times its cost, and holds that
    // much of the budget before it takes it (as a picture whose header
    // lied): the budget holds all the same.
    for (const bool bSomeGrow : {false, true}) {
        for (const int nThreads : {2, 5, 16}) {
            SCOPED_TRACE(std::to_string(nThreads) + (bSomeGrow ? " threads, some jobs grow" : " threads"));
            std::mutex mutex;
            unsigned long long inFlight = 0;
            int running = 0;
            std::vector<std::string> faults;
            std::vector<int> done(jobs.size(), 0);
            RunBatchJobs(jobs, nThreads, [&](size_t index) {
                unsigned long long held = 0;
                if (!CurrentJobReservation(&held) || held != costs[index])
                    faults.push_back("job " + std::to_string(index) + " does not hold its cost");
                const unsigned long long real = bSomeGrow && index % 3 == 0 ? 3 * costs[index] : costs[index];
                if (real != held)
                    ReserveForCurrentJob(real);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    inFlight += real;
                    ++running;
                    if (inFlight > budget && running > 1)
                        faults.push_back("job " + std::to_string(index) + " started with " +
                                         std::to_string(inFlight) + " bytes in flight");
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                std::lock_guard<std::mutex> lock(mutex);
                inFlight -= real;
                --running;
                ++done[index];
            }, nullptr, &limit);
            EXPECT_EQ(faults, std::vector<std::string>());
            EXPECT_EQ(done, std::vector<int>(jobs.size(), 1));
        }
    }
    // Outside a run's job nothing is held, and nothing can be reserved.
    unsigned long long held = 0;
    EXPECT_FALSE(CurrentJobReservation(&held));
    EXPECT_FALSE(ReserveForCurrentJob(10));
}

TEST(MemoryBudget, PicturesThatFitRunTogether)
{
    // Four jobs of 10 in a budget of 100 on four threads: all four must be
    // admitted at once, which the first three prove by waiting for the
    // fourth (with a time-out, so that a fault fails rather than hangs).
    std::vector<BatchJob> jobs(4);
    MemoryLimit limit;
    limit.nBudget = 100;
    limit.cost = [](size_t) { return 10ULL; };
    std::mutex mutex;
    std::condition_variable arrived;
    int running = 0;
    bool bAllMet = true;
    RunBatchJobs(jobs, 4, [&](size_t) {
        std::unique_lock<std::mutex> lock(mutex);
        ++running;
        arrived.notify_all();
        if (!arrived.wait_for(lock, std::chrono::seconds(10), [&] { return running >= 4; }))
            bAllMet = false;
    }, nullptr, &limit);
    EXPECT_TRUE(bAllMet);
}

} // namespace

namespace {

// What a thread keeps from one job for the next is given back after a job
// above one worker's share of the budget, so that the idle threads' memory
// stays within it too; without a gate nothing is called.
TEST(MemoryBudget, AThreadGivesBackWhatItKeepsAfterALargeJob)
{
    const std::vector<unsigned long long> costs = {10, 26, 25, 90, 0, 30, 5};
    std::vector<BatchJob> jobs(costs.size());
    for (size_t i = 0; i < jobs.size(); ++i)
        jobs[i].source = "/nonexistent/job" + std::to_string(i) + ".jpg";
    std::mutex mutex;
    std::vector<size_t> released;
    thread_local size_t t_lastJob = 0;
    MemoryLimit limit;
    limit.nBudget = 100;  // a share of 25 on four workers
    limit.cost = [&](size_t index) { return costs[index]; };
    limit.releaseKept = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        released.push_back(t_lastJob);
    };
    auto convert = [&](size_t index) { t_lastJob = index; };
    RunBatchJobs(jobs, 4, convert, nullptr, &limit);
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<size_t>{1, 3, 5}));

    released.clear();
    RunBatchJobs(jobs, 1, convert, nullptr, &limit);
    limit.nBudget = 0;
    RunBatchJobs(jobs, 4, convert, nullptr, &limit);
    EXPECT_EQ(released, std::vector<size_t>());
}

} // namespace

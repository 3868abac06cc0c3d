// BatchRunner: converts the listed pictures on several threads at once,
// each picture by one thread from start to end, so that no more than one
// source picture per thread is held in memory, and no more pixel memory in
// all than a budget allows (MemoryLimit).
//
// Pictures that touch the same file (two sources with the same output name,
// or one picture's output that is another's source) are converted by one
// thread in list order, as a run on one thread would do them: the files
// written are then the same whatever the number of threads, and no thread
// reads a file that another is writing. pelorin-batch's own jobs never touch
// one file twice (their names come from OutputPlan.h); the grouping keeps
// any other list of jobs safe.
#ifndef PELORIN_BATCHRUNNER_H
#define PELORIN_BATCHRUNNER_H

#include <atomic>
#include <functional>
#include <string>
#include <vector>

struct BatchJob {
    std::string source;
    std::string outPath;  // empty when no output name could be formed
};

// Groups of job indices that must run in order on one thread, each group in
// list order, the groups ordered by their first job.
std::vector<std::vector<size_t>> GroupDependentJobs(const std::vector<BatchJob> &jobs);

// The pixel memory a run may hold at once. A job starts only when the bytes
// it needs (cost(index), asked on the worker thread just before) fit beside
// those of the jobs under way; one that needs more than the whole budget
// starts when nothing else runs, and runs alone. Jobs start in the order
// they are handed out: a large one that waits holds back the smaller ones
// behind it, so it is never passed over for good.
// A thread may also keep memory from one job for the next (a decoder's
// buffers, which would otherwise be mapped afresh for every picture): after
// a job that cost more than one worker's share of the budget (the budget
// divided by the workers), releaseKept runs on that worker, so that what
// the idle threads keep stays within the budget as well.
struct MemoryLimit {
    unsigned long long nBudget = 0;                           // bytes; 0: no limit
    std::function<unsigned long long(size_t)> cost;           // NULL: every job costs 0
    std::function<void()> releaseKept;                        // NULL: threads keep nothing
};

// Inside a job that RunBatchJobs or RunInIndexOrder runs within a budget
// (a memory gate: a budget and more than one worker): the bytes of the
// budget the job holds, in *pHeld, and true. false outside such a job.
bool CurrentJobReservation(unsigned long long *pHeld);

// Makes the current job hold nTotal bytes of the budget in place of what it
// holds, when a picture turned out larger than its cost said: its bytes are
// given back and nTotal asked for as a job that starts asks (it waits its
// turn, and runs alone when nTotal is above the budget). To be called only
// while the job holds none of the memory it reserved. false, nothing
// changed, outside such a job.
bool ReserveForCurrentJob(unsigned long long nTotal);

// Runs convert(index) for every job, on up to nThreads threads (1: on the
// calling thread), the groups with the largest source files first. convert
// must be safe to call from several threads at once for different jobs.
// pStop (may be NULL): once it reads true no further job is started; the
// jobs under way finish. pLimit (may be NULL: none) bounds the memory in
// flight as above.
void RunBatchJobs(const std::vector<BatchJob> &jobs, int nThreads,
                  const std::function<void(size_t)> &convert, const std::atomic<bool> *pStop = nullptr,
                  const MemoryLimit *pLimit = nullptr);

// Runs work(index) for every index below nJobs on up to nThreads threads
// (1: on the calling thread), the jobs started in index order. For jobs
// that touch no file another job writes (measuring a list of pictures):
// there is no grouping. pStop and pLimit as above.
void RunInIndexOrder(size_t nJobs, int nThreads, const std::function<void(size_t)> &work,
                     const std::atomic<bool> *pStop = nullptr, const MemoryLimit *pLimit = nullptr);

// The number of processors this process may run on.
int AvailableCores();

#endif

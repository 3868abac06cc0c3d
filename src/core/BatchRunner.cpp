#include "BatchRunner.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cstdlib>
#include <numeric>
#include <sched.h>
#include <system_error>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>

namespace {

// One spelling for every name of a file: the directory through realpath
// (links and "./" resolved), then the file's own name. A file that exists
// and is itself a link is followed too, since writing it writes its target.
std::string FileKey(const std::string &path)
{
    if (path.empty())
        return std::string();
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved))
        return resolved;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!realpath(dir.c_str(), resolved))
        return path;
    std::string key = resolved;
    if (key.back() != '/')
        key += '/';
    return key + name;
}

size_t FindRoot(std::vector<size_t> &parent, size_t i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// The order in which the groups are handed to the threads. On several
// threads the largest first: a big picture started last would keep one
// thread busy long after the others are done (the files' size measures
// the work; equal sizes keep list order). One thread keeps list order.
std::vector<size_t> ScheduleOrder(const std::vector<BatchJob> &jobs,
                                  const std::vector<std::vector<size_t>> &groups, bool bLargestFirst)
{
    std::vector<size_t> order(groups.size());
    std::iota(order.begin(), order.end(), size_t(0));
    if (!bLargestFirst)
        return order;
    std::vector<unsigned long long> bytes(groups.size(), 0);
    for (size_t g = 0; g < groups.size(); ++g) {
        for (const size_t index : groups[g]) {
            struct stat info;
            if (stat(jobs[index].source.c_str(), &info) == 0)
                bytes[g] += static_cast<unsigned long long>(info.st_size);
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return bytes[a] > bytes[b]; });
    return order;
}

// The bytes of the jobs under way, and the queue of those waiting to start.
// Tickets keep the waiting jobs in the order they asked.
class MemoryGate {
public:
    explicit MemoryGate(unsigned long long nBudget) : m_nBudget(nBudget) {}

    void Enter(unsigned long long nBytes)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const unsigned long long ticket = m_nNextTicket++;
        m_changed.wait(lock, [&] { return ticket == m_nServing && Fits(nBytes); });
        m_nInFlight += nBytes;
        ++m_nRunning;
        ++m_nServing;
        m_changed.notify_all();
    }

    void Leave(unsigned long long nBytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nInFlight -= nBytes;
        --m_nRunning;
        m_changed.notify_all();
    }

private:
    // Nothing under way: anything may start, even a job above the budget.
    bool Fits(unsigned long long nBytes) const
    {
        return m_nRunning == 0 || (nBytes <= m_nBudget && m_nInFlight <= m_nBudget - nBytes);
    }

    const unsigned long long m_nBudget;
    unsigned long long m_nInFlight = 0;
    size_t m_nRunning = 0;
    unsigned long long m_nNextTicket = 0;
    unsigned long long m_nServing = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// The job a worker thread runs inside the gate, while it runs.
struct GatedJob {
    MemoryGate *pGate = nullptr;
    unsigned long long nBytes = 0;  // what it holds of the budget
};
thread_local GatedJob *t_pJob = nullptr;

// Converts one job inside the gate (when there is one): its bytes are taken
// before it starts and given back however it ends.
// nShare: one worker's share of the budget.
void ConvertWithin(MemoryGate *pGate, const MemoryLimit *pLimit, unsigned long long nShare, size_t index,
                   const std::function<void(size_t)> &convert, const std::atomic<bool> *pStop)
{
    if (!pGate) {
        convert(index);
        return;
    }
    GatedJob job{pGate, pLimit->cost ? pLimit->cost(index) : 0};
    pGate->Enter(job.nBytes);
    struct Release {
        GatedJob &job;
        ~Release()
        {
            t_pJob = nullptr;
            job.pGate->Leave(job.nBytes);
        }
    } release{job};
    // A stop that came while this job waited: it does not start.
    if (pStop && pStop->load())
        return;
    t_pJob = &job;
    convert(index);
    t_pJob = nullptr;
    if (job.nBytes > nShare && pLimit->releaseKept)
        pLimit->releaseKept();
}

// The gate of a limit on nWorkers workers; none without a budget or with one
// worker, which holds one picture at a time anyway.
std::unique_ptr<MemoryGate> GateOf(const MemoryLimit *pLimit, size_t nWorkers, unsigned long long *pShare)
{
    if (!pLimit || pLimit->nBudget == 0 || nWorkers <= 1)
        return nullptr;
    *pShare = pLimit->nBudget / nWorkers;
    return std::make_unique<MemoryGate>(pLimit->nBudget);
}

// Runs work on nWorkers threads, the calling thread one of them, and returns
// when all have ended. Should the system refuse a thread, the work goes on
// with those it has.
void RunOnThreads(size_t nWorkers, const std::function<void()> &work)
{
    std::vector<std::thread> threads;
    if (nWorkers > 1)
        threads.reserve(nWorkers - 1);
    for (size_t i = 1; i < nWorkers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            break;
        }
    }
    work();
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace

bool CurrentJobReservation(unsigned long long *pHeld)
{
    if (!t_pJob)
        return false;
    *pHeld = t_pJob->nBytes;
    return true;
}

bool ReserveForCurrentJob(unsigned long long nTotal)
{
    GatedJob *pJob = t_pJob;
    if (!pJob)
        return false;
    // Given back first: a job that waited while holding a part would block
    // others that wait for the same bytes.
    pJob->pGate->Leave(pJob->nBytes);
    pJob->nBytes = 0;
    pJob->pGate->Enter(nTotal);
    pJob->nBytes = nTotal;
    return true;
}

std::vector<std::vector<size_t>> GroupDependentJobs(const std::vector<BatchJob> &jobs)
{
    std::vector<size_t> parent(jobs.size());
    std::iota(parent.begin(), parent.end(), size_t(0));
    std::unordered_map<std::string, size_t> owner;  // file key -> first job touching it
    for (size_t i = 0; i < jobs.size(); ++i) {
        for (const std::string *path : {&jobs[i].source, &jobs[i].outPath}) {
            const std::string key = FileKey(*path);
            if (key.empty())
                continue;
            auto found = owner.emplace(key, i);
            if (!found.second) {
                // Join the later root under the earlier one, so that a root
                // is always its group's first job.
                const size_t a = FindRoot(parent, found.first->second);
                const size_t b = FindRoot(parent, i);
                if (a != b)
                    parent[std::max(a, b)] = std::min(a, b);
            }
        }
    }
    std::vector<std::vector<size_t>> groups;
    std::vector<size_t> groupOfRoot(jobs.size(), SIZE_MAX);
    for (size_t i = 0; i < jobs.size(); ++i) {
        const size_t root = FindRoot(parent, i);
        if (groupOfRoot[root] == SIZE_MAX) {
            groupOfRoot[root] = groups.size();
            groups.emplace_back();
        }
        groups[groupOfRoot[root]].push_back(i);
    }
    return groups;
}

void RunBatchJobs(const std::vector<BatchJob> &jobs, int nThreads,
                  const std::function<void(size_t)> &convert, const std::atomic<bool> *pStop,
                  const MemoryLimit *pLimit)
{
    const std::vector<std::vector<size_t>> groups = GroupDependentJobs(jobs);
    const size_t nWorkers = std::min(groups.size(), static_cast<size_t>(std::max(nThreads, 1)));
    const std::vector<size_t> order = ScheduleOrder(jobs, groups, nWorkers > 1);
    unsigned long long nShare = 0;
    const std::unique_ptr<MemoryGate> gate = GateOf(pLimit, nWorkers, &nShare);
    std::atomic<size_t> nextGroup{0};
    auto work = [&]() {
        for (size_t g = nextGroup++; g < groups.size(); g = nextGroup++) {
            for (const size_t index : groups[order[g]]) {
                if (pStop && pStop->load())
                    return;
                ConvertWithin(gate.get(), pLimit, nShare, index, convert, pStop);
            }
        }
    };
    RunOnThreads(nWorkers, work);
}

void RunInIndexOrder(size_t nJobs, int nThreads, const std::function<void(size_t)> &work,
                     const std::atomic<bool> *pStop, const MemoryLimit *pLimit)
{
    const size_t nWorkers = std::min(nJobs, static_cast<size_t>(std::max(nThreads, 1)));
    unsigned long long nShare = 0;
    const std::unique_ptr<MemoryGate> gate = GateOf(pLimit, nWorkers, &nShare);
    std::atomic<size_t> next{0};
    RunOnThreads(nWorkers, [&]() {
        for (size_t i = next++; i < nJobs; i = next++) {
            if (pStop && pStop->load())
                return;
            ConvertWithin(gate.get(), pLimit, nShare, i, work, pStop);
        }
    });
}

int AvailableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(count) : 1;
}

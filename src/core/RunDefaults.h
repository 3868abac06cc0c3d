// RunDefaults: what a batch run takes of the machine when it is not told:
// how many pictures at once and how much pixel memory, within the share of
// the machine this process may really use. On a shared machine that share
// is set by the control group the process runs in (a Slurm job, a pod, a
// systemd slice), not by the machine's size: a job given 2 of 64 cores and
// 4 GiB of 256 must not start 64 threads and plan for 64 GiB.
//
// The control group is the process's own, as /proc/self/cgroup names it,
// looked up in the hierarchies /proc/self/mountinfo shows (cgroup v2, and
// the "cpu" and "memory" hierarchies of v1). Every group from the process's
// own up to the top of its hierarchy may set a limit, and the lowest one
// binds, so each is read: memory.max and cpu.max for v2,
// memory.limit_in_bytes and cpu.cfs_quota_us / cpu.cfs_period_us for v1.
#ifndef PELORIN_RUNDEFAULTS_H
#define PELORIN_RUNDEFAULTS_H

#include <string>

// Where the control group is read from. Tests point these at a fake tree:
// the mount points a fake mountinfo names stand for /sys/fs/cgroup.
struct CgroupFiles {
    std::string selfCgroup = "/proc/self/cgroup";
    std::string selfMountInfo = "/proc/self/mountinfo";
};

// The lowest limit of one kind over the process's group and those above it.
struct CgroupLimit {
    bool bFound = false;           // false: no group sets one (or none can be read)
    unsigned long long nValue = 0; // bytes (memory) or processors, rounded up (CPU)
    std::string file;              // the file that set it
    std::string text;              // its first line as read, e.g. "150000 100000"
};

// The memory limit: memory.max (v2) or memory.limit_in_bytes (v1); "max"
// sets none.
CgroupLimit CgroupMemoryLimit(const CgroupFiles &files = CgroupFiles());

// The CPU quota in processors, the quota divided by its period and rounded
// up (150000 per 100000 is 2): cpu.max (v2) or cpu.cfs_quota_us over
// cpu.cfs_period_us (v1); "max" or -1 sets none.
CgroupLimit CgroupCpuLimit(const CgroupFiles &files = CgroupFiles());

// A default and, for --verbose, where it came from in plain words.
struct RunDefault {
    unsigned long long nValue = 0;
    std::string origin;
};

// Pictures converted at once: the processors this process may run on
// (AvailableCores in BatchRunner.h), fewer when the CPU quota allows fewer.
RunDefault DefaultJobs(const CgroupFiles &files = CgroupFiles());

// The pixel memory budget: a quarter of what the process may use, which is
// the physical memory or the memory limit when that is lower; 1 GiB when
// neither can be read.
RunDefault DefaultMemory(const CgroupFiles &files = CgroupFiles());

// DefaultJobs' number, at least 1.
int DefaultJobCount();

// DefaultMemory's number.
unsigned long long DefaultMemoryBudget();

#endif

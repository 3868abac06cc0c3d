// The defaults of a run against fake control group trees: the process's
// own group found through a fake /proc/self/cgroup and mountinfo, and the
// lowest limit on the way up to the top.
#include <gtest/gtest.h>

#include "BatchRunner.h"
#include "RunDefaults.h"
#include "TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// A fake machine: its /proc/self files and a cgroup file system under one
// temporary folder.
class FakeCgroups {
public:
    FakeCgroups()
    {
        files.selfCgroup = dir.File("cgroup");
        files.selfMountInfo = dir.File("mountinfo");
    }

    // The file at rel below the folder, its folders made first.
    void Write(const std::string &rel, const std::string &text) const
    {
        for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1))
            mkdir((dir.Path() + "/" + rel.substr(0, slash)).c_str(), 0755);
        support::WriteFile(dir.File(rel), text);
    }
    // A mountinfo line for a mount of type at mountPoint (below the folder)
    // showing the hierarchy from root.
    std::string Mount(const std::string &root, const std::string &mountPoint, const std::string &type,
                      const std::string &superOptions) const
    {
        return "30 25 0:26 " + root + " " + dir.Path() + "/" + mountPoint +
               " rw,nosuid,nodev,noexec,relatime shared:4 - " + type + " " + type + " " + superOptions + "\n";
    }
    std::string Path(const std::string &rel) const { return dir.File(rel); }

    support::TempDir dir;
    CgroupFiles files;
};

TEST(CgroupDefaults, TheLowestLimitOnTheWayUpBinds)
{
    FakeCgroups fake;
    fake.Write("cgroup", "0::/slice/job/step\n");
    fake.Write("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n" +
                                fake.Mount("/", "sys/fs/cgroup", "cgroup2", "rw,nsdelegate"));
    // The top holds no limit files, as a real root group; each group below
    // may set one.
    fake.Write("sys/fs/cgroup/slice/memory.max", "4294967296\n");
    fake.Write("sys/fs/cgroup/slice/cpu.max", "400000 100000\n");
    fake.Write("sys/fs/cgroup/slice/job/memory.max", "2147483648\n");
    fake.Write("sys/fs/cgroup/slice/job/cpu.max", "150000 100000\n");
    fake.Write("sys/fs/cgroup/slice/job/step/memory.max", "max\n");
    fake.Write("sys/fs/cgroup/slice/job/step/cpu.max", "max 100000\n");

    const CgroupLimit memory = CgroupMemoryLimit(fake.files);
    ASSERT_TRUE(memory.bFound);
    EXPECT_EQ(memory.nValue, 2ULL << 30);
    EXPECT_EQ(memory.file, fake.Path("sys/fs/cgroup/slice/job/memory.max"));

    // 1.5 processors of quota: two threads.
    const CgroupLimit cpu = CgroupCpuLimit(fake.files);
    ASSERT_TRUE(cpu.bFound);
    EXPECT_EQ(cpu.nValue, 2u);
    EXPECT_EQ(cpu.file, fake.Path("sys/fs/cgroup/slice/job/cpu.max"));
    EXPECT_EQ(cpu.text, "150000 100000");

    // A lower limit further down wins over those above it.
    fake.Write("sys/fs/cgroup/slice/job/step/memory.max", "1073741824\n");
    EXPECT_EQ(CgroupMemoryLimit(fake.files).nValue, 1ULL << 30);
}

TEST(CgroupDefaults, AContainerSeesItsOwnGroupAtTheTopOfItsMount)
{
    FakeCgroups fake;
    // The mount shows the hierarchy from the pod's group down, at a mount
    // point whose name holds a blank (written as \040).
    fake.Write("mountinfo", fake.Mount("/kubepods/pod1", "sys/fs/cgroup\\040x", "cgroup2", "rw"));
    fake.Write("sys/fs/cgroup x/memory.max", "536870912\n");
    fake.Write("sys/fs/cgroup x/ctr/memory.max", "max\n");
    for (const char *own : {"0::/kubepods/pod1/ctr\n", "0::/kubepods/pod1\n"}) {
        SCOPED_TRACE(own);
        fake.Write("cgroup", own);
        const CgroupLimit memory = CgroupMemoryLimit(fake.files);
        ASSERT_TRUE(memory.bFound);
        EXPECT_EQ(memory.nValue, 512ULL << 20);
        EXPECT_EQ(memory.file, fake.Path("sys/fs/cgroup x/memory.max"));
    }
    // A group namespace names a group outside the mount as "/../..": the
    // top of the mount is the process's own.
    fake.Write("cgroup", "0::/../other\n");
    EXPECT_EQ(CgroupMemoryLimit(fake.files).nValue, 512ULL << 20);
}

TEST(CgroupDefaults, VersionOneHierarchiesOfAHybridMachine)
{
    FakeCgroups fake;
    fake.Write("cgroup", "9:name=systemd:/\n4:memory:/job/7\n2:cpu,cpuacct:/job/7\n0::/\n");
    fake.Write("mountinfo", fake.Mount("/", "cg/memory", "cgroup", "rw,memory") +
                                fake.Mount("/", "cg/cpu,cpuacct", "cgroup", "rw,cpu,cpuacct") +
                                fake.Mount("/", "cg/unified", "cgroup2", "rw"));
    // "No limit" in v1 is a number near 2^63, which the job's own undercuts.
    fake.Write("cg/memory/memory.limit_in_bytes", "9223372036854771712\n");
    fake.Write("cg/memory/job/7/memory.limit_in_bytes", "805306368\n");
    fake.Write("cg/cpu,cpuacct/cpu.cfs_quota_us", "-1\n");
    fake.Write("cg/cpu,cpuacct/cpu.cfs_period_us", "100000\n");
    fake.Write("cg/cpu,cpuacct/job/7/cpu.cfs_quota_us", "300000\n");
    fake.Write("cg/cpu,cpuacct/job/7/cpu.cfs_period_us", "100000\n");

    const CgroupLimit memory = CgroupMemoryLimit(fake.files);
    ASSERT_TRUE(memory.bFound);
    EXPECT_EQ(memory.nValue, 768ULL << 20);
    const CgroupLimit cpu = CgroupCpuLimit(fake.files);
    ASSERT_TRUE(cpu.bFound);
    EXPECT_EQ(cpu.nValue, 3u);
    EXPECT_EQ(cpu.file, fake.Path("cg/cpu,cpuacct/job/7/cpu.cfs_quota_us"));
}

TEST(CgroupDefaults, TheDefaultsFollowTheGroupAndOtherwiseTheMachine)
{
    FakeCgroups fake;
    // No /proc files at all, then a group that sets nothing: the machine's
    // processors and a quarter of its memory.
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    const unsigned long long quarter = static_cast<unsigned long long>(pages) * pageSize / 4;
    for (bool bGroup : {false, true}) {
        if (bGroup) {
            fake.Write("cgroup", "0::/free\n");
            fake.Write("mountinfo", fake.Mount("/", "cg", "cgroup2", "rw"));
            fake.Write("cg/free/memory.max", "max\n");
            fake.Write("cg/free/cpu.max", "max 100000\n");
        }
        EXPECT_FALSE(CgroupMemoryLimit(fake.files).bFound);
        EXPECT_FALSE(CgroupCpuLimit(fake.files).bFound);
        EXPECT_EQ(DefaultJobs(fake.files).nValue, static_cast<unsigned long long>(AvailableCores()));
        EXPECT_EQ(DefaultMemory(fake.files).nValue, quarter);
    }

    // Half a processor of quota still runs one picture; 64 MiB of memory
    // gives a budget of 16 MiB; both say where they came from.
    fake.Write("cg/free/cpu.max", "50000 100000\n");
    fake.Write("cg/free/memory.max", "67108864\n");
    const RunDefault jobs = DefaultJobs(fake.files);
    EXPECT_EQ(jobs.nValue, 1u);
    EXPECT_NE(jobs.origin.find(fake.Path("cg/free/cpu.max")), std::string::npos) << jobs.origin;
    const RunDefault memory = DefaultMemory(fake.files);
    EXPECT_EQ(memory.nValue, 16ULL << 20);
    EXPECT_NE(memory.origin.find("64M"), std::string::npos) << memory.origin;
    EXPECT_NE(memory.origin.find(fake.Path("cg/free/memory.max")), std::string::npos) << memory.origin;

    // A quota above the processors this process may use changes nothing.
    fake.Write("cg/free/cpu.max", std::to_string(100000ULL * (AvailableCores() + 8)) + " 100000\n");
    EXPECT_EQ(DefaultJobs(fake.files).nValue, static_cast<unsigned long long>(AvailableCores()));
}

} // namespace

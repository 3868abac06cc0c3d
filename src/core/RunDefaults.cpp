#include "RunDefaults.h"

#include "BatchRunner.h"
#include "FileSizeText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

// One hierarchy the process belongs to, as a folder of this file system:
// the process's own group and the top of the hierarchy's mount.
struct GroupFolder {
    std::string top;  // the mount point
    std::string own;  // the process's group below it (top itself when at the top)
};

std::vector<std::string> SplitOn(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

// mountinfo writes a blank, a tab, a newline and a backslash of a path as
// an octal escape ("\040").
std::string Unescaped(const std::string &field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool HasItem(const std::string &commaList, const std::string &item)
{
    for (const std::string &part : SplitOn(commaList, ','))
        if (part == item)
            return true;
    return false;
}

// The process's group in the hierarchy of controller ("" for v2, whose line
// is "0::PATH"), from /proc/self/cgroup's "ID:CONTROLLERS:PATH" lines.
std::optional<std::string> OwnGroupPath(const CgroupFiles &files, const std::string &controller)
{
    std::ifstream in(files.selfCgroup);
    std::string line;
    while (std::getline(in, line)) {
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (controller.empty() ? (id == "0" && controllers.empty()) : HasItem(controllers, controller))
            return path;
    }
    return std::nullopt;
}

// The folder of the process's group in the hierarchy of controller ("" for
// v2), from the first mount of it that mountinfo lists:
// "ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPEROPTIONS".
// A mount shows the hierarchy from ROOT down (a container's view of its own
// group): the process's path is taken below ROOT, or as the mount's top when
// it lies outside ROOT (a group namespace shows no more than that).
std::optional<GroupFolder> GroupFolderOf(const CgroupFiles &files, const std::string &controller)
{
    const std::optional<std::string> ownPath = OwnGroupPath(files, controller);
    if (!ownPath)
        return std::nullopt;
    std::ifstream in(files.selfMountInfo);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream words(line);
        for (std::string word; words >> word;)
            fields.push_back(word);
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4)
            continue;
        const std::string &type = dash[1];
        const std::string &superOptions = dash[3];
        const bool bWanted = controller.empty() ? type == "cgroup2"
                                                : type == "cgroup" && HasItem(superOptions, controller);
        if (!bWanted)
            continue;
        std::string root = Unescaped(fields[3]);
        GroupFolder folder;
        folder.top = Unescaped(fields[4]);
        while (folder.top.size() > 1 && folder.top.back() == '/')
            folder.top.pop_back();
        if (root.size() > 1 && root.back() == '/')
            root.pop_back();
        std::string below;
        if (root == "/")
            below = *ownPath;
        else if (ownPath->compare(0, root.size(), root) == 0 &&
                 (ownPath->size() == root.size() || (*ownPath)[root.size()] == '/'))
            below = ownPath->substr(root.size());
        // A path that climbs ("/../x") names nothing under this mount.
        if (below.find("/..") != std::string::npos)
            below.clear();
        while (!below.empty() && below.back() == '/')
            below.pop_back();
        folder.own = folder.top + below;
        return folder;
    }
    return std::nullopt;
}

// The first line of a file, without its newline; nothing when it cannot be read.
std::optional<std::string> FirstLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    return line;
}

// Reads one limit in every group from the process's own up to the top;
// limitIn(folder, &value, &file, &text) tells the limit a group sets. The
// lowest wins.
CgroupLimit LowestOnTheWay(const GroupFolder &folder,
                           const std::function<bool(const std::string &, unsigned long long &, std::string &,
                                                    std::string &)> &limitIn)
{
    CgroupLimit lowest;
    std::string dir = folder.own;
    for (;;) {
        unsigned long long value = 0;
        std::string file, text;
        if (limitIn(dir, value, file, text) && (!lowest.bFound || value < lowest.nValue)) {
            lowest.bFound = true;
            lowest.nValue = value;
            lowest.file = file;
            lowest.text = text;
        }
        if (dir.size() <= folder.top.size())
            break;
        const size_t slash = dir.rfind('/');
        if (slash == std::string::npos || slash < folder.top.size())
            dir = folder.top;
        else
            dir.erase(slash);
    }
    return lowest;
}

// Whole decimal digits, nothing else.
bool ReadDigits(const std::string &text, unsigned long long &value)
{
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

// Processors of a quota: quota / period rounded up.
bool QuotaProcessors(const std::string &quotaText, const std::string &periodText, unsigned long long &cpus)
{
    unsigned long long quota = 0, period = 0;
    if (!ReadDigits(quotaText, quota) || !ReadDigits(periodText, period) || quota == 0 || period == 0)
        return false;
    cpus = quota / period + (quota % period != 0);
    return true;
}

bool MemoryLimitIn(const std::string &dir, bool bVersion2, unsigned long long &value, std::string &file,
                   std::string &text)
{
    file = dir + (bVersion2 ? "/memory.max" : "/memory.limit_in_bytes");
    const std::optional<std::string> line = FirstLine(file);
    if (!line)
        return false;
    text = *line;
    // v2 writes "max" for none; v1 a number near 2^63 (which the machine's
    // memory then undercuts).
    return ReadDigits(text, value) && value > 0;
}

bool CpuLimitIn(const std::string &dir, bool bVersion2, unsigned long long &value, std::string &file,
                std::string &text)
{
    if (bVersion2) {
        file = dir + "/cpu.max";
        const std::optional<std::string> line = FirstLine(file);
        if (!line)
            return false;
        text = *line;
        const std::vector<std::string> parts = SplitOn(text, ' ');
        return parts.size() == 2 && QuotaProcessors(parts[0], parts[1], value);
    }
    file = dir + "/cpu.cfs_quota_us";
    const std::optional<std::string> quota = FirstLine(file);
    const std::optional<std::string> period = FirstLine(dir + "/cpu.cfs_period_us");
    if (!quota || !period)
        return false;
    text = *quota + " " + *period;
    return QuotaProcessors(*quota, *period, value);
}

// The limit from v2 when the process is in a v2 group that sets one, else
// from the v1 hierarchy of controller: a hybrid machine may keep the
// controller in either, and the one that holds it is the one that limits.
CgroupLimit LimitOf(const CgroupFiles &files, const std::string &controller,
                    bool (*limitIn)(const std::string &, bool, unsigned long long &, std::string &, std::string &))
{
    CgroupLimit limit;
    for (const bool bVersion2 : {true, false}) {
        const std::optional<GroupFolder> folder = GroupFolderOf(files, bVersion2 ? std::string() : controller);
        if (!folder)
            continue;
        const CgroupLimit found = LowestOnTheWay(
            *folder, [&](const std::string &dir, unsigned long long &value, std::string &file, std::string &text) {
                return limitIn(dir, bVersion2, value, file, text);
            });
        if (found.bFound && (!limit.bFound || found.nValue < limit.nValue))
            limit = found;
    }
    return limit;
}

unsigned long long PhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
}

} // namespace

CgroupLimit CgroupMemoryLimit(const CgroupFiles &files)
{
    return LimitOf(files, "memory", MemoryLimitIn);
}

CgroupLimit CgroupCpuLimit(const CgroupFiles &files)
{
    return LimitOf(files, "cpu", CpuLimitIn);
}

RunDefault DefaultJobs(const CgroupFiles &files)
{
    const int nCores = AvailableCores();
    const std::string cores = std::to_string(nCores) + (nCores == 1 ? " processor" : " processors");
    RunDefault jobs;
    jobs.nValue = static_cast<unsigned long long>(nCores);
    jobs.origin = "default: the " + cores + " this process may run on";
    const CgroupLimit quota = CgroupCpuLimit(files);
    if (quota.bFound && quota.nValue < jobs.nValue) {
        jobs.nValue = quota.nValue;
        jobs.origin = "default: the CPU quota \"" + quota.text + "\" of " + quota.file + ", rounded up (" +
                      cores + ")";
    }
    return jobs;
}

RunDefault DefaultMemory(const CgroupFiles &files)
{
    RunDefault memory;
    const unsigned long long physical = PhysicalMemory();
    const CgroupLimit limit = CgroupMemoryLimit(files);
    if (limit.bFound && (physical == 0 || limit.nValue < physical)) {
        memory.nValue = limit.nValue / 4;
        memory.origin = "default: a quarter of the limit " + MemorySizeText(limit.nValue) + " of " + limit.file;
    } else if (physical > 0) {
        memory.nValue = physical / 4;
        memory.origin = "default: a quarter of the memory, " + MemorySizeText(physical);
    } else {
        memory.nValue = 1ULL << 30;
        memory.origin = "default: the memory cannot be read";
    }
    return memory;
}

int DefaultJobCount()
{
    const unsigned long long nJobs = DefaultJobs().nValue;
    return static_cast<int>(std::max(1ULL, std::min(nJobs, 1ULL << 16)));
}

unsigned long long DefaultMemoryBudget()
{
    return DefaultMemory().nValue;
}

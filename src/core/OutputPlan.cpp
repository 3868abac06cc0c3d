#include "OutputPlan.h"

#include "ConvertPicture.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace {

// The absolute form of path with "." and ".." spelt out, by text alone.
std::string LexicallyAbsolute(const std::string &path)
{
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            full = std::string(cwd) + "/" + path;
    }
    std::vector<std::string> parts;
    // Empty parts and "." are dropped and ".." removes the part before it, so "/a/./b/../c"
    // becomes "/a/c". A ".." with nothing left to remove stays at the top.
    size_t start = 0;
    while (start <= full.size()) {
        size_t end = full.find('/', start);
        if (end == std::string::npos)
            end = full.size();
        const std::string part = full.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string &part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

// The absolute spelling of a name with its folder resolved as far as the
// folder exists (links, "./" and "../" spelt out), the rest by text: the
// same for every spelling of one place, whether or not anything is there.
std::string ResolvedName(const std::string &path)
{
    const std::string full = LexicallyAbsolute(path);
    const size_t slash = full.rfind('/');
    std::string dir = full.substr(0, slash == 0 ? 1 : slash);
    std::string rest = full.substr(slash + 1);
    // Up from the folder to the deepest part that exists.
    for (;;) {
        char resolved[PATH_MAX];
        if (realpath(dir.c_str(), resolved)) {
            std::string key = resolved;
            if (key.back() != '/')
                key += '/';
            return LexicallyAbsolute(key + rest);
        }
        if (dir == "/")
            return full;
        const size_t up = dir.rfind('/');
        rest = dir.substr(up + 1) + "/" + rest;
        dir = up == 0 ? "/" : dir.substr(0, up);
    }
}

// A file that exists, by device and inode, so that a link or a second name
// of it is known as that file; "" when there is none.
std::string InodeKey(const std::string &path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return std::string();
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// The run's sources, known by every name they have, so that no output is
// ever written over one.
class SourceSet
{
public:
    explicit SourceSet(const std::vector<std::string> &sources)
    {
        // The first source of each name and of each file is kept.
        for (size_t i = 0; i < sources.size(); ++i) {
            m_names.emplace(ResolvedName(sources[i]), i);
            const std::string inode = InodeKey(sources[i]);
            if (!inode.empty())
                m_inodes.emplace(inode, i);
        }
    }

    // Whether path, whose ResolvedName is resolved, names a source. A link
    // at the name counts as its target, since it is taken for one.
    bool Holds(const std::string &path, const std::string &resolved) const
    {
        return m_names.count(resolved) > 0 || InodeIndex(path) != kNone;
    }

    // The first source path names, by either rule; kNone for none.
    size_t IndexOf(const std::string &path, const std::string &resolved) const
    {
        const auto name = m_names.find(resolved);
        return std::min(name == m_names.end() ? kNone : name->second, InodeIndex(path));
    }

    static constexpr size_t kNone = static_cast<size_t>(-1);

private:
    size_t InodeIndex(const std::string &path) const
    {
        if (m_inodes.empty())
            return kNone;
        const auto inode = m_inodes.find(InodeKey(path));
        return inode == m_inodes.end() ? kNone : inode->second;
    }

    std::unordered_map<std::string, size_t> m_names;
    std::unordered_map<std::string, size_t> m_inodes;
};

} // namespace

std::string NumberedPath(const std::string &path, unsigned n)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot in a folder name or at the start of the file name begins no extension: "/a.b/pic"
    // gives "/a.b/pic-2" and "/a/.pic" gives "/a/.pic-2".
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= nameStart)
        dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

bool IsBatchOutputName(const std::string &name, const std::string &appendText)
{
    if (appendText.empty())
        return false;
    // The extension of a format a run writes, as it writes it.
    size_t nExtension = 0;
    for (int i = 0; i < kOutputFormatCount && nExtension == 0; ++i) {
        const std::string extension = OutputFormatExtension(static_cast<OutputFormat>(i));
        if (name.size() >= extension.size() &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
            nExtension = extension.size();
    }
    if (nExtension == 0)
        return false;
    std::string stem = name.substr(0, name.size() - nExtension);
    // A numbered name: "-<n>" with n >= 2, as NumberedPath writes it.
    const size_t dash = stem.rfind('-');
    if (dash != std::string::npos && dash + 1 < stem.size() && stem[dash + 1] != '0') {
        const std::string digits = stem.substr(dash + 1);
        if (digits.find_first_not_of("0123456789") == std::string::npos &&
            (digits.size() > 1 || digits[0] >= '2')) {
            const std::string before = stem.substr(0, dash);
            if (before.size() > appendText.size() &&
                before.compare(before.size() - appendText.size(), appendText.size(), appendText) == 0)
                return true;
        }
    }
    return stem.size() > appendText.size() &&
           stem.compare(stem.size() - appendText.size(), appendText.size(), appendText) == 0;
}

std::vector<PlannedOutput> PlanOutputs(const std::vector<std::string> &sources,
                                       const std::vector<std::string> &usualPaths)
{
    const SourceSet sourceSet(sources);
    std::unordered_set<std::string> given;  // outputs of earlier pictures, resolved

    std::vector<PlannedOutput> plan(usualPaths.size());
    for (size_t i = 0; i < usualPaths.size(); ++i) {
        PlannedOutput &out = plan[i];
        out.usualPath = usualPaths[i];
        if (out.usualPath.empty()) {
            out.nKind = PLANNED_NONE;
            continue;
        }
        const std::string usual = ResolvedName(out.usualPath);
        const bool bSource = sourceSet.Holds(out.usualPath, usual);
        if (!bSource && given.insert(usual).second) {
            out.path = out.usualPath;
            out.nKind = PLANNED_USUAL;
            continue;
        }
        out.nKind = bSource ? PLANNED_AFTER_SOURCE : PLANNED_AFTER_EARLIER;
        // The first number no earlier picture and no source takes; what an
        // earlier run left there is replaced, as under the usual name.
        for (unsigned n = 2;; ++n) {
            const std::string candidate = NumberedPath(out.usualPath, n);
            if (candidate.size() > kMaxOutputPath) {
                out.nKind = PLANNED_NONE;
                break;
            }
            const std::string key = ResolvedName(candidate);
            if (given.count(key) || sourceSet.Holds(candidate, key))
                continue;
            out.path = candidate;
            given.insert(key);
            break;
        }
    }
    return plan;
}

RunFileMatch MatchRunFile(const std::string &path, const std::vector<std::string> &sources,
                          const std::vector<PlannedOutput> &plan)
{
    RunFileMatch match;
    const std::string resolved = ResolvedName(path);
    // Only a file that is there can be a source: every one was when listed.
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        const size_t nSource = SourceSet(sources).IndexOf(path, resolved);
        if (nSource != SourceSet::kNone) {
            match.nKind = RunFileMatch::SOURCE;
            match.nIndex = nSource;
            return match;
        }
    }
    // Only an output of the same file name can be the same name; the rest
    // need no folder resolved.
    const std::string leaf = resolved.substr(resolved.rfind('/') + 1);
    for (size_t i = 0; i < plan.size(); ++i) {
        const std::string &output = plan[i].path;
        if (output.empty() || output.size() < leaf.size() ||
            output.compare(output.size() - leaf.size(), leaf.size(), leaf) != 0)
            continue;
        if (ResolvedName(output) == resolved) {
            match.nKind = RunFileMatch::OUTPUT;
            match.nIndex = i;
            return match;
        }
    }
    return match;
}

std::vector<PlannedOutput> PlanBatchOutputs(const std::vector<const PictureEntry *> &entries,
                                            const AppSettingsRecord &settings)
{
    std::vector<std::string> sources;
    std::vector<std::string> usualPaths;
    sources.reserve(entries.size());
    usualPaths.reserve(entries.size());
    // A NULL or nameless entry adds no source but still adds a usual path, an empty one. That
    // keeps the plan's index equal to the entry's index, while sources may be shorter.
    for (const PictureEntry *pEntry : entries) {
        char szOutput[kMaxOutputPath + 1];
        if (pEntry && pEntry->szFileName[0] != '\0')
            sources.emplace_back(pEntry->szFileName);
        usualPaths.emplace_back(MakeOutputPath(pEntry, false, settings, szOutput, sizeof szOutput) ? szOutput
                                                                                                    : "");
    }
    return PlanOutputs(sources, usualPaths);
}

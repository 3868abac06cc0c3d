/*
 * Decides which file each picture of a batch writes, so that no output lands on a source of the
 * run or on another picture's output. PlanBatchOutputs turns the entries into source paths and
 * usual output paths; PlanOutputs then walks the usual paths in list order. Two sets of keys steer
 * it, one for the sources and one for the names already given out, and both hold FileIdentity keys
 * rather than paths, so different spellings of one file collide. IsBatchOutputName works the other
 * way round and recognises names that NumberedPath and the append text produce.
 */
#include "OutputPlan.h"

#include "ConvertPicture.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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

// One key for every name of a file: "i" with device and inode for a file
// that exists (a link counts as its target, since a save to it would reach
// the target), else "p" with the absolute path, its folder resolved.
std::string FileIdentity(const std::string &path)
{
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
        return "i" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    // Reached when stat fails, as it does for an output not written yet. A broken link also comes
    // here and is keyed by its own name, not by its target.
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char resolved[PATH_MAX];
    // Resolving the folder makes a path through a linked folder and the direct path give one key.
    // realpath fails for a missing folder, which leaves the comparison by text below.
    if (realpath(dir.c_str(), resolved)) {
        std::string key = resolved;
        // The root folder resolves to "/", which already ends in the separator; every other folder
        // needs one added.
        if (key.back() != '/')
            key += '/';
        return "p" + key + name;
    }
    return "p" + LexicallyAbsolute(path);
}

// True when a name exists in its folder, as a file, folder, link (even a
// broken one) or anything else.
bool NameExists(const std::string &path)
{
    // lstat looks at the link itself, so a broken link counts as a taken name where stat would
    // report nothing there.
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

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
    static const std::string kExtension = ".jpg";
    if (appendText.empty() || name.size() < kExtension.size() ||
        name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) != 0)
        return false;
    std::string stem = name.substr(0, name.size() - kExtension.size());
    // A numbered name: "-<n>" with n >= 2, as NumberedPath writes it.
    const size_t dash = stem.rfind('-');
    if (dash != std::string::npos && dash + 1 < stem.size() && stem[dash + 1] != '0') {
        // With a leading zero already ruled out, two or more digits mean at least 10, so only a
        // single digit has to be compared with 2.
        const std::string digits = stem.substr(dash + 1);
        if (digits.find_first_not_of("0123456789") == std::string::npos &&
            (digits.size() > 1 || digits[0] >= '2')) {
            const std::string before = stem.substr(0, dash);
            if (before.size() > appendText.size() &&
                before.compare(before.size() - appendText.size(), appendText.size(), appendText) == 0)
                return true;
        }
    }
    // Also reached when the numbered form did not match, because the append text may itself look
    // like a number: with "-2", "p-2.jpg" is accepted here.
    return stem.size() > appendText.size() &&
           stem.compare(stem.size() - appendText.size(), appendText.size(), appendText) == 0;
}

std::vector<PlannedOutput> PlanOutputs(const std::vector<std::string> &sources,
                                       const std::vector<std::string> &usualPaths)
{
    // All sources are keyed before any name is given out, so an early picture cannot take the name
    // of a source further down the list.
    std::unordered_set<std::string> sourceKeys;
    for (const std::string &source : sources)
        sourceKeys.insert(FileIdentity(source));
    std::unordered_set<std::string> given;  // outputs of earlier pictures

    std::vector<PlannedOutput> plan(usualPaths.size());
    for (size_t i = 0; i < usualPaths.size(); ++i) {
        PlannedOutput &out = plan[i];
        out.usualPath = usualPaths[i];
        if (out.usualPath.empty()) {
            out.nKind = PLANNED_NONE;
            continue;
        }
        const std::string usualKey = FileIdentity(out.usualPath);
        if (sourceKeys.count(usualKey) == 0 && given.count(usualKey) == 0) {
            out.path = out.usualPath;
            out.nKind = PLANNED_USUAL;
            given.insert(usualKey);
            continue;
        }
        // When the name is both a source and already given, the source is the reason reported.
        out.nKind = sourceKeys.count(usualKey) ? PLANNED_AFTER_SOURCE : PLANNED_AFTER_EARLIER;
        // Ends at the first number whose name is free on the disk and in the
        // run, or once the name no longer fits.
        for (unsigned n = 2;; ++n) {
            const std::string candidate = NumberedPath(out.usualPath, n);
            // The number never gets shorter as n grows, so once a candidate is too long no later
            // one fits. The path stays empty.
            if (candidate.size() > kMaxOutputPath) {
                out.nKind = PLANNED_NONE;
                break;
            }
            if (NameExists(candidate))
                continue;
            const std::string key = FileIdentity(candidate);
            if (sourceKeys.count(key) || given.count(key))
                continue;
            out.path = candidate;
            // Only recorded names block later pictures, since the file itself need not exist on
            // the disk yet.
            given.insert(key);
            break;
        }
    }
    return plan;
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

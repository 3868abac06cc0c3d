// The naming rules of a converted picture: pure text work, no file access
// (the folders an output needs are made by OutputFolder.h).
#include "ConvertPicture.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// A path split as the Windows runtime splits one, with no drive part: the
// directory keeps its trailing "/", the extension runs from the file name's
// last dot.
struct SplitPath {
    std::string_view dir;
    std::string_view base;
};

SplitPath Split(std::string_view path)
{
    SplitPath parts;
    const size_t nSlash = path.rfind('/');
    const std::string_view name = nSlash == std::string_view::npos ? path : path.substr(nSlash + 1);
    parts.dir = nSlash == std::string_view::npos ? std::string_view() : path.substr(0, nSlash + 1);
    const size_t nDot = name.rfind('.');
    parts.base = nDot == std::string_view::npos ? name : name.substr(0, nDot);
    return parts;
}

// A fixed text buffer as a view, never past the buffer's end.
template <size_t N>
std::string_view TextOf(const char (&buffer)[N])
{
    return std::string_view(buffer, strnlen(buffer, N));
}

// "<dir>/" with one separator, whatever dir ends with.
void AppendDirectory(std::string *pOut, std::string_view dir)
{
    pOut->append(dir);
    if (!dir.empty() && dir.back() != '/')
        pOut->push_back('/');
}

} // namespace

bool TreeFolderOf(const PictureEntry *pEntry, std::string *pFolder)
{
    if (!pFolder)
        return false;
    pFolder->clear();
    if (!pEntry)
        return false;
    const std::string_view source = TextOf(pEntry->szFileName);
    const size_t nRoot = pEntry->nRootLength;
    const size_t nSlash = source.rfind('/');
    if (pEntry->szNewName[0] != '\0' || nRoot == 0 || nSlash == std::string_view::npos || nRoot > nSlash + 1 ||
        source[nRoot - 1] != '/')
        return true;
    const std::string_view folder = source.substr(nRoot, nSlash + 1 - nRoot);
    // Every component a plain name: nothing may climb out of the output
    // directory or start again at the file system's top.
    size_t nStart = 0;
    while (nStart < folder.size()) {
        const size_t nEnd = folder.find('/', nStart);
        const std::string_view part = folder.substr(nStart, nEnd - nStart);
        if (part.empty() || part == "." || part == "..")
            return false;
        nStart = nEnd + 1;
    }
    pFolder->assign(folder);
    return true;
}

AppendTextFault FaultOfAppendText(std::string_view text)
{
    if (text.find('/') != std::string_view::npos)
        return AppendTextFault::Slash;
    if (text.find('\0') != std::string_view::npos)
        return AppendTextFault::Nul;
    return AppendTextFault::None;
}

bool MakeOutputPath(const PictureEntry *pEntry, bool /*bOnePic*/, const AppSettingsRecord &settings,
                    char *pszOut, size_t nOutSize)
{
    if (pszOut && nOutSize > 0)
        pszOut[0] = '\0';
    if (!pEntry || !pszOut || nOutSize == 0)
        return false;
    const std::string_view source = TextOf(pEntry->szFileName);
    const std::string_view newName = TextOf(pEntry->szNewName);
    const std::string_view outputDir = TextOf(settings.OutputPath);
    if (source.empty())
        return false;

    const SplitPath src = Split(source);
    std::string path;
    if (newName.empty()) {
        // The batch's rules: the source's base name with the appended text,
        // which must not lead anywhere else.
        if (FaultOfAppendText(TextOf(settings.AppendText)) != AppendTextFault::None)
            return false;
        if (outputDir.empty()) {
            path.append(src.dir);
        } else {
            std::string treeFolder;
            if (!TreeFolderOf(pEntry, &treeFolder))
                return false;
            AppendDirectory(&path, outputDir);
            path.append(treeFolder);
        }
        path.append(src.base);
        path.append(TextOf(settings.AppendText));
    } else {
        const SplitPath chosen = Split(newName);
        if (!chosen.dir.empty())
            path.append(chosen.dir);
        else if (!outputDir.empty())
            AppendDirectory(&path, outputDir);
        else
            path.append(src.dir);
        path.append(chosen.base);
    }
    // ".jpg" unless another format is chosen.
    path.append(OutputFormatExtension(settings.Format));

    // Refused, never cut: a shorter name would be another file.
    if (path.size() > kMaxOutputPath || path.size() >= nOutSize)
        return false;
    std::memcpy(pszOut, path.data(), path.size());
    pszOut[path.size()] = '\0';
    return true;
}

namespace {

struct StepWords {
    const char *label;
    const char *description;
};

const StepWords kStepWords[] = {
#define PELORIN_CONVERT_STEP_WORDS(step, label, description) {label, description},
    PELORIN_CONVERT_STEPS(PELORIN_CONVERT_STEP_WORDS)
#undef PELORIN_CONVERT_STEP_WORDS
};

const StepWords *WordsOf(ConvertStep nStep)
{
    const int nIndex = static_cast<int>(nStep);
    return nIndex >= 0 && nIndex < static_cast<int>(sizeof kStepWords / sizeof kStepWords[0]) ? &kStepWords[nIndex]
                                                                                               : nullptr;
}

} // namespace

const char *ConvertStepText(ConvertStep nStep)
{
    const StepWords *pWords = WordsOf(nStep);
    return pWords ? pWords->description : "unknown failure";
}

const char *ConvertStepLabel(ConvertStep nStep)
{
    const StepWords *pWords = WordsOf(nStep);
    return pWords ? pWords->label : "convert";
}

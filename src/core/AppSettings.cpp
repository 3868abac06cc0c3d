#include "AppSettings.h"

#include "ImageLibrary.h"
#include "IniFile.h"
#include "WinUtil.h"

#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

AppSettingsRecord AppSettings;

namespace {

const char kOptions[] = "Options";
const char kRecent[] = "Recent";
const char kFileName[] = "pelorin.ini";

std::string g_overridePath;

int32_t ReadInt(const char *pszSection, const char *pszKey, int32_t nDefault, const char *pszPath)
{
    return static_cast<int32_t>(GetPrivateProfileIntA(pszSection, pszKey, nDefault, pszPath));
}

// $XDG_CONFIG_HOME/pelorin, or ~/.config/pelorin; "" when no home is known.
std::string ConfigDir()
{
    const char *pszXdg = std::getenv("XDG_CONFIG_HOME");
    if (pszXdg && pszXdg[0] == '/')
        return std::string(pszXdg) + "/pelorin";
    const char *pszHome = std::getenv("HOME");
    if (!pszHome || pszHome[0] != '/') {
        const struct passwd *pw = getpwuid(getuid());
        pszHome = pw ? pw->pw_dir : nullptr;
    }
    if (!pszHome || pszHome[0] != '/')
        return std::string();
    return std::string(pszHome) + "/.config/pelorin";
}

// Whether the program's folder is its own: a build tree or a portable copy,
// where the library sits beside the program (or settings are kept there
// already), and which can be written. An installed program, whose library
// is in lib/ beside bin/, keeps its settings under the user's configuration
// home even when run by someone who could write bin/.
bool ProgramDirKeepsSettings(const std::string &dir)
{
    if (access(dir.c_str(), W_OK) != 0)
        return false;
    return access((dir + ImageLibraryFileName()).c_str(), F_OK) == 0 ||
           access((dir + kFileName).c_str(), F_OK) == 0;
}

// The usual place for this program.
std::string DefaultPath()
{
    char szDir[kMaxPath];
    if (!GetModuleDir(nullptr, szDir))
        return SettingsPathFor(nullptr, false);
    return SettingsPathFor(szDir, ProgramDirKeepsSettings(szDir));
}

// mkdir -p for the settings folder; true when it exists afterwards.
bool MakeDirectories(const std::string &dir)
{
    for (size_t nPos = 1; nPos <= dir.size(); ++nPos) {
        if (nPos < dir.size() && dir[nPos] != '/')
            continue;
        const std::string part = dir.substr(0, nPos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A text buffer as a string, never reading past the buffer's end.
template <size_t N>
std::string TextOf(const char (&buffer)[N])
{
    return std::string(buffer, strnlen(buffer, N - 1));
}

// The keys of one save, collected in the order they are written.
class SettingsEdits
{
public:
    void Text(const char *pszSection, const std::string &key, const std::string &value)
    {
        m_entries.push_back(Entry{pszSection, key, value});
    }
    void Int(const char *pszSection, const std::string &key, int32_t nValue)
    {
        Text(pszSection, key, std::to_string(nValue));
    }
    // Writes them all in one replacement of the file.
    bool WriteTo(const char *pszPath) const
    {
        std::vector<IniEdit> edits;
        edits.reserve(m_entries.size());
        for (const Entry &entry : m_entries)
            edits.push_back(IniEdit{entry.pszSection, entry.key.c_str(), entry.value.c_str()});
        return IniWriteValues(pszPath, edits.data(), edits.size());
    }

private:
    struct Entry {
        const char *pszSection;
        std::string key;
        std::string value;
    };
    std::vector<Entry> m_entries;
};

} // namespace

std::string SettingsPathFor(const char *pszProgramDir, bool bProgramDirWritable)
{
    const bool bHaveDir = pszProgramDir && pszProgramDir[0] != '\0';
    if (bHaveDir && bProgramDirWritable)
        return std::string(pszProgramDir) + kFileName;
    const std::string dir = ConfigDir();
    if (!dir.empty())
        return dir + "/" + kFileName;
    // Nowhere better: beside the program, where a save will fail and say so.
    return bHaveDir ? std::string(pszProgramDir) + kFileName : std::string();
}

void ResetSettings(AppSettingsRecord *pSettings)
{
    if (!pSettings)
        return;
    *pSettings = AppSettingsRecord();
    pSettings->Width = 640;
    pSettings->Height = 480;
    pSettings->Quality = 80;
    CopyCutText(pSettings->AppendText, sizeof pSettings->AppendText, "_small");
    pSettings->OneFullPic = true;
    pSettings->OneSelWidth = 300;
    pSettings->OneSelHeight = 200;
    pSettings->OneNewWidth = 640;
    pSettings->OneNewHeight = 480;
}

void LoadSettingsFrom(AppSettingsRecord *pSettings, const char *pszPath)
{
    if (!pSettings)
        return;
    AppSettingsRecord &s = *pSettings;
    s = AppSettingsRecord();
    s.Width = ReadInt(kOptions, "Width", 640, pszPath);
    s.Height = ReadInt(kOptions, "Height", 480, pszPath);
    s.Quality = ReadInt(kOptions, "Quality", 80, pszPath);
    GetPrivateProfileStringA(kOptions, "OutputPath", "", s.OutputPath, sizeof s.OutputPath, pszPath);
    GetPrivateProfileStringA(kOptions, "AppendText", "_small", s.AppendText, sizeof s.AppendText,
                             pszPath);
    s.OneFullPic = ReadInt(kOptions, "OneFullPic", 1, pszPath) != 0;
    s.OneSelLeft = ReadInt(kOptions, "OneSelLeft", 0, pszPath);
    s.OneSelTop = ReadInt(kOptions, "OneSelTop", 0, pszPath);
    s.OneSelWidth = ReadInt(kOptions, "OneSelWidth", 300, pszPath);
    s.OneSelHeight = ReadInt(kOptions, "OneSelHeight", 200, pszPath);
    s.OneNewWidth = ReadInt(kOptions, "OneNewWidth", 640, pszPath);
    s.OneNewHeight = ReadInt(kOptions, "OneNewHeight", 480, pszPath);
    s.Progressive = ReadInt(kOptions, "Progressive", 0, pszPath) != 0;
    s.MaxSize = ReadInt(kOptions, "MaxSize", 0, pszPath);
    if (s.MaxSize < 0)
        s.MaxSize = 0;
    s.SubFolders = ReadInt(kOptions, "SubFolders", 0, pszPath) != 0;
    GetPrivateProfileStringA(kOptions, "LastFolder", "", s.LastFolder, sizeof s.LastFolder, pszPath);
    // Resizing and metadata choices; a number this program does not know
    // gives the plain conversion.
    s.Resample = ReadInt(kOptions, "Resample", ResampleNearest, pszPath) == ResampleSmooth
                     ? ResampleSmooth : ResampleNearest;
    s.Fit = ReadInt(kOptions, "Fit", FitExact, pszPath) == FitWithin ? FitWithin : FitExact;
    s.NoEnlarge = ReadInt(kOptions, "NoEnlarge", 0, pszPath) != 0;
    s.AutoOrient = ReadInt(kOptions, "AutoOrient", 0, pszPath) != 0;
    s.KeepMetadata = ReadInt(kOptions, "KeepMetadata", 0, pszPath) != 0;
    // The new files' format by its name; a name this program does not know
    // gives JPEG, as a file without the key does.
    char szFormat[16] = "";
    GetPrivateProfileStringA(kOptions, "Format", OutputFormatName(OutputFormat::Jpeg), szFormat, sizeof szFormat,
                             pszPath);
    if (!OutputFormatOfName(szFormat, &s.Format))
        s.Format = OutputFormat::Jpeg;
    s.Lossless = ReadInt(kOptions, "Lossless", 0, pszPath) != 0;
    s.ColourConvert = ReadInt(kOptions, "ColourConvert", 1, pszPath) != 0;
    s.AllPictureTypes = ReadInt(kOptions, "AllPictureTypes", 0, pszPath) != 0;
    s.RecentCount = ReadInt(kRecent, "Count", 0, pszPath);
    // A negative count means no entries, as a count above the list means a full one.
    if (s.RecentCount > kRecentMax)
        s.RecentCount = kRecentMax;
    if (s.RecentCount < 0)
        s.RecentCount = 0;
    for (int i = 1; i <= s.RecentCount; ++i) {
        char szKey[16];
        std::snprintf(szKey, sizeof szKey, "File%d", i);
        GetPrivateProfileStringA(kRecent, szKey, "", s.RecentFiles[i - 1],
                                 sizeof s.RecentFiles[i - 1], pszPath);
    }
}

bool SettingsFileHasKey(const char *pszPath, const char *pszKey)
{
    if (!pszPath || !pszKey)
        return false;
    // A default no file holds: a value of its own, even "", is not it.
    static const char kAbsent[] = "\x01" "absent" "\x01";
    char szValue[sizeof kAbsent + 1] = "";
    GetPrivateProfileStringA(kOptions, pszKey, kAbsent, szValue, sizeof szValue, pszPath);
    return std::strcmp(szValue, kAbsent) != 0;
}

void LoadSettings()
{
    LoadSettingsFrom(&AppSettings, SettingsFilePath().c_str());
}

bool SaveSettingsTo(const AppSettingsRecord *pSettings, const char *pszPath)
{
    if (!pSettings || !pszPath)
        return false;
    const AppSettingsRecord &s = *pSettings;
    // Every key goes into one replacement of the file; a value the file
    // cannot hold (a line break) loses only itself.
    SettingsEdits edits;
    edits.Int(kOptions, "Width", s.Width);
    edits.Int(kOptions, "Height", s.Height);
    edits.Int(kOptions, "Quality", s.Quality);
    edits.Text(kOptions, "OutputPath", TextOf(s.OutputPath));
    edits.Text(kOptions, "AppendText", TextOf(s.AppendText));
    edits.Text(kOptions, "OneFullPic", s.OneFullPic ? "1" : "0");
    edits.Int(kOptions, "OneSelLeft", s.OneSelLeft);
    edits.Int(kOptions, "OneSelTop", s.OneSelTop);
    edits.Int(kOptions, "OneSelWidth", s.OneSelWidth);
    edits.Int(kOptions, "OneSelHeight", s.OneSelHeight);
    edits.Int(kOptions, "OneNewWidth", s.OneNewWidth);
    edits.Int(kOptions, "OneNewHeight", s.OneNewHeight);
    edits.Text(kOptions, "Progressive", s.Progressive ? "1" : "0");
    edits.Int(kOptions, "MaxSize", s.MaxSize < 0 ? 0 : s.MaxSize);
    edits.Text(kOptions, "SubFolders", s.SubFolders ? "1" : "0");
    edits.Text(kOptions, "LastFolder", TextOf(s.LastFolder));
    edits.Int(kOptions, "Resample", s.Resample == ResampleSmooth ? ResampleSmooth : ResampleNearest);
    edits.Int(kOptions, "Fit", s.Fit == FitWithin ? FitWithin : FitExact);
    edits.Text(kOptions, "NoEnlarge", s.NoEnlarge ? "1" : "0");
    edits.Text(kOptions, "AutoOrient", s.AutoOrient ? "1" : "0");
    edits.Text(kOptions, "KeepMetadata", s.KeepMetadata ? "1" : "0");
    edits.Text(kOptions, "Format", OutputFormatName(s.Format));
    edits.Text(kOptions, "Lossless", s.Lossless ? "1" : "0");
    edits.Text(kOptions, "ColourConvert", s.ColourConvert ? "1" : "0");
    edits.Text(kOptions, "AllPictureTypes", s.AllPictureTypes ? "1" : "0");
    int nCount = s.RecentCount;
    if (nCount > kRecentMax)
        nCount = kRecentMax;
    if (nCount < 0)
        nCount = 0;
    edits.Int(kRecent, "Count", nCount);
    for (int i = 1; i <= nCount; ++i)
        edits.Text(kRecent, "File" + std::to_string(i), TextOf(s.RecentFiles[i - 1]));
    return edits.WriteTo(pszPath);
}

bool SaveSettings()
{
    const std::string path = g_overridePath.empty() ? DefaultPath() : g_overridePath;
    if (path.empty())
        return false;
    // The folder under the configuration home may not exist yet.
    const std::string configDir = ConfigDir();
    if (g_overridePath.empty() && !configDir.empty() && path == configDir + "/" + kFileName &&
        !MakeDirectories(configDir))
        return false;
    return SaveSettingsTo(&AppSettings, path.c_str());
}

std::string SettingsFilePath()
{
    return g_overridePath.empty() ? DefaultPath() : g_overridePath;
}

void SetSettingsFilePath(const char *pszPath)
{
    g_overridePath = pszPath ? pszPath : "";
}

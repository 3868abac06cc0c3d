#include "ImageLibrary.h"

#include "WinUtil.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <type_traits>

namespace {

// The library's SONAME, libRastrel.so.1 (the library's CMake sets it): the
// name of every library this binding's interface number fits, never the
// unversioned libRastrel.so, which only a development package installs.
const char kLibraryFileName[] = PELORIN_LIBRARY_FILE_NAME;

using ImageLibrary::Availability;
using ImageLibrary::Entry;

struct EntryInfo {
    const char *pszName;
    Availability nAvailability;
};

// The table's rows as names and availabilities; a row's index is its slot.
const EntryInfo kEntries[] = {
#define ENTRY_INFO(name, availability, ret, params, args) {"Rastrel_" #name, Availability::availability},
    PELORIN_IMAGE_ENTRY_POINTS(ENTRY_INFO)
#undef ENTRY_INFO
};
constexpr int kEntryCount = static_cast<int>(sizeof kEntries / sizeof kEntries[0]);

// A row whose types differ from the export's declaration does not compile,
// so no entry point is ever called through another one's type.
#define CHECK_ENTRY_TYPE(name, availability, ret, params, args)                         \
    static_assert(std::is_same<decltype(&Rastrel_##name), ret(*) params>::value,        \
                  "the binding's row for Rastrel_" #name " differs from Rastrel.h");
PELORIN_IMAGE_ENTRY_POINTS(CHECK_ENTRY_TYPE)
#undef CHECK_ENTRY_TYPE

void *g_hModule = nullptr;
uint32_t g_nUsers = 0;
void *g_pEntries[kEntryCount] = {};
std::string g_overridePath;
std::string g_loadError;

// dlopen of one candidate. A failure's text is kept when it is the first
// of a file that exists (a library that is there but cannot be loaded, for
// a dependency it lacks, says more than the files that are not there), or
// when none such was met yet.
void *TryOpen(const std::string &path, bool &bExistingFailed)
{
    if (void *hModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
        return hModule;
    const char *pszError = dlerror();
    if (bExistingFailed)
        return nullptr;
    g_loadError = pszError ? pszError : "the image library cannot be loaded";
    bExistingFailed = path.find('/') != std::string::npos && access(path.c_str(), F_OK) == 0;
    return nullptr;
}

void *OpenLibrary()
{
    bool bExistingFailed = false;
    if (!g_overridePath.empty())
        return TryOpen(g_overridePath, bExistingFailed);
    // The copy beside the program (a build tree, a portable copy) wins;
    // then the installed one, lib/ beside bin/. That one is named by its
    // path too: a bare name would be searched in the run path of whoever
    // calls dlopen, which is not the program when a sanitizer wraps dlopen;
    // so the programs carry no run path, and last comes the system's search
    // (ld.so.cache: a package's /usr/lib/<triplet>/libRastrel.so.1).
    char szDir[kMaxPath];
    if (GetModuleDir(nullptr, szDir)) {
        for (const std::string &candidate :
             {std::string(szDir) + kLibraryFileName,
              std::string(szDir) + PELORIN_LIBDIR_FROM_BINDIR "/" + kLibraryFileName}) {
            if (void *hModule = TryOpen(candidate, bExistingFailed))
                return hModule;
        }
    }
    return TryOpen(kLibraryFileName, bExistingFailed);
}

int IndexOf(const char *pszName)
{
    if (!pszName)
        return -1;
    for (int i = 0; i < kEntryCount; ++i) {
        if (std::strcmp(kEntries[i].pszName, pszName) == 0)
            return i;
    }
    return -1;
}

} // namespace

bool LoadImageLibrary()
{
    if (g_nUsers > 0) {
        ++g_nUsers;
        return true;
    }
    g_loadError.clear();
    void *hModule = OpenLibrary();
    if (!hModule)
        return false;
    g_loadError.clear();
    g_hModule = hModule;
    for (int i = 0; i < kEntryCount; ++i)
        g_pEntries[i] = dlsym(hModule, kEntries[i].pszName);
    g_nUsers = 1;
    return true;
}

void FreeImageLibrary()
{
    if (g_nUsers == 0)
        return;
    if (--g_nUsers > 0)
        return;
    for (void *&pEntry : g_pEntries)
        pEntry = nullptr;
    if (g_hModule) {
        dlclose(g_hModule);
        g_hModule = nullptr;
    }
}

std::string ImageLibraryLoadError()
{
    return g_loadError;
}

std::string ImageLibraryLoadedPath()
{
    struct link_map *pMap = nullptr;
    if (!g_hModule || dlinfo(g_hModule, RTLD_DI_LINKMAP, &pMap) != 0 || !pMap || !pMap->l_name)
        return std::string();
    return pMap->l_name;
}

uint32_t ImageLibraryUserCount()
{
    return g_nUsers;
}

bool IsImageLibraryLoaded()
{
    return g_hModule != nullptr;
}

const char *ImageLibraryFileName()
{
    return kLibraryFileName;
}

void SetImageLibraryPath(const char *pszPath)
{
    g_overridePath = pszPath ? pszPath : "";
}

bool IsImageEntryPointResolved(const char *pszName)
{
    const int nIndex = IndexOf(pszName);
    return nIndex >= 0 && g_pEntries[nIndex] != nullptr;
}

bool IsImageEntryPointOptional(const char *pszName)
{
    const int nIndex = IndexOf(pszName);
    return nIndex >= 0 && kEntries[nIndex].nAvailability == Availability::Optional;
}

int ImageEntryPointCount()
{
    return kEntryCount;
}

const char *ImageEntryPointName(int nIndex)
{
    return (nIndex >= 0 && nIndex < kEntryCount) ? kEntries[nIndex].pszName : nullptr;
}

namespace ImageLibrary {

bool Has(Entry entry)
{
    const int nIndex = static_cast<int>(entry);
    return nIndex >= 0 && nIndex < kEntryCount && g_pEntries[nIndex] != nullptr;
}

// Each wrapper: an empty entry point answers 0 (or a null handle) at once.
#define DEFINE_WRAPPER(name, availability, ret, params, args)                              \
    ret name params                                                                        \
    {                                                                                      \
        auto pFn = reinterpret_cast<ret(*) params>(g_pEntries[static_cast<int>(Entry::name)]); \
        return pFn ? pFn args : ret();                                                     \
    }
PELORIN_IMAGE_ENTRY_POINTS(DEFINE_WRAPPER)
#undef DEFINE_WRAPPER

} // namespace ImageLibrary

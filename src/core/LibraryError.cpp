/*
 * Brings two kinds of failure into one LibraryFailure form: the image library's last error and an
 * errno the program met itself. Both paths give a RASTREL_ERR_ code with its text, and a table
 * turns such a code into its fixed name.
 */
#include "LibraryError.h"

#include "ImageLibrary.h"

#include <cerrno>
#include <cstring>

namespace {

// One row per code of Rastrel.h's RastrelErrorCode.
const struct {
    int32_t nCode;
    const char *pszName;
} kErrorNames[] = {
    {RASTREL_ERR_NONE, "none"},
    {RASTREL_ERR_NOT_FOUND, "not-found"},
    {RASTREL_ERR_NOT_REGULAR_FILE, "not-regular-file"},
    {RASTREL_ERR_PERMISSION, "permission-denied"},
    {RASTREL_ERR_UNKNOWN_FORMAT, "unknown-format"},
    {RASTREL_ERR_DAMAGED, "damaged"},
    {RASTREL_ERR_TOO_LARGE, "too-large"},
    {RASTREL_ERR_OUT_OF_MEMORY, "out-of-memory"},
    {RASTREL_ERR_READ, "read-error"},
    {RASTREL_ERR_WRITE, "write-error"},
    {RASTREL_ERR_NO_SPACE, "no-space"},
    {RASTREL_ERR_OVER_SIZE_LIMIT, "over-size-limit"},
    {RASTREL_ERR_BAD_ARGUMENT, "bad-argument"},
    {RASTREL_ERR_UNSUPPORTED, "unsupported"},
    {RASTREL_ERR_OTHER, "other"},
    {RASTREL_ERR_OVER_ALLOWANCE, "over-allowance"},
};

} // namespace

LibraryFailure LastLibraryFailure()
{
    LibraryFailure failure;
    char szText[512] = "";
    // One call fetches both the code and the text, so the two describe the same failure.
    failure.nCode = ImageLibrary::GetLastError(szText, static_cast<int32_t>(sizeof szText));
    if (failure.nCode == 0)
        return failure;
    failure.text = szText;
    char szSource[128] = "";
    ImageLibrary::GetLastErrorSource(szSource, static_cast<int32_t>(sizeof szSource));
    failure.source = szSource;
    return failure;
}

LibraryFailure SystemFailure(int nErrno)
{
    LibraryFailure failure;
    switch (nErrno) {
    case ENOENT:
        failure.nCode = RASTREL_ERR_NOT_FOUND;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        failure.nCode = RASTREL_ERR_PERMISSION;
        break;
    case ENOSPC:
    case EDQUOT:
        failure.nCode = RASTREL_ERR_NO_SPACE;
        break;
    // ENOTDIR, for one, ends here: it gets the write code, and FolderFailure then replaces only
    // its text.
    default:
        failure.nCode = RASTREL_ERR_WRITE;
        break;
    }
    // Conversions run on several threads: the text goes through a buffer of
    // this call's own (GNU strerror_r, which C++ on glibc declares).
    char szText[256] = "";
    // The returned pointer is what counts: GNU strerror_r may point to a fixed string and leave
    // szText empty.
    failure.text = strerror_r(nErrno, szText, sizeof szText);
    return failure;
}

const char *LibraryErrorName(int32_t nCode)
{
    // Rows are matched by code, not by position, so their order is free.
    for (const auto &row : kErrorNames) {
        if (row.nCode == nCode)
            return row.pszName;
    }
    return "unknown";
}

// The exports that tell about the library itself: why the calling thread's
// last call failed, the library's version, and the formats it reads and
// writes (the table of Formats.h).
#include <cstdint>
#include <cstring>

#include "ExportGuard.h"
#include "Formats.h"
#include "LastError.h"
#include "Rastrel.h"

#if !defined(RASTREL_VERSION_MAJOR) || !defined(RASTREL_VERSION_MINOR) || !defined(RASTREL_VERSION_PATCH)
#error "the build gives the project's version as RASTREL_VERSION_MAJOR, _MINOR and _PATCH"
#endif

namespace {

// Copies text into out (size bytes), cut to fit and zero-terminated; a cut
// never splits a UTF-8 sequence (a system message may be translated).
// Nothing for a null out or a size of 0 or less.
void CopyText(const char *text, char *out, int32_t size) {
    if (!out || size <= 0)
        return;
    size_t length = std::strlen(text);
    if (length >= size_t(size)) {
        length = size_t(size) - 1;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(out, text, length);
    out[length] = '\0';
}

}  // namespace

extern "C" {

// Neither of these two runs inside RunExport: reading the record must not
// clear it.
RASTREL_API int32_t Rastrel_GetLastError(char *text, int32_t size) {
    CopyText(kit::LastErrorText(), text, size);
    return kit::LastErrorCode();
}

RASTREL_API int32_t Rastrel_GetLastErrorSource(char *name, int32_t size) {
    const char *source = kit::LastErrorSource();
    CopyText(source ? source : "", name, size);
    return kit::LastErrorCode();
}

RASTREL_API int32_t Rastrel_GetVersion(int32_t *major, int32_t *minor, int32_t *patch) {
    return kit::RunExport(__func__, [&]() -> int32_t {
        if (major)
            *major = RASTREL_VERSION_MAJOR;
        if (minor)
            *minor = RASTREL_VERSION_MINOR;
        if (patch)
            *patch = RASTREL_VERSION_PATCH;
        return 1;
    });
}

RASTREL_API int32_t Rastrel_GetFormatCount(void) {
    return kit::RunExport(__func__, [&]() -> int32_t { return kit::FormatCount(); });
}

RASTREL_API int32_t Rastrel_GetFormatInfo(int32_t index, int32_t *pAbilities, char *name, int32_t nameSize,
                                          char *extensions, int32_t extensionsSize, char *mimeType,
                                          int32_t mimeTypeSize) {
    return kit::RunExport(__func__, [&]() -> int32_t {
        const kit::FormatInfo *pFormat = kit::FormatAt(index);
        if (!pFormat)
            return kit::BadArgument("no format has that index");
        if (pAbilities)
            *pAbilities = pFormat->abilities;
        CopyText(pFormat->name, name, nameSize);
        CopyText(pFormat->extensions, extensions, extensionsSize);
        CopyText(pFormat->mimeType, mimeType, mimeTypeSize);
        return 1;
    });
}

RASTREL_API int32_t Rastrel_FindFormat(const char *pathOrExtension, int32_t *pIndex, int32_t *pAbilities) {
    return kit::RunExport(__func__, [&]() -> int32_t {
        if (!pathOrExtension)
            return kit::BadArgument("pathOrExtension is NULL");
        // A bare extension ("jpg") has neither a "." nor a "/"; anything
        // else is a path, whose extension follows its last ".".
        const bool bare = !std::strchr(pathOrExtension, '.') && !std::strchr(pathOrExtension, '/');
        const kit::FormatInfo *pFormat =
            bare ? kit::FormatOfExtension(pathOrExtension, std::strlen(pathOrExtension))
                 : kit::FormatOfPath(pathOrExtension);
        if (!pFormat) {
            const char *pDot = std::strrchr(pathOrExtension, '.');
            const char *ext = bare ? pathOrExtension : (pDot ? pDot + 1 : "");
            if (*ext)
                kit::NoteErrorF(RASTREL_ERR_UNKNOWN_FORMAT, "no format of the library has the extension .%s",
                                ext);
            else
                kit::NoteError(RASTREL_ERR_UNKNOWN_FORMAT, "the name has no extension to tell its format");
            return 0;
        }
        if (pIndex)
            *pIndex = kit::IndexOfFormat(pFormat);
        if (pAbilities)
            *pAbilities = pFormat->abilities;
        return 1;
    });
}

}  // extern "C"

/*
 * Supplies the load, probe and save-list steps a codec inherits; probing runs a full load and
 * measures the first image.
 */
#include "FormatHandler.h"

#include "FileIo.h"

namespace kit {

bool FormatHandler::LoadFile(const char *path) {
    FileBuffer file;
    if (!ReadWholeFile(path, &file))
        return false;
    // The buffer is freed on return, so LoadMemory must copy what it keeps.
    return LoadMemory(file.Data(), file.Size());
}

bool FormatHandler::ProbeFile(const char *path, int32_t *pWidth, int32_t *pHeight) {
    if (!LoadFile(path) || Count() == 0 || At(0).IsEmpty())
        return false;
    *pWidth = At(0).Width();
    *pHeight = At(0).Height();
    return true;
}

bool FormatHandler::LendForSave(const KitImage *pImage) noexcept {
    // push_back may allocate, and an exception leaving this noexcept function would end the
    // program.
    try {
        m_SaveList.push_back(pImage);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

}  // namespace kit

/*
 * Default paths shared by the format handlers: a file is read whole and passed to the handler's
 * in-memory decoder or metadata reader, and a profile met while loading is kept for later.
 */
#include "FormatHandler.h"

#include "FileIo.h"
#include "PictureMetadata.h"

namespace kit {

bool FormatHandler::LoadFile(const char *path) {
    FileBuffer file;
    if (!ReadWholeFile(path, &file) || !LoadMemory(file.Data(), file.Size()))
        return false;
    // A load into sRGB takes the profile from the bytes at hand.
    if (m_bToSrgb && ReadsOwnMetadata()) {
        ImageMetadata profile;
        // Whatever a failed read left behind is dropped; the empty profile is still kept, so
        // ProfileOfLoad won't reread the file.
        if (ReadMetadataIn(file.Data(), file.Size(), kMetadataIcc, &profile) != MarkerRead::Done)
            profile.icc.clear();
        KeepProfileOfLoad(std::move(profile.icc));
    }
    return true;
}

MarkerRead FormatHandler::ReadMetadata(const char *path, int32_t what, ImageMetadata *pOut) {
    FileBuffer file;
    if (!ReadWholeFile(path, &file))
        return MarkerRead::NoFile;
    return ReadMetadataIn(file.Data(), file.Size(), what, pOut);
}

std::vector<uint8_t> FormatHandler::ProfileOfLoad(const char *path) const {
    // The flag decides, not emptiness: a kept empty profile means none was found.
    return m_bProfileOfLoadKept ? m_profileOfLoad : ReadColourProfile(path);
}

bool FormatHandler::ProbeFile(const char *path, int32_t *pWidth, int32_t *pHeight) {
    if (!LoadFile(path) || Count() == 0 || At(0).IsEmpty())
        return false;
    *pWidth = At(0).Width();
    *pHeight = At(0).Height();
    return true;
}

bool FormatHandler::LendForSave(const KitImage *pImage) noexcept {
    try {
        // Only the pointer is stored, so the image must outlive the save; ImageToSave takes the
        // first one lent.
        m_SaveList.push_back(pImage);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

}  // namespace kit

// Format handlers: one per file format, each living inside one load or save.
//
// A handler decodes a file into new images that its owning list holds (and
// deletes with the handler), or writes the image lent to its save list.
#ifndef RASTREL_FORMATHANDLER_H
#define RASTREL_FORMATHANDLER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "EncodedBytes.h"
#include "FileIo.h"
#include "Formats.h"
#include "KitImage.h"
#include "LastError.h"
#include "LoadEstimate.h"
#include "JpegMetadata.h"
#include "OwningList.h"
#include "SizeSearch.h"

namespace kit {

class FormatHandlerBase {
public:
    virtual ~FormatHandlerBase() = default;
    // Decodes the file at path; true when at least one image was decoded.
    virtual bool LoadFile(const char *path) = 0;
    // Decodes a file held in memory.
    virtual bool LoadMemory(const uint8_t *pData, size_t size) = 0;
    // Writes the first image of the save list to target.
    virtual bool SaveFile(const SaveTarget &target, int32_t flag) = 0;
    virtual OwningList<KitImage> &Frames() = 0;
};

class FormatHandler : public FormatHandlerBase, public OwningList<KitImage> {
public:
    // Reads the whole file into memory and hands it to LoadMemory. Codec
    // handlers that stream from the file override it.
    bool LoadFile(const char *path) override;
    bool LoadMemory(const uint8_t *, size_t) override { return false; }
    bool SaveFile(const SaveTarget &, int32_t) override { return false; }
    OwningList<KitImage> &Frames() override { return *this; }

    // Width and height of the picture at path; fails on exactly the files
    // LoadFile fails on. This one decodes fully; a codec with a cheaper
    // path that checks the same data overrides it.
    virtual bool ProbeFile(const char *path, int32_t *pWidth, int32_t *pHeight);
    // As LoadFile, for a picture that will be shrunk to width x height
    // next: a codec that can decode at a reduced size (no smaller than
    // twice that) overrides it. Sizes of 0 or less ask for a full load.
    virtual bool LoadFileForSize(const char *path, int32_t width, int32_t height) {
        (void)width;
        (void)height;
        return LoadFile(path);
    }

    // What a load of the file at path for use, followed by its stretch to
    // width x height, would hold (LoadEstimate.h), read from the header
    // alone: nothing is decoded. false when the header does not parse; a
    // header that parses says nothing of the data after it. A format
    // without a header reader answers false.
    virtual bool ReadLoadFacts(const char * /*path*/, LoadUse /*use*/, int32_t /*width*/,
                               int32_t /*height*/, LoadFacts * /*pFacts*/) {
        return false;
    }

    // Writers whose codec builds the file in memory (WebP, AVIF, JPEG XL):
    // the whole file of image at quality (1 to 100, the scale of Rastrel.h)
    // or, with lossless, with its pixels kept exactly, into *pOut. The
    // metadata the image holds goes in too. false, the reason noted, when
    // the format has no such writer or the encoder failed.
    virtual bool EncodeToMemory(const KitImage & /*image*/, int /*quality*/, bool /*lossless*/,
                                EncodedBytes * /*pOut*/) {
        NoteError(RASTREL_ERR_UNSUPPORTED, "the format is not written in memory");
        return false;
    }
    // Writes image to target as SaveWithin does (SizeSearch.h), with the
    // files EncodeToMemory builds: at quality or, with maxBytes above 0, at
    // the highest quality whose file fits.
    SizedSave SaveEncodedWithin(const KitImage &image, const SaveTarget &target, int32_t quality,
                                uint64_t maxBytes, int32_t *pQualityUsed) {
        QualitySearch search;
        search.encode = [&](int q, EncodedBytes *pOut) { return EncodeToMemory(image, q, false, pOut); };
        return SaveWithin(search, target, quality, maxBytes, pQualityUsed);
    }

    // The colour profile, EXIF details and XMP packet (kinds in what, the
    // MetadataKind bits) of the file at path, in the form a JPEG holds them
    // (JpegMetadata.h: the EXIF rewritten for an upright picture without
    // thumbnail; with kMetadataAsStored in what, a format whose load does
    // not turn the picture gives its EXIF and XMP as stored). Only for
    // formats with ReadsOwnMetadata; the others' files are read as JPEGs
    // (PictureMetadata.h). The file is read whole, then ReadMetadataIn
    // reads its bytes.
    virtual bool ReadsOwnMetadata() const { return false; }
    MarkerRead ReadMetadata(const char *path, int32_t what, ImageMetadata *pOut);
    virtual MarkerRead ReadMetadataIn(const uint8_t * /*pData*/, size_t /*size*/, int32_t /*what*/,
                                      ImageMetadata * /*pOut*/) {
        return MarkerRead::NotJpeg;
    }

    // The orientation (1 to 8, as Rastrel_GetImageOrientation) the file at
    // path asks for beyond what its load applies; false only when the file
    // cannot be opened. The formats the library has read from the start
    // answer with a JPEG's EXIF orientation, whatever the file's name, and
    // 1 for anything else.
    virtual bool ReadOrientation(const char *path, int32_t *pOrientation) {
        return ReadJpegOrientation(path, pOrientation);
    }

    // For formats whose load applies the file's own orientation: 1, once
    // the file is known to open.
    static bool UprightWhenLoaded(const char *path, int32_t *pOrientation) {
        FILE *pFile = OpenRegularFile(path);
        if (!pFile)
            return false;
        std::fclose(pFile);
        *pOrientation = 1;
        return true;
    }

    // The loads of this handler are to give sRGB: a decoder that turns its
    // samples into colour (a CMYK JPEG) does so through the file's profile.
    // The loader turns other pictures into sRGB after the decode
    // (ColourProfile.h), through ProfileOfLoad.
    void AskForSrgb(bool toSrgb) { m_bToSrgb = toSrgb; }

    // After a load asked for sRGB: the colour profile of the file at path,
    // as ReadColourProfile reads it (PictureMetadata.h). A load that met the
    // profile on its way kept it (KeepProfileOfLoad), so the file is not
    // read again for it.
    std::vector<uint8_t> ProfileOfLoad(const char *path) const;

    // The image stays the caller's; the handler only reads it.
    bool LendForSave(const KitImage *pImage) noexcept;

protected:
    // Opens path as a regular file, decodes one new image from the stream
    // with decode(FILE *, KitImage *) and lists it; the file is closed
    // before this returns, whatever decode did.
    template <typename Decode>
    bool LoadStream(const char *path, Decode decode) {
        std::unique_ptr<KitImage> image(new (std::nothrow) KitImage);
        if (!image) {
            NoteOutOfMemory();
            return false;
        }
        FILE *pFile = OpenRegularFile(path);
        if (!pFile)
            return false;
        const bool ok = decode(pFile, image.get());
        std::fclose(pFile);
        return ok && AddFrame(std::move(image));
    }

    // Lists a decoded picture; false, out of memory noted, when it cannot be.
    bool AddFrame(std::unique_ptr<KitImage> image) {
        if (Add(std::move(image)))
            return true;
        NoteOutOfMemory();
        return false;
    }

    // Opens path as a regular file and runs read(FILE *) on it, closing the
    // file afterwards; false when it could not be opened (the reason noted).
    template <typename Read>
    static bool ReadHeaderStream(const char *path, Read read) {
        FILE *pFile = OpenRegularFile(path);
        if (!pFile)
            return false;
        const bool ok = read(pFile);
        std::fclose(pFile);
        return ok;
    }

    bool m_bToSrgb = false;

    // The colour profile the load read (empty for none), for ProfileOfLoad.
    void KeepProfileOfLoad(std::vector<uint8_t> profile) {
        m_profileOfLoad = std::move(profile);
        m_bProfileOfLoadKept = true;
    }

    // Writes the file that EncodeToMemory builds at quality: the plain save
    // of the in-memory writers.
    bool SaveEncoded(const SaveTarget &target, int32_t quality) {
        const KitImage *pImage = ImageToSave();
        return pImage && SaveEncodedWithin(*pImage, target, quality, 0, nullptr) == SizedSave::Written;
    }

    // The image lent for saving; null when none was lent or it has no
    // pixels, which no writer can save.
    const KitImage *ImageToSave() const {
        const KitImage *pImage = m_SaveList.empty() ? nullptr : m_SaveList.front();
        return pImage && !pImage->IsEmpty() ? pImage : nullptr;
    }

    // The frame every writer shares: opens a temporary file for target (in
    // its folder, held open from here to the rename), lets encode(FILE *)
    // write the whole file to it and renames it over target only when
    // encode returned true and every write succeeded. Otherwise the
    // temporary file goes and an old file at target stays as it was. Checks
    // that refuse a picture the format cannot hold belong before the call,
    // so that a refused save never creates a file.
    template <typename Encode>
    static bool SaveStream(const SaveTarget &target, Encode encode) {
        AtomicFileWriter out;
        return out.Open(target) && encode(out.Stream()) && out.Commit();
    }

private:
    std::vector<const KitImage *> m_SaveList;
    std::vector<uint8_t> m_profileOfLoad;
    bool m_bProfileOfLoadKept = false;
};

}  // namespace kit

#endif

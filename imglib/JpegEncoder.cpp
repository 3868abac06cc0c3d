// JPEG writing (JpegEncoder.h): one encoder, to a file or to memory, and
// the save within a size limit on files built in memory.
//
// Writing reads the image's rows in place, always with Huffman tables made
// for the picture (optimize_coding): the same coefficients in fewer bytes,
// so the decoded pixels are those of the standard tables. A progressive
// file carries the same coefficients too. An error of libjpeg jumps back
// to the setjmp of the job (JpegErrors.h); everything the encode changes
// after it lives in the heap job.
#include "JpegEncoder.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

// jpeglib.h first (JpegErrors.h): it brings jconfig.h, whose settings decide
// which warnings jerror.h numbers, so the codes match the library's own.
#include "JpegErrors.h"
#include <jerror.h>

#include "FileIo.h"
#include "JpegMetadata.h"
#include "LastError.h"
#include "PixelRows.h"

namespace kit {

namespace {

// The compressor's destination when the file is built in memory: the
// bytes grow into the caller's JpegBytes, which keeps its block from one
// encode to the next.
struct MemoryDestination {
    jpeg_destination_mgr pub;
    JpegBytes *pBytes;
};

void InitMemoryDestination(j_compress_ptr pInfo) {
    MemoryDestination *pDest = reinterpret_cast<MemoryDestination *>(pInfo->dest);
    JpegBytes &bytes = *pDest->pBytes;
    // libjpeg stores a byte before it asks for room, so the block is never
    // empty: the first holds 64 KiB.
    if (!bytes.Reserve(1))
        ERREXIT1(pInfo, JERR_OUT_OF_MEMORY, 10);
    bytes.size = 0;
    pDest->pub.next_output_byte = bytes.pData;
    pDest->pub.free_in_buffer = bytes.capacity;
}

// Called when the block is full (all of it written): doubles it.
boolean GrowMemoryDestination(j_compress_ptr pInfo) {
    MemoryDestination *pDest = reinterpret_cast<MemoryDestination *>(pInfo->dest);
    JpegBytes &bytes = *pDest->pBytes;
    const size_t used = bytes.capacity;
    if (!bytes.Reserve(used * 2))
        ERREXIT1(pInfo, JERR_OUT_OF_MEMORY, 11);
    pDest->pub.next_output_byte = bytes.pData + used;
    pDest->pub.free_in_buffer = bytes.capacity - used;
    return TRUE;
}

void TermMemoryDestination(j_compress_ptr pInfo) {
    MemoryDestination *pDest = reinterpret_cast<MemoryDestination *>(pInfo->dest);
    pDest->pBytes->size = pDest->pBytes->capacity - pDest->pub.free_in_buffer;
}

void UseMemoryDestination(j_compress_ptr pInfo, JpegBytes *pBytes) {
    MemoryDestination *pDest = static_cast<MemoryDestination *>((*pInfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(pInfo), JPOOL_PERMANENT, sizeof(MemoryDestination)));
    pDest->pBytes = pBytes;
    pDest->pub.init_destination = InitMemoryDestination;
    pDest->pub.empty_output_buffer = GrowMemoryDestination;
    pDest->pub.term_destination = TermMemoryDestination;
    pInfo->dest = &pDest->pub;
}

struct EncodeJob {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    FILE *pFile = nullptr;         // the file written, or
    JpegBytes *pMemory = nullptr;  // the memory the file is built in
    const KitImage *pImage = nullptr;
    int quality = 75;
    bool progressive = false;
};

enum class Feed { Bgr, Bgrx, Grey, ConvertGrey, ConvertBgr };

bool RunEncode(EncodeJob *const pJob) {
    jpeg_compress_struct *const pInfo = &pJob->cinfo;
    const KitImage &image = *pJob->pImage;
    InstallErrorManager(&pJob->err, RASTREL_ERR_WRITE);
    pInfo->err = &pJob->err.pub;
    if (setjmp(pJob->err.jump)) {
        jpeg_destroy_compress(pInfo);
        return false;
    }
    jpeg_create_compress(pInfo);
    if (pJob->pMemory)
        UseMemoryDestination(pInfo, pJob->pMemory);
    else
        jpeg_stdio_dest(pInfo, pJob->pFile);

    Feed feed = Feed::ConvertBgr;
    bool identity = false;
    if (image.BitsPerPixel() == 24)
        feed = Feed::Bgr;
    else if (image.BitsPerPixel() == 32)
        feed = Feed::Bgrx;
    else if (image.BitsPerPixel() <= 8 && PaletteIsGrey(image, &identity))
        feed = identity && image.BitsPerPixel() == 8 ? Feed::Grey : Feed::ConvertGrey;
    const bool grey = feed == Feed::Grey || feed == Feed::ConvertGrey;

    pInfo->image_width = JDIMENSION(image.Width());
    pInfo->image_height = JDIMENSION(image.Height());
    pInfo->input_components = grey ? 1 : (feed == Feed::Bgrx ? 4 : 3);
    pInfo->in_color_space = grey ? JCS_GRAYSCALE : (feed == Feed::Bgrx ? JCS_EXT_BGRX : JCS_EXT_BGR);
    jpeg_set_defaults(pInfo);
    jpeg_set_quality(pInfo, pJob->quality, TRUE);
    pInfo->optimize_coding = TRUE;
    if (pJob->progressive)
        jpeg_simple_progression(pInfo);
    const BITMAPINFOHEADER &hdr = image.Header();
    if (hdr.biXPelsPerMeter > 0 && hdr.biYPelsPerMeter > 0 && hdr.biXPelsPerMeter < 6553500 &&
        hdr.biYPelsPerMeter < 6553500) {
        pInfo->density_unit = 2;  // per centimetre
        pInfo->X_density = static_cast<UINT16>((hdr.biXPelsPerMeter + 50) / 100);
        pInfo->Y_density = static_cast<UINT16>((hdr.biYPelsPerMeter + 50) / 100);
    }
    jpeg_start_compress(pInfo, TRUE);
    WriteJpegMetadata(pInfo, image.Metadata().get());

    JSAMPARRAY scratch = nullptr;
    if (feed == Feed::ConvertBgr || feed == Feed::ConvertGrey)
        scratch = (*pInfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(pInfo), JPOOL_IMAGE,
                                              pInfo->image_width * 3, 1);
    while (pInfo->next_scanline < pInfo->image_height) {
        const JDIMENSION y = pInfo->next_scanline;
        if (scratch) {
            if (feed == Feed::ConvertGrey)
                RowToGrey(image, int32_t(y), scratch[0]);
            else
                RowToBgr(image, int32_t(y), scratch[0]);
            jpeg_write_scanlines(pInfo, scratch, 1);
        } else {
            JSAMPARRAY rows = const_cast<JSAMPARRAY>(image.Rows()) + y;
            jpeg_write_scanlines(pInfo, rows, pInfo->image_height - y);
        }
    }
    jpeg_finish_compress(pInfo);
    jpeg_destroy_compress(pInfo);
    return true;
}

bool Encode(const KitImage &image, int32_t quality, bool progressive, FILE *pFile,
            JpegBytes *pMemory) {
    if (image.IsEmpty())
        return false;
    std::unique_ptr<EncodeJob> job(new (std::nothrow) EncodeJob);
    if (!job) {
        NoteOutOfMemory();
        return false;
    }
    job->pFile = pFile;
    job->pMemory = pMemory;
    job->pImage = &image;
    job->quality = ClampQuality(quality);
    job->progressive = progressive;
    return RunEncode(job.get());
}

}  // namespace

bool EncodeJpegToFile(const KitImage &image, int32_t quality, bool progressive, FILE *pFile) {
    return pFile && Encode(image, quality, progressive, pFile, nullptr);
}

bool EncodeJpegToMemory(const KitImage &image, int32_t quality, bool progressive, JpegBytes *pOut) {
    if (!pOut)
        return false;
    pOut->size = 0;
    const bool ok = Encode(image, quality, progressive, nullptr, pOut);
    if (!ok)
        pOut->size = 0;
    return ok;
}

namespace {

// libjpeg's table scale at a quality (5000 / q below 50, 200 - 2q above),
// along whose logarithm a JPEG's size falls nearly in a straight line.
double JpegLogScale(int quality) {
    const double scale = quality < 50 ? 5000.0 / quality : 200.0 - 2.0 * quality;
    return std::log(scale < 1.0 ? 1.0 : scale);
}

double JpegQualityAt(double logScale) {
    const double scale = std::exp(logScale);
    return scale >= 100.0 ? 5000.0 / scale : (200.0 - scale) / 2.0;
}

}  // namespace

SizedSave SaveJpegWithin(const KitImage &image, const SaveTarget &target, int32_t quality, bool progressive,
                         uint64_t maxBytes, int32_t *pQualityUsed) {
    if (image.IsEmpty() || !target.name)
        return SizedSave::Failed;
    const int top = ClampQuality(quality);
    if (maxBytes == 0) {
        AtomicFileWriter out;
        if (!out.Open(target) || !EncodeJpegToFile(image, top, progressive, out.Stream()) ||
            !out.Commit())
            return SizedSave::Failed;
        if (pQualityUsed)
            *pQualityUsed = top;
        return SizedSave::Written;
    }
    QualitySearch search;
    search.encode = [&](int q, EncodedBytes *pOut) { return EncodeJpegToMemory(image, q, progressive, pOut); };
    search.scale = JpegLogScale;
    search.quality = JpegQualityAt;
    search.typicalSlope = -0.6;  // log(size) against log(scale), on photos
    return SaveWithin(search, target, top, maxBytes, pQualityUsed);
}

}  // namespace kit

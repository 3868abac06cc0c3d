// JPEG through libjpeg-turbo's libjpeg interface.
//
// Colour pictures decode straight into the image's rows as blue, green, red
// (JCS_EXT_BGR); grey ones as 8-bit with the grey palette; CMYK and YCCK
// ones are turned into 24-bit BGR. The handler writes through the encoder
// of JpegEncoder.h.
//
// libjpeg reports errors by calling error_exit, which must not return: it
// jumps back to the setjmp of the call (JpegErrors.h). Everything the
// decoding changes after setjmp lives in a heap job, so nothing is left
// indeterminate, and the frames the jump skips are libjpeg's own C frames.
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// jpeglib.h first: it brings jconfig.h, whose settings decide which
// warnings jerror.h numbers, so the codes match the library's own.
#include <jpeglib.h>
#include <jerror.h>
#include <jpegint.h>  // the inverse-DCT module's entry points, which the probe empties

#include "ColourProfile.h"
#include "FileIo.h"
#include "FormatHandler.h"
#include "JpegBlockMemory.h"
#include "JpegEncoder.h"
#include "JpegErrors.h"
#include "JpegReader.h"
#include "JpegMetadata.h"
#include "LastError.h"

namespace kit {

namespace {

// A progressive file may spread its coefficients over many scans, and each
// scan is decoded over the whole picture. Real encoders write ten or so;
// past kMaxScans (the limit TurboJPEG sets for the same reason) the file is
// refused. The monitor runs as the input is consumed, so the refusal comes
// at the first scan past the limit.
constexpr int kMaxScans = 500;

void CheckScanCount(j_common_ptr pInfo) {
    if (!pInfo->is_decompressor)
        return;
    j_decompress_ptr pDecompress = reinterpret_cast<j_decompress_ptr>(pInfo);
    if (pDecompress->input_scan_number > kMaxScans) {
        NoteErrorF(RASTREL_ERR_DAMAGED, "progressive JPEG of more than %d scans", kMaxScans);
        JumpOut(pInfo);
    }
}

int32_t PelsPerMeter(unsigned unit, unsigned density) {
    if (unit == 1)
        return static_cast<int32_t>((density * 10000u + 127u) / 254u);  // per inch
    if (unit == 2)
        return static_cast<int32_t>(density * 100u);  // per centimetre
    return 0;
}

// libjpeg's stdio source reads 4 KiB at a time, while its Huffman decoder
// takes its fast path only with 512 bytes per block of the MCU in the buffer
// (3 KiB for 4:2:0 colour), so most MCUs took the slow path. With a larger
// buffer nearly all take the fast one. The end of the file is met as
// libjpeg's own source meets it: an empty file is an error; otherwise a
// warning (which makes the file broken here) and a fake EOI.
constexpr size_t kInputBufferBytes = 128 * 1024;

struct FileSource {
    jpeg_source_mgr pub;
    FILE *pFile;
    JOCTET *pBuffer;
    bool bStartOfFile;
};

void InitSource(j_decompress_ptr pInfo) {
    reinterpret_cast<FileSource *>(pInfo->src)->bStartOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr pInfo) {
    FileSource *pSrc = reinterpret_cast<FileSource *>(pInfo->src);
    size_t count = std::fread(pSrc->pBuffer, 1, kInputBufferBytes, pSrc->pFile);
    if (count == 0 && std::ferror(pSrc->pFile))
        NoteSystemError(errno ? errno : EIO, RASTREL_ERR_READ);  // the reason, before the end's
    if (count == 0) {
        if (pSrc->bStartOfFile)
            ERREXIT(pInfo, JERR_INPUT_EMPTY);
        WARNMS(pInfo, JWRN_JPEG_EOF);
        pSrc->pBuffer[0] = 0xFF;
        pSrc->pBuffer[1] = JPEG_EOI;
        count = 2;
    }
    pSrc->pub.next_input_byte = pSrc->pBuffer;
    pSrc->pub.bytes_in_buffer = count;
    pSrc->bStartOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr pInfo, long count) {
    jpeg_source_mgr *pSrc = pInfo->src;
    if (count <= 0)
        return;
    while (static_cast<size_t>(count) > pSrc->bytes_in_buffer) {
        count -= static_cast<long>(pSrc->bytes_in_buffer);
        FillInputBuffer(pInfo);
    }
    pSrc->next_input_byte += count;
    pSrc->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// Installs the source on pInfo; its memory belongs to pInfo's pools.
void UseFileSource(j_decompress_ptr pInfo, FILE *pFile) {
    j_common_ptr pCommon = reinterpret_cast<j_common_ptr>(pInfo);
    FileSource *pSrc = static_cast<FileSource *>(
        (*pInfo->mem->alloc_small)(pCommon, JPOOL_PERMANENT, sizeof(FileSource)));
    pSrc->pBuffer = static_cast<JOCTET *>(
        (*pInfo->mem->alloc_large)(pCommon, JPOOL_PERMANENT, kInputBufferBytes));
    pSrc->pFile = pFile;
    pSrc->bStartOfFile = true;
    pSrc->pub.init_source = InitSource;
    pSrc->pub.fill_input_buffer = FillInputBuffer;
    pSrc->pub.skip_input_data = SkipInputData;
    pSrc->pub.resync_to_restart = jpeg_resync_to_restart;
    pSrc->pub.term_source = TermSource;
    pSrc->pub.bytes_in_buffer = 0;
    pSrc->pub.next_input_byte = nullptr;
    pInfo->src = &pSrc->pub;
}

// What the header tells of a load for use, followed by a stretch to
// width x height (LoadEstimate.h); nothing past the header is read.
struct FactsJob final : JpegReadJob {
    bool Decode(jpeg_decompress_struct *pInfo) override {
        LoadFacts &facts = *pFacts;
        if (use == LoadUse::Stretched && SampledJpegFootprint(pInfo, width, height, &facts.decoderBytes)) {
            facts.stretched = true;
            return true;
        }
        unsigned denom = 1;
        if (use == LoadUse::Probe)
            denom = 8;
        else if (use == LoadUse::Smooth)
            denom = JpegScaleFor(pInfo->image_width, pInfo->image_height, width, height);
        facts.width = (int64_t(pInfo->image_width) + denom - 1) / denom;
        facts.height = (int64_t(pInfo->image_height) + denom - 1) / denom;
        facts.bytesPerPixel = pInfo->jpeg_color_space == JCS_GRAYSCALE ? 1 : 3;
        facts.decoderBytes = JpegCoefficientBytes(pInfo);
        // CMYK goes through one row of four samples a pixel.
        if (pInfo->jpeg_color_space == JCS_CMYK || pInfo->jpeg_color_space == JCS_YCCK)
            facts.decoderBytes += uint64_t(facts.width) * 4;
        return true;
    }

    LoadFacts *pFacts = nullptr;
    LoadUse use = LoadUse::Probe;
    int32_t width = 0;
    int32_t height = 0;
};

// The whole file into pImage. A probe (pImage null) reads and checks every
// coefficient the same way, through the same code of the library, but
// transforms none of them: its output (at 1/8 scale, a pixel a block) is
// thrown away, so only the entropy decoding, the scans and the markers are
// left to fail on, and they are the same as the full decode's.
struct DecodeJob final : JpegReadJob {
    bool Decode(jpeg_decompress_struct *pInfo) override;

    KitImage *pImage = nullptr;  // null for a probe
    // With toSrgb, a CMYK or YCCK picture goes through the profile the file
    // holds (when it holds a CMYK one) instead of the plain inversion.
    bool toSrgb = false;
    std::vector<uint8_t> profile;
    CmykToSrgb cmykToSrgb;
    int32_t fitWidth = 0;        // above 0: the size the picture will be
    int32_t fitHeight = 0;       // shrunk to, for a decode at a reduced scale
    int32_t width = 0;
    int32_t height = 0;
};

void NoInverseTransform(j_decompress_ptr, jpeg_component_info *, JCOEFPTR, JSAMPARRAY, JDIMENSION) {}

// After jpeg_start_decompress: every block's transform does nothing (the
// library's other stages still run, on whatever the rows held).
void SkipInverseTransform(j_decompress_ptr pInfo) {
    for (int c = 0; c < pInfo->num_components && c < MAX_COMPONENTS; ++c)
        pInfo->idct->inverse_DCT[c] = NoInverseTransform;
}

// CMYK as Adobe writes it is stored inverted (255 = no ink).
void CmykRowToBgr(const uint8_t *pCmyk, uint8_t *pBgr, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, pCmyk += 4, pBgr += 3) {
        unsigned c = pCmyk[0], m = pCmyk[1], y = pCmyk[2], k = pCmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        pBgr[0] = static_cast<uint8_t>((y * k + 127) / 255);
        pBgr[1] = static_cast<uint8_t>((m * k + 127) / 255);
        pBgr[2] = static_cast<uint8_t>((c * k + 127) / 255);
    }
}

bool DecodeJob::Decode(jpeg_decompress_struct *pInfo) {
    width = static_cast<int32_t>(pInfo->image_width);
    height = static_cast<int32_t>(pInfo->image_height);

    int bpp = 24;
    bool cmyk = false;
    switch (pInfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
        pInfo->out_color_space = JCS_GRAYSCALE;
        bpp = 8;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        pInfo->out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default:
        pInfo->out_color_space = JCS_EXT_BGR;
        break;
    }
    if (!pImage) {
        pInfo->scale_num = 1;
        pInfo->scale_denom = 8;
    } else {
        pInfo->scale_denom = JpegScaleFor(pInfo->image_width, pInfo->image_height, fitWidth,
                                          fitHeight);
        jpeg_calc_output_dimensions(pInfo);
        // A picture that will be shrunk to half its decoded size or less
        // keeps none of its finest detail: the colour planes are widened by
        // repeating their samples instead of interpolating them (a tenth or
        // so of the decode), and the filter after the decode evens that out.
        if (fitWidth > 0 && fitHeight > 0 &&
            pInfo->output_width >= 2 * JDIMENSION(fitWidth) &&
            pInfo->output_height >= 2 * JDIMENSION(fitHeight)) {
            pInfo->do_fancy_upsampling = FALSE;
            jpeg_calc_output_dimensions(pInfo);
        }
        // Every row is written by the decoder; an incomplete decode is
        // discarded.
        if (!pImage->CreateToOverwrite(int32_t(pInfo->output_width), int32_t(pInfo->output_height),
                                       bpp))
            return false;
        pImage->Header().biXPelsPerMeter = PelsPerMeter(pInfo->density_unit, pInfo->X_density);
        pImage->Header().biYPelsPerMeter = PelsPerMeter(pInfo->density_unit, pInfo->Y_density);
    }

    const bool throughProfile = cmyk && pImage && toSrgb && cmykToSrgb.Open(profile, pInfo->saw_Adobe_marker);
    jpeg_start_decompress(pInfo);
    if (!pImage)
        SkipInverseTransform(pInfo);
    JSAMPARRAY scratch = nullptr;
    if (!pImage || cmyk) {
        const JDIMENSION rowBytes = pInfo->output_width * JDIMENSION(pInfo->output_components);
        scratch = (*pInfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(pInfo), JPOOL_IMAGE,
                                              rowBytes, 1);
    }
    while (pInfo->output_scanline < pInfo->output_height) {
        const JDIMENSION y = pInfo->output_scanline;
        if (scratch) {
            if (jpeg_read_scanlines(pInfo, scratch, 1) != 1)
                break;
            if (pImage && throughProfile)
                cmykToSrgb.Row(scratch[0], pImage->Row(int32_t(y)), pInfo->output_width);
            else if (pImage)
                CmykRowToBgr(scratch[0], pImage->Row(int32_t(y)), pInfo->output_width,
                             pInfo->saw_Adobe_marker);
        } else {
            JSAMPARRAY rows = const_cast<JSAMPARRAY>(pImage->Rows()) + y;
            if (jpeg_read_scanlines(pInfo, rows, pInfo->output_height - y) == 0)
                break;
        }
    }
    const bool complete = pInfo->output_scanline == pInfo->output_height;
    if (complete)
        jpeg_finish_decompress(pInfo);
    else
        NoteError(RASTREL_ERR_DAMAGED, "the picture's rows end early");
    return complete;
}

class FormatHandler_Jpeg : public FormatHandler {
public:
    bool LoadFile(const char *path) override { return LoadFileForSize(path, 0, 0); }

    bool LoadFileForSize(const char *path, int32_t width, int32_t height) override {
        std::unique_ptr<KitImage> image(new (std::nothrow) KitImage);
        if (!image)
            return false;
        int32_t storedWidth = 0, storedHeight = 0;
        std::vector<uint8_t> profile;
        if (!Decode(path, image.get(), &storedWidth, &storedHeight, width, height, m_bToSrgb ? &profile : nullptr) ||
            !AddFrame(std::move(image)))
            return false;
        if (m_bToSrgb)
            KeepProfileOfLoad(std::move(profile));
        return true;
    }

    bool ReadLoadFacts(const char *path, LoadUse use, int32_t width, int32_t height,
                       LoadFacts *pFacts) override {
        std::unique_ptr<FactsJob> job(new (std::nothrow) FactsJob);
        if (!job) {
            NoteOutOfMemory();
            return false;
        }
        job->pFacts = pFacts;
        job->use = use;
        job->width = width;
        job->height = height;
        return RunJpegReadJobOnPath(path, job.get(), false);
    }

    bool ProbeFile(const char *path, int32_t *pWidth, int32_t *pHeight) override {
        return Decode(path, nullptr, pWidth, pHeight);
    }

    bool SaveFile(const SaveTarget &target, int32_t flag) override {
        const KitImage *pImage = ImageToSave();
        if (!pImage)
            return false;
        return SaveStream(target, [&](FILE *pFile) { return EncodeJpegToFile(*pImage, flag, false, pFile); });
    }

private:
    // pProfile, for a load into sRGB: receives the file's colour profile
    // (empty for none), which the decode reads first.
    static bool Decode(const char *path, KitImage *pImage, int32_t *pWidth, int32_t *pHeight,
                       int32_t fitWidth = 0, int32_t fitHeight = 0, std::vector<uint8_t> *pProfile = nullptr) {
        std::unique_ptr<DecodeJob> job(new (std::nothrow) DecodeJob);
        if (!job) {
            NoteOutOfMemory();
            return false;
        }
        if (pProfile) {
            // The markers are read before the decode's own pass: a CMYK
            // picture's colours need its profile from the first row on.
            std::shared_ptr<const ImageMetadata> pRead;
            if (ReadJpegMetadata(path, kMetadataIcc, &pRead) == MarkerRead::Done && pRead)
                job->profile = pRead->icc;
            job->toSrgb = !job->profile.empty();
        }
        job->pImage = pImage;
        job->fitWidth = fitWidth;
        job->fitHeight = fitHeight;
        // The full decode keeps libjpeg's own memory: a thread showing one
        // large picture does not hold its coefficients afterwards.
        if (!RunJpegReadJobOnPath(path, job.get(), false))
            return false;
        *pWidth = job->width;
        *pHeight = job->height;
        if (pProfile)
            pProfile->swap(job->profile);
        return true;
    }
};

struct ReadJobFrame {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    jpeg_progress_mgr progress;
    JpegBlockMemory blockMemory;
};

bool RunReadJob(ReadJobFrame *const pFrame, FILE *pFile, JpegReadJob *pJob, bool reuseThreadMemory) {
    jpeg_decompress_struct *const pInfo = &pFrame->cinfo;
    InstallErrorManager(&pFrame->err, RASTREL_ERR_DAMAGED);
    pInfo->err = &pFrame->err.pub;
    if (setjmp(pFrame->err.jump)) {
        jpeg_destroy_decompress(pInfo);
        return false;
    }
    jpeg_create_decompress(pInfo);
    if (reuseThreadMemory)
        UseThreadBlockMemory(pInfo, &pFrame->blockMemory);
    pFrame->progress = jpeg_progress_mgr{};
    pFrame->progress.progress_monitor = CheckScanCount;
    pInfo->progress = &pFrame->progress;
    UseFileSource(pInfo, pFile);
    jpeg_read_header(pInfo, TRUE);
    const bool ok = CheckPictureSize(pInfo->image_width, pInfo->image_height, 24) && pJob->Decode(pInfo);
    jpeg_destroy_decompress(pInfo);
    return ok;
}

}  // namespace

bool RunJpegReadJob(FILE *pFile, JpegReadJob *pJob, bool reuseThreadMemory) {
    std::unique_ptr<ReadJobFrame> frame(new (std::nothrow) ReadJobFrame);
    if (!frame || !pJob) {
        NoteOutOfMemory();
        return false;
    }
    return pFile && RunReadJob(frame.get(), pFile, pJob, reuseThreadMemory);
}

bool RunJpegReadJobOnPath(const char *path, JpegReadJob *pJob, bool reuseThreadMemory) {
    FILE *pFile = OpenRegularFile(path);
    if (!pFile)
        return false;
    const bool ok = RunJpegReadJob(pFile, pJob, reuseThreadMemory);
    std::fclose(pFile);
    return ok;
}

int32_t JpegPelsPerMeter(unsigned unit, unsigned density) { return PelsPerMeter(unit, density); }

unsigned JpegScaleFor(JDIMENSION width, JDIMENSION height, int32_t fitWidth, int32_t fitHeight) {
    if (fitWidth <= 0 || fitHeight <= 0)
        return 1;
    for (unsigned denom = 8; denom > 1; denom /= 2) {
        const uint64_t reducedWidth = (uint64_t(width) + denom - 1) / denom;
        const uint64_t reducedHeight = (uint64_t(height) + denom - 1) / denom;
        if (reducedWidth >= 2 * uint64_t(fitWidth) && reducedHeight >= 2 * uint64_t(fitHeight))
            return denom;
    }
    return 1;
}

uint64_t JpegCoefficientBytes(const jpeg_decompress_struct *pInfo) {
    if (!jpeg_has_multiple_scans(const_cast<jpeg_decompress_struct *>(pInfo)))
        return 0;
    // libjpeg's whole-picture coefficient arrays: each component's blocks,
    // rounded up to whole MCUs, of 64 coefficients of 2 bytes.
    uint64_t bytes = 0;
    for (int c = 0; c < pInfo->num_components; ++c) {
        const jpeg_component_info &comp = pInfo->comp_info[c];
        const uint64_t h = uint64_t(comp.h_samp_factor), v = uint64_t(comp.v_samp_factor);
        const uint64_t wide = (uint64_t(comp.width_in_blocks) + h - 1) / h * h;
        const uint64_t high = (uint64_t(comp.height_in_blocks) + v - 1) / v * v;
        bytes += wide * high * sizeof(JBLOCK);
    }
    return bytes;
}

bool JpegDecodesInPlanes(const jpeg_decompress_struct *pInfo) {
    const J_COLOR_SPACE space = pInfo->jpeg_color_space;
    const bool grey = space == JCS_GRAYSCALE && pInfo->num_components == 1;
    const bool colour = (space == JCS_YCbCr || space == JCS_RGB) && pInfo->num_components == 3;
    if (!grey && !colour)
        return false;
    for (int c = 0; c < pInfo->num_components; ++c) {
        const jpeg_component_info &comp = pInfo->comp_info[c];
        if (pInfo->max_h_samp_factor % comp.h_samp_factor != 0 ||
            pInfo->max_v_samp_factor % comp.v_samp_factor != 0)
            return false;
    }
    return true;
}

std::unique_ptr<FormatHandler> NewJpegHandler() {
    return std::unique_ptr<FormatHandler>(new (std::nothrow) FormatHandler_Jpeg);
}

}  // namespace kit

// A JPEG re-coded without decoding its pixels: its coefficients read and
// written again with Huffman tables made for them (and in progressive
// scans when asked), as jpegtran does, so the pixels stay exactly the same.
// The markers the caller gives are written again; the others are left out.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>

#include "JpegEncoder.h"
#include "JpegMetadata.h"
#include "JpegReader.h"
#include "LastError.h"

namespace kit {

namespace {

struct RecodeJob final : JpegReadJob {
    ~RecodeJob() override {
        if (created)
            jpeg_destroy_compress(&cinfo);
        std::free(pOutput);
    }

    bool Decode(jpeg_decompress_struct *pInfo) override {
        jvirt_barray_ptr *pCoefficients = jpeg_read_coefficients(pInfo);
        // An error of the compressor jumps back as the reader's do.
        cinfo.err = pInfo->err;
        jpeg_create_compress(&cinfo);
        created = true;
        jpeg_copy_critical_parameters(pInfo, &cinfo);
        cinfo.optimize_coding = TRUE;
        if (progressive)
            jpeg_simple_progression(&cinfo);
        jpeg_mem_dest(&cinfo, &pOutput, &outputSize);
        jpeg_write_coefficients(&cinfo, pCoefficients);
        WriteJpegMetadata(&cinfo, pMarkers);
        jpeg_finish_compress(&cinfo);
        jpeg_finish_decompress(pInfo);
        return true;
    }

    const ImageMetadata *pMarkers = nullptr;
    bool progressive = false;
    jpeg_compress_struct cinfo{};
    bool created = false;
    unsigned char *pOutput = nullptr;
    unsigned long outputSize = 0;
};

}  // namespace

bool RecodeJpegLossless(const char *path, bool progressive, const ImageMetadata &markers, EncodedBytes *pOut) {
    std::unique_ptr<RecodeJob> job(new (std::nothrow) RecodeJob);
    if (!job) {
        NoteOutOfMemory();
        return false;
    }
    job->pMarkers = &markers;
    job->progressive = progressive;
    if (!RunJpegReadJobOnPath(path, job.get(), false))
        return false;
    if (!pOut->Assign(job->pOutput, job->outputSize)) {
        NoteOutOfMemory();
        return false;
    }
    return true;
}

}  // namespace kit

/*
 * Builds synthetic pictures, flattens them to a common RGBA form and measures how far two of them
 * lie apart, so that a picture can be compared after a trip through a codec. Rgba makes plain byte
 * vectors, four bytes a pixel, and the two difference functions walk them. ReferenceDecode starts
 * outside decoders through the shell, by way of Quoted and Run, while WriteHeicWithCodePoints
 * calls libheif itself. No state is kept between calls, and failure is told by the return value.
 */
#include "FormatsTestSupport.h"

#include <algorithm>
#include <cstdlib>

#include <libheif/heif.h>

namespace formats {

const char *LayoutName(Layout layout) {
    return layout == Layout::Grey ? "grey" : (layout == Layout::Rgb ? "rgb" : "rgba");
}

void MakePicture(int32_t width, int32_t height, Layout layout, kit::KitImage *pImage) {
    const int bpp = layout == Layout::Grey ? 8 : (layout == Layout::Rgb ? 24 : 32);
    pImage->Create(width, height, bpp);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *p = pImage->Row(y);
        for (int32_t x = 0; x < width; ++x) {
            // Red ramps left to right and green top to bottom, reaching 255 at the far edge; the
            // guards keep a one-pixel side from dividing by zero.
            const int r = x * 255 / (width > 1 ? width - 1 : 1), g = y * 255 / (height > 1 ? height - 1 : 1);
            // The parity of the 8-pixel squares takes 12 off blue in every other square, a faint
            // checkerboard. At (0, 0) r and g are 0 and the parity is even, so b = 255 - 6 - 6 =
            // 243.
            const int b = 255 - (r + g) / 2 + ((x / 8 + y / 8) % 2 ? 6 : -6) - 6;
            if (layout == Layout::Grey) {
                *p++ = uint8_t((r + g + b) / 3);
                continue;
            }
            *p++ = uint8_t(b);
            *p++ = uint8_t(g);
            *p++ = uint8_t(r);
            // Alpha starts at 64 and stays below 255, as x + y never reaches width + height: the
            // last pixel of a 16 x 16 picture gets 64 + 30 * 191 / 32 = 243.
            if (layout == Layout::Rgba)
                *p++ = uint8_t(64 + (x + y) * 191 / (width + height));
        }
    }
}

std::vector<uint8_t> Rgba(const kit::KitImage &image) {
    std::vector<uint8_t> out;
    const int bpp = image.BitsPerPixel();
    for (int32_t y = 0; y < image.Height(); ++y) {
        const uint8_t *p = image.Row(y);
        for (int32_t x = 0; x < image.Width(); ++x) {
            // An 8-bit sample is an index, so its colour comes from the palette; wider pixels hold
            // blue, green, red in memory and are turned round here.
            if (bpp == 8) {
                const RGBQUAD &q = image.Palette()[p[x]];
                out.insert(out.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue, 255});
            } else {
                const uint8_t *px = p + x * (bpp / 8);
                out.insert(out.end(), {px[2], px[1], px[0], uint8_t(bpp == 32 ? px[3] : 255)});
            }
        }
    }
    return out;
}

// Starts at channel c and steps a whole pixel. Pictures of unequal size, or empty ones, give 1e9,
// far above the 255 a real mean can reach, so a check against an upper limit fails.
double MeanDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int c) {
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (size_t i = size_t(c); i < a.size(); i += 4)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size() / 4);
}

// Unequal sizes give 1 << 20, beyond any byte difference; two empty pictures count as equal here,
// unlike in MeanDifference.
int LargestDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    if (a.size() != b.size())
        return 1 << 20;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

// Single quotes keep a path with spaces one shell word.
std::string Quoted(const std::string &path) { return "'" + path + "'"; }

// Standard output is redirected first, so that 2>&1 sends errors to the same place. A tool that is
// not installed also makes the shell exit nonzero, hence false.
bool Run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The choice rests on ext, not on the file's content, and an unknown ext is false without running
// anything. Apart from dwebp, the tools pick the output format from the extension of out, so it
// should end in .png.
bool ReferenceDecode(const std::string &ext, const std::string &path, const std::string &out) {
    if (ext == "webp")
        return Run("dwebp " + Quoted(path) + " -o " + Quoted(out));
    if (ext == "avif")
        return Run("avifdec " + Quoted(path) + " " + Quoted(out));
    if (ext == "jxl")
        return Run("djxl " + Quoted(path) + " " + Quoted(out));
    if (ext == "heic")
        return Run("heif-convert " + Quoted(path) + " " + Quoted(out));
    return false;
}

bool WriteHeicWithCodePoints(const kit::KitImage &image, int primaries, int transfer, int matrix,
                             const std::string &path) {
    // The copy below steps three bytes a pixel, so other depths are turned away before anything is
    // allocated.
    if (image.BitsPerPixel() != 24)
        return false;
    heif_context *pContext = heif_context_alloc();
    heif_image *pImage = nullptr;
    heif_encoder *pEncoder = nullptr;
    heif_color_profile_nclx *pNclx = heif_nclx_color_profile_alloc();
    heif_encoding_options *pOptions = heif_encoding_options_alloc();
    // Each && stops at the first failure, leaving later handles null for the cleanup to test.
    bool ok = pContext && pNclx && pOptions &&
              heif_image_create(image.Width(), image.Height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                                &pImage).code == heif_error_Ok &&
              heif_image_add_plane(pImage, heif_channel_interleaved, image.Width(), image.Height(), 8).code ==
                  heif_error_Ok;
    if (ok) {
        int stride = 0;
        uint8_t *pPlane = heif_image_get_plane(pImage, heif_channel_interleaved, &stride);
        for (int32_t y = 0; y < image.Height(); ++y)
            for (int32_t x = 0; x < image.Width(); ++x) {
                const uint8_t *pFrom = image.Row(y) + x * 3;  // blue, green, red
                // libheif may pad its rows, so they are found by stride rather than by width * 3.
                uint8_t *pTo = pPlane + size_t(y) * size_t(stride) + size_t(x) * 3;
                pTo[0] = pFrom[2], pTo[1] = pFrom[1], pTo[2] = pFrom[0];
            }
        pNclx->color_primaries = heif_color_primaries(primaries);
        pNclx->transfer_characteristics = heif_transfer_characteristics(transfer);
        pNclx->matrix_coefficients = heif_matrix_coefficients(matrix);
        pNclx->full_range_flag = 1;
        // libheif leaves the nclx box out unless told (for macOS's viewer).
        pOptions->output_nclx_profile = pNclx;
        pOptions->macOS_compatibility_workaround_no_nclx_profile = 0;
        // The order matters: encoding puts the picture into the context, which is then what gets
        // written to the file.
        ok = heif_image_set_nclx_color_profile(pImage, pNclx).code == heif_error_Ok &&
             heif_context_get_encoder_for_format(pContext, heif_compression_HEVC, &pEncoder).code == heif_error_Ok &&
             heif_encoder_set_lossy_quality(pEncoder, 90).code == heif_error_Ok &&
             heif_context_encode_image(pContext, pImage, pEncoder, pOptions, nullptr).code == heif_error_Ok &&
             heif_context_write_to_file(pContext, path.c_str()).code == heif_error_Ok;
    }
    // Success and failure both come through here, since nothing returns early after the
    // allocations.
    if (pEncoder)
        heif_encoder_release(pEncoder);
    if (pImage)
        heif_image_release(pImage);
    heif_encoding_options_free(pOptions);
    // The options merely borrowed this profile, so it is freed on its own, after the encoding that
    // reads it.
    heif_nclx_color_profile_free(pNclx);
    heif_context_free(pContext);
    return ok;
}

}  // namespace formats

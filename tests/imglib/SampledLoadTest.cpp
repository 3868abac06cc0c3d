// KitImage::LoadStretched against Load followed by Resize, byte for byte:
// JPEGs of every sampling the reader meets, baseline, progressive and with
// restart markers, reduced, enlarged and stretched on one axis only.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "TestPictures.h"
#include "TestSupport.h"
#include "KitImage.h"

using kit::KitImage;

namespace {

// Encode turns the kind into a component count (1 for Grey, 4 for Cmyk, 3 for the others) and into
// colour spaces. Ycc and Rgb are fed the same RGB rows; they differ only in the space the file
// stores.
enum class Kind { Grey, Ycc, Rgb, Cmyk };

struct Sampling {
    const char *name;
    Kind kind;
    int h0, v0;  // the first component's factors; the others are 1 x 1
};

// GivesTheBytesOfLoadThenResize walks the whole table, but FailsWhereLoadFailsAndKeepsTheImage
// picks 4:2:0 by its index 2, so new entries belong at the end.
const Sampling kSamplings[] = {
    {"4:4:4", Kind::Ycc, 1, 1}, {"4:2:2", Kind::Ycc, 2, 1}, {"4:2:0", Kind::Ycc, 2, 2},
    {"4:4:0", Kind::Ycc, 1, 2}, {"4:1:1", Kind::Ycc, 4, 1}, {"4:1:0", Kind::Ycc, 4, 2},
    {"RGB 2x2", Kind::Rgb, 2, 2}, {"grey", Kind::Grey, 1, 1}, {"grey 2x2", Kind::Grey, 2, 2},
    {"CMYK", Kind::Cmyk, 2, 2},
};

enum class Coding { Baseline, Progressive, Restarts };

// pub has to stay the first member: libjpeg hands error_exit only a pointer to the jpeg_error_mgr,
// and the cast back to ErrorJump works because both start at the same address.
struct ErrorJump {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// Detail on every scale (a hash of the position over slow gradients) so
// that the chroma filters' neighbours differ and rounding shows.
uint8_t Sample(int x, int y, int c) {
    const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ (uint32_t(c) * 83492791u);
    // The sum may pass 255 and wraps in the cast: at x = 102, y = 0, c = 0 the gradient alone is
    // 255 and the hash adds 0 to 63. The wrap puts hard edges into the wider pictures.
    return uint8_t((x * 5 + y * 3 + c * 60) / 2 + ((h >> 9) & 63));
}

// Gives the file's bytes, or an empty vector when libjpeg reports an error, which the caller has
// to check for.
support::Bytes Encode(int width, int height, const Sampling &s, Coding coding) {
    jpeg_compress_struct cinfo;
    ErrorJump err;
    cinfo.err = jpeg_std_error(&err.pub);
    // The library's default error_exit ends the process, and a replacement must not return to its
    // caller, so this one jumps back to the setjmp below.
    err.pub.error_exit = [](j_common_ptr p) { longjmp(reinterpret_cast<ErrorJump *>(p->err)->jump, 1); };
    unsigned char *pOut = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(pOut);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &pOut, &size);
    const int components = s.kind == Kind::Grey ? 1 : (s.kind == Kind::Cmyk ? 4 : 3);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    // Set before jpeg_set_defaults, which derives the file's colour space from it: RGB input
    // becomes YCbCr, grey and CMYK stay as they are.
    cinfo.in_color_space = s.kind == Kind::Grey ? JCS_GRAYSCALE : (s.kind == Kind::Cmyk ? JCS_CMYK : JCS_RGB);
    jpeg_set_defaults(&cinfo);
    // Undoes the YCbCr default so that the red, green and blue planes are stored directly. The
    // call also resets the sampling factors, so it has to come before the loop that sets them.
    if (s.kind == Kind::Rgb)
        jpeg_set_colorspace(&cinfo, JCS_RGB);
    jpeg_set_quality(&cinfo, 90, TRUE);
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = c == 0 ? s.h0 : 1;
        cinfo.comp_info[c].v_samp_factor = c == 0 ? s.v0 : 1;
    }
    // The scan script depends on the component count and the file's colour space, so both are
    // settled by now.
    if (coding == Coding::Progressive)
        jpeg_simple_progression(&cinfo);
    // The interval counts MCUs, not rows. At 4:2:0 an MCU is 16 pixels wide, so a 64 pixel row has
    // 4 of them and the markers fall in the middle of rows.
    if (coding == Coding::Restarts)
        cinfo.restart_interval = 3;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(width) * size_t(components));
    // jpeg_write_scanlines advances next_scanline, which serves as both the loop counter and the y
    // given to Sample.
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                row[size_t(x) * size_t(components) + size_t(c)] = Sample(x, int(cinfo.next_scanline), c);
        JSAMPROW pRow = row.data();
        jpeg_write_scanlines(&cinfo, &pRow, 1);
    }
    // Only finishing flushes the last bytes and settles pOut and size, so neither is read before
    // this.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Destroying the compressor does not release the buffer jpeg_mem_dest allocated; it is copied
    // here and then freed by hand.
    support::Bytes bytes(pOut, pOut + size);
    std::free(pOut);
    return bytes;
}

// Everything the two images hold: header, palette and every pixel byte.
void ExpectSameImage(const KitImage &a, const KitImage &b, const std::string &what) {
    ASSERT_EQ(std::memcmp(&a.Header(), &b.Header(), sizeof(BITMAPINFOHEADER)), 0) << what;
    ASSERT_EQ(a.PaletteSize(), b.PaletteSize()) << what;
    if (a.PaletteSize() > 0) {
        ASSERT_EQ(std::memcmp(a.Palette(), b.Palette(), size_t(a.PaletteSize()) * sizeof(RGBQUAD)), 0) << what;
    }
    // Equal sizes are asserted first, so the memcmp that follows stays inside both buffers.
    ASSERT_EQ(a.BitsSize(), b.BitsSize()) << what;
    ASSERT_EQ(std::memcmp(a.Bits(), b.Bits(), a.BitsSize()), 0) << what;
}

}  // namespace

TEST(LoadStretched, GivesTheBytesOfLoadThenResize) {
    struct Size {
        int w, h;
    };
    // Odd sizes leave partial blocks and MCUs at both edges; 2 and 3 wide
    // reach the width where the library stops filtering its chroma.
    const Size sources[] = {{1, 1}, {3, 2}, {5, 7}, {37, 19}, {64, 48}, {203, 131}};
    // 400 x 9 and 1 x 250 pull the axes in opposite directions: from 37 x 19 the first enlarges
    // the width and shrinks the height, the second does the reverse.
    const Size targets[] = {{1, 1}, {7, 5}, {20, 30}, {64, 48}, {97, 61}, {400, 9}, {1, 250}};
    support::TempDir dir;
    const std::string path = dir.File("picture.jpg");
    for (const Sampling &s : kSamplings)
        for (Coding coding : {Coding::Baseline, Coding::Progressive, Coding::Restarts})
            for (const Size &source : sources) {
                const support::Bytes file = Encode(source.w, source.h, s, coding);
                ASSERT_FALSE(file.empty());
                support::WriteFile(path, file);
                // Decoded once per source. Resize works in place, so each target starts from its
                // own copy of this image.
                KitImage full;
                ASSERT_TRUE(full.Load(path.c_str()));
                for (const Size &target : targets) {
                    const std::string what = std::string(s.name) + " coding " +
                                             std::to_string(int(coding)) + " " +
                                             std::to_string(source.w) + "x" + std::to_string(source.h) +
                                             " to " + std::to_string(target.w) + "x" +
                                             std::to_string(target.h);
                    KitImage expected;
                    ASSERT_TRUE(expected.CopyFrom(full));
                    ASSERT_TRUE(expected.Resize(target.w, target.h));
                    KitImage sampled;
                    int32_t width = 0, height = 0;
                    ASSERT_TRUE(sampled.LoadStretched(path.c_str(), target.w, target.h, &width, &height))
                        << what;
                    // The two outputs report the size of the picture in the file, not the size it
                    // was stretched to.
                    EXPECT_EQ(width, source.w);
                    EXPECT_EQ(height, source.h);
                    ExpectSameImage(sampled, expected, what);
                }
            }
}

// A file the full decode refuses is refused too, and the image keeps what
// it held; other formats go through the full load.
TEST(LoadStretched, FailsWhereLoadFailsAndKeepsTheImage) {
    support::TempDir dir;
    const std::string path = dir.File("cut.jpg");
    support::Bytes file = Encode(203, 131, kSamplings[2], Coding::Baseline);
    file.resize(file.size() / 2);
    support::WriteFile(path, file);
    KitImage image;
    ASSERT_TRUE(image.Create(5, 4, 24));
    image.Row(0)[0] = 42;
    KitImage probe;
    EXPECT_FALSE(probe.Load(path.c_str()));
    // -1 is no possible width, so finding it again after the failed call shows that the output was
    // not written.
    int32_t width = -1, height = -1;
    EXPECT_FALSE(image.LoadStretched(path.c_str(), 20, 10, &width, &height));
    EXPECT_EQ(image.Width(), 5);
    EXPECT_EQ(image.Row(0)[0], 42);
    EXPECT_EQ(width, -1);

    const std::string tiff = dir.File("p.tif");
    support::WriteFile(tiff, support::MakeTiff(30, 20, 3, [](int x, int y, uint8_t *out) {
                            out[0] = uint8_t(x * 8);
                            out[1] = uint8_t(y * 12);
                            out[2] = uint8_t(x ^ y);
                        }));
    KitImage expected;
    ASSERT_TRUE(expected.Load(tiff.c_str()));
    ASSERT_TRUE(expected.Resize(13, 41));
    // The same image object that survived the refusal now has its 5 x 4 content replaced.
    ASSERT_TRUE(image.LoadStretched(tiff.c_str(), 13, 41, &width, &height));
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 20);
    ExpectSameImage(image, expected, "tiff");
}

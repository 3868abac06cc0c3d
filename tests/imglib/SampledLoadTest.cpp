// KitImage::LoadStretched against Load followed by Resize, byte for byte:
// JPEGs of every sampling the reader meets, baseline, progressive and with
// restart markers, reduced, enlarged and stretched on one axis only; and
// coefficients at the ends of their range, where transforms that wrap or
// saturate differently part ways. Each runs with every inverse transform
// the sampled decode can take (the library's, and its own SSE2 and AVX2
// ones where the processor has them).
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "TestPictures.h"
#include "TestSupport.h"
#include "JpegColour.h"
#include "JpegPartialIdct.h"
#include "KitImage.h"

using kit::IdctChoice;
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

// SeparateScans: one sequential scan a component (the coefficients are
// gathered over the scans, as a progressive picture's are); Unrefined:
// progressive, its last bit never sent, which libjpeg smooths.
enum class Coding { Baseline, Progressive, Restarts, SeparateScans, Unrefined };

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

support::Bytes Encode(int width, int height, const Sampling &s, Coding coding) {
    jpeg_compress_struct cinfo;
    ErrorJump err;
    cinfo.err = jpeg_std_error(&err.pub);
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
    cinfo.in_color_space = s.kind == Kind::Grey ? JCS_GRAYSCALE : (s.kind == Kind::Cmyk ? JCS_CMYK : JCS_RGB);
    jpeg_set_defaults(&cinfo);
    if (s.kind == Kind::Rgb)
        jpeg_set_colorspace(&cinfo, JCS_RGB);
    jpeg_set_quality(&cinfo, 90, TRUE);
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = c == 0 ? s.h0 : 1;
        cinfo.comp_info[c].v_samp_factor = c == 0 ? s.v0 : 1;
    }
    if (coding == Coding::Progressive)
        jpeg_simple_progression(&cinfo);
    std::vector<jpeg_scan_info> script;
    if (coding == Coding::SeparateScans || coding == Coding::Unrefined) {
        const int al = coding == Coding::Unrefined ? 1 : 0;
        if (coding == Coding::Unrefined) {
            jpeg_scan_info dc{};
            dc.comps_in_scan = cinfo.num_components;
            for (int c = 0; c < cinfo.num_components; ++c)
                dc.component_index[c] = c;
            dc.Al = al;
            script.push_back(dc);
        }
        for (int c = 0; c < cinfo.num_components; ++c) {
            jpeg_scan_info scan{};
            scan.comps_in_scan = 1;
            scan.component_index[0] = c;
            scan.Ss = coding == Coding::Unrefined ? 1 : 0;
            scan.Se = 63;
            scan.Al = al;
            script.push_back(scan);
        }
        cinfo.scan_info = script.data();
        cinfo.num_scans = int(script.size());
    }
    if (coding == Coding::Restarts)
        cinfo.restart_interval = 3;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(width) * size_t(components));
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                row[size_t(x) * size_t(components) + size_t(c)] = Sample(x, int(cinfo.next_scanline), c);
        JSAMPROW pRow = row.data();
        jpeg_write_scanlines(&cinfo, &pRow, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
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

// Runs the sampled decode with one inverse transform, and back to the
// best one afterwards.
class SampledTransform : public ::testing::TestWithParam<IdctChoice> {
protected:
    void SetUp() override {
        if (!kit::SampledIdctAvailable(GetParam()))
            GTEST_SKIP() << "this processor lacks the instructions";
        kit::ChooseSampledIdct(GetParam());
        m_TakenBefore = kit::SampledIdctComponentsTaken();
    }
    void TearDown() override { kit::ChooseSampledIdct(IdctChoice::Best); }
    // The vector transforms must have been used, or the test proves
    // nothing; they stand back where libjpeg-turbo was told to leave out its
    // own vector code, whose bytes they give.
    void ExpectTransformUsed() const {
        if (GetParam() != IdctChoice::Library && !std::getenv("JSIMD_FORCENONE")) {
            EXPECT_GT(kit::SampledIdctComponentsTaken(), m_TakenBefore);
        }
    }
    uint64_t m_TakenBefore = 0;
};

// The sampled load of path at every target against the full load then the
// stretch.
void ExpectSampledIsLoadThenResize(const std::string &path, const std::string &name) {
    struct Size {
        int w, h;
    };
    const Size targets[] = {{1, 1}, {7, 5}, {20, 30}, {64, 48}, {97, 61}, {400, 9}, {1, 250}};
    KitImage full;
    ASSERT_TRUE(full.Load(path.c_str())) << name;
    for (const Size &target : targets) {
        const std::string what = name + " to " + std::to_string(target.w) + "x" + std::to_string(target.h);
        KitImage expected;
        ASSERT_TRUE(expected.CopyFrom(full));
        ASSERT_TRUE(expected.Resize(target.w, target.h));
        KitImage sampled;
        int32_t width = 0, height = 0;
        ASSERT_TRUE(sampled.LoadStretched(path.c_str(), target.w, target.h, &width, &height)) << what;
        EXPECT_EQ(width, full.Width());
        EXPECT_EQ(height, full.Height());
        ExpectSameImage(sampled, expected, what);
    }
}

TEST_P(SampledTransform, GivesTheBytesOfLoadThenResize) {
    struct Size {
        int w, h;
    };
    // Odd sizes leave partial blocks and MCUs at both edges; 2 and 3 wide
    // reach the width where the library stops filtering its chroma; 300
    // wide and high to 7 x 5 leaves whole blocks unread.
    const Size sources[] = {{1, 1}, {3, 2}, {5, 7}, {37, 19}, {64, 48}, {203, 131}, {300, 300}};
    support::TempDir dir;
    const std::string path = dir.File("picture.jpg");
    for (const Sampling &s : kSamplings)
        for (Coding coding : {Coding::Baseline, Coding::Progressive, Coding::Restarts, Coding::SeparateScans,
                              Coding::Unrefined})
            for (const Size &source : sources) {
                // The scans' own ways, on the sizes with whole and partial MCUs.
                if ((coding == Coding::SeparateScans || coding == Coding::Unrefined) && source.w < 37)
                    continue;
                const support::Bytes file = Encode(source.w, source.h, s, coding);
                ASSERT_FALSE(file.empty());
                support::WriteFile(path, file);
                ExpectSampledIsLoadThenResize(path, std::string(s.name) + " coding " +
                                                        std::to_string(int(coding)) + " " +
                                                        std::to_string(source.w) + "x" +
                                                        std::to_string(source.h));
            }
    ExpectTransformUsed();
}

// Coefficients of any value the Huffman codes carry, quantizers up to
// 16 bits: dequantized values past 16 bits and sums that wrap.
support::Bytes EncodeHostileCoefficients(int width, int height, int h0, int v0, uint32_t firstSeed) {
    volatile uint32_t seed = firstSeed;  // changed between setjmp and a longjmp
    jpeg_compress_struct cinfo;
    ErrorJump err;
    cinfo.err = jpeg_std_error(&err.pub);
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
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    cinfo.optimize_coding = TRUE;  // tables made for whatever values come
    cinfo.comp_info[0].h_samp_factor = h0;
    cinfo.comp_info[0].v_samp_factor = v0;
    auto next = [&seed] {
        uint32_t v = seed;
        v ^= v << 13;
        v ^= v >> 17;
        v ^= v << 5;
        seed = v;
        return v;
    };
    unsigned quant[64];
    for (int t = 0; t < 2; ++t) {
        for (unsigned &q : quant)
            q = 1 + next() % ((next() & 1) ? 32767u : 64u);
        jpeg_add_quant_table(&cinfo, t, quant, 100, FALSE);
    }
    jvirt_barray_ptr arrays[3];
    for (int c = 0; c < 3; ++c) {
        jpeg_component_info &comp = cinfo.comp_info[c];
        comp.width_in_blocks = JDIMENSION((width * comp.h_samp_factor + 8 * h0 - 1) / (8 * h0));
        comp.height_in_blocks = JDIMENSION((height * comp.v_samp_factor + 8 * v0 - 1) / (8 * v0));
        const JDIMENSION wide = (comp.width_in_blocks + JDIMENSION(comp.h_samp_factor) - 1) /
                                JDIMENSION(comp.h_samp_factor) * JDIMENSION(comp.h_samp_factor);
        const JDIMENSION high = (comp.height_in_blocks + JDIMENSION(comp.v_samp_factor) - 1) /
                                JDIMENSION(comp.v_samp_factor) * JDIMENSION(comp.v_samp_factor);
        arrays[c] = (*cinfo.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                      TRUE, wide, high, JDIMENSION(comp.v_samp_factor));
    }
    (*cinfo.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&cinfo));
    for (int c = 0; c < 3; ++c) {
        const jpeg_component_info &comp = cinfo.comp_info[c];
        const JDIMENSION wide = (comp.width_in_blocks + JDIMENSION(comp.h_samp_factor) - 1) /
                                JDIMENSION(comp.h_samp_factor) * JDIMENSION(comp.h_samp_factor);
        const JDIMENSION high = (comp.height_in_blocks + JDIMENSION(comp.v_samp_factor) - 1) /
                                JDIMENSION(comp.v_samp_factor) * JDIMENSION(comp.v_samp_factor);
        for (JDIMENSION r = 0; r < high; ++r) {
            JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                               arrays[c], r, 1, TRUE);
            for (JDIMENSION b = 0; b < wide; ++b)
                for (int k = 0; k < 64; ++k) {
                    // Mostly the ends of the ranges (DC differences of 11
                    // bits, AC values of 10), some zeros, some rows left
                    // empty for the short cut of a block without AC terms
                    // below its first row, some blocks of their DC alone.
                    const uint32_t r32 = next();
                    int v = int(r32 % 2047) - 1023;
                    if ((r32 >> 11) % 4 == 0)
                        v = (r32 & (1u << 20)) ? 1023 : -1023;
                    if ((r32 >> 13) % 3 == 0 || (b % 3 == 0 && k >= 8) || (b % 5 == 1 && k >= 1))
                        v = 0;
                    row[0][b][k] = JCOEF(v);
                }
        }
    }
    jpeg_write_coefficients(&cinfo, arrays);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    support::Bytes bytes(pOut, pOut + size);
    std::free(pOut);
    return bytes;
}

TEST_P(SampledTransform, ExtremeCoefficientsGiveTheLibrarysBytes) {
    support::TempDir dir;
    const std::string path = dir.File("hostile.jpg");
    struct Layout {
        int h0, v0;
    };
    for (const Layout &layout : {Layout{1, 1}, Layout{2, 2}, Layout{2, 1}, Layout{1, 2}})
        for (uint32_t seed : {1u, 77u, 4242u}) {
            const support::Bytes file = EncodeHostileCoefficients(83, 61, layout.h0, layout.v0, seed);
            ASSERT_FALSE(file.empty());
            support::WriteFile(path, file);
            ExpectSampledIsLoadThenResize(path, "hostile " + std::to_string(layout.h0) + "x" +
                                                    std::to_string(layout.v0) + " seed " + std::to_string(seed));
        }
    ExpectTransformUsed();
}

INSTANTIATE_TEST_SUITE_P(Transforms, SampledTransform,
                         ::testing::Values(IdctChoice::Library, IdctChoice::Sse2, IdctChoice::Avx2),
                         [](const ::testing::TestParamInfo<IdctChoice> &info) {
                             switch (info.param) {
                             case IdctChoice::Sse2: return std::string("Sse2");
                             case IdctChoice::Avx2: return std::string("Avx2");
                             default: return std::string("Library");
                             }
                         });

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

// The colour conversion's vector path gives the library's tables' bytes for
// every colour, in rows of every length up to a few vectors (the tail after
// the vector loop, and the bytes past the row that it must not touch).
TEST(YccRowToBgr, EveryColourGivesTheTablesBytes) {
    std::vector<uint8_t> y(4096), cb(4096), cr(4096), fast(4096 * 3 + 8), plain(4096 * 3 + 8);
    for (int c = 0; c < 256 * 256 * 256; c += 4096) {
        for (int i = 0; i < 4096; ++i) {
            y[size_t(i)] = uint8_t((c + i) & 255);
            cb[size_t(i)] = uint8_t(((c + i) >> 8) & 255);
            cr[size_t(i)] = uint8_t(((c + i) >> 16) & 255);
        }
        std::fill(fast.begin(), fast.end(), 0xA5);
        std::fill(plain.begin(), plain.end(), 0xA5);
        kit::YccRowToBgr(y.data(), cb.data(), cr.data(), fast.data(), 4096);
        kit::YccRowToBgrPlain(y.data(), cb.data(), cr.data(), plain.data(), 4096);
        ASSERT_EQ(fast, plain) << "colours from " << c;
    }
    for (int32_t count = 1; count <= 40; ++count) {
        std::fill(fast.begin(), fast.end(), 0xA5);
        std::fill(plain.begin(), plain.end(), 0xA5);
        kit::YccRowToBgr(y.data() + 7, cb.data() + 7, cr.data() + 7, fast.data(), count);
        kit::YccRowToBgrPlain(y.data() + 7, cb.data() + 7, cr.data() + 7, plain.data(), count);
        ASSERT_EQ(fast, plain) << count << " pixels";
    }
}


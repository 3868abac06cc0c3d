// The WebP, AVIF, JPEG XL and HEIF handlers against Debian's reference
// tools (dwebp, avifdec, djxl, heif-convert; avifenc, heif-enc and webpmux
// to make inputs from our own pixels): what our writers store decodes as
// the picture was, what the reference encoders store loads as they decode
// it, in each pixel layout and at several sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "FormatHandler.h"
#include "Formats.h"
#include "FormatsTestSupport.h"
#include "JpegMarkers.h"
#include "KitImage.h"
#include "Rastrel.h"
#include "TestSupport.h"

using formats::Layout;
using kit::KitImage;
using support::TempDir;

namespace {

struct Writer {
    const char *ext;
    bool alpha;        // stores alpha
    int greyBits;      // the depth a grey picture loads back at
    double tolerance;  // mean difference a lossy quality 90 allows
};

const Writer kWriters[] = {{"webp", true, 24, 5.0}, {"avif", true, 24, 5.0}, {"jxl", true, 8, 5.0}};

// Each writer, each layout, three sizes (a single pixel, odd sides, a
// picture larger than one coding block): the reference decoder gives back
// the picture within the tolerance, alpha where the format keeps it; our
// reader gives what the reference decoder gives, at the depth promised.
TEST(NewFormats, EachWriterDecodesThroughItsReferenceDecoder) {
    TempDir dir;
    const int32_t sizes[][2] = {{1, 1}, {37, 19}, {160, 90}};
    for (const Writer &w : kWriters)
        for (Layout layout : {Layout::Grey, Layout::Rgb, Layout::Rgba})
            for (const auto &size : sizes) {
                SCOPED_TRACE(std::string(w.ext) + " " + formats::LayoutName(layout) + " " +
                             std::to_string(size[0]) + "x" + std::to_string(size[1]));
                KitImage source;
                formats::MakePicture(size[0], size[1], layout, &source);
                const std::string path = dir.File(std::string("out.") + w.ext), png = dir.File("ref.png");
                ASSERT_TRUE(source.Save(path.c_str(), 90));
                ASSERT_TRUE(formats::ReferenceDecode(w.ext, path, png));
                KitImage reference, ours;
                ASSERT_TRUE(reference.Load(png.c_str()));
                ASSERT_TRUE(ours.Load(path.c_str()));
                ASSERT_EQ(reference.Width(), size[0]);
                ASSERT_EQ(reference.Height(), size[1]);
                const std::vector<uint8_t> want = formats::Rgba(source), got = formats::Rgba(reference);
                for (int c = 0; c < 3; ++c)
                    EXPECT_LE(formats::MeanDifference(want, got, c), w.tolerance) << "channel " << c;
                if (layout == Layout::Rgba) {
                    EXPECT_LE(formats::MeanDifference(want, got, 3), w.tolerance);
                }
                EXPECT_LE(formats::LargestDifference(formats::Rgba(ours), got), 1);
                const int bits = layout == Layout::Rgba ? 32 : (layout == Layout::Grey ? w.greyBits : 24);
                EXPECT_EQ(ours.BitsPerPixel(), bits);
            }
}

// Lossless storage: the reference decoder gives back every pixel, alpha
// with it, from a PNG (our own PNG writer made it).
TEST(NewFormats, LosslessPixelsComeBackExactly) {
    TempDir dir;
    for (Layout layout : {Layout::Rgb, Layout::Rgba})
        for (const char *ext : {"webp", "jxl"}) {
            SCOPED_TRACE(std::string(ext) + " " + formats::LayoutName(layout));
            KitImage source;
            formats::MakePicture(45, 31, layout, &source);
            const std::string png = dir.File("source.png"), out = dir.File(std::string("out.") + ext);
            ASSERT_TRUE(source.Save(png.c_str(), 0));
            int32_t how = 0;
            ASSERT_EQ(Rastrel_TranscodeLossless(png.c_str(), out.c_str(), 0, 0, &how), 1);
            EXPECT_EQ(how, RASTREL_LOSSLESS_PIXELS);
            const std::string back = dir.File("back.png");
            ASSERT_TRUE(formats::ReferenceDecode(ext, out, back));
            KitImage decoded;
            ASSERT_TRUE(decoded.Load(back.c_str()));
            EXPECT_EQ(formats::LargestDifference(formats::Rgba(decoded), formats::Rgba(source)), 0);
        }
}

// Pictures made by the reference encoders from our pixels load as the
// reference decoders show them: HEIC (x265) with and without alpha, and an
// AVIF cut to its clean aperture (clap), turned and mirrored by its irot
// and imir boxes, in that order, which the load applies (the header size
// and the probe say the shown sides too).
TEST(NewFormats, ReferenceEncodedFilesLoadAsTheReferenceDecodersShowThem) {
    TempDir dir;
    // crop: the clean aperture (left, top, width, height; no width for
    // none); turns: the EXIF orientations that show the stored picture as
    // the boxes ask after the cut (0 for none). avifdec writes the stored
    // picture, whole.
    const struct {
        const char *name, *ext, *command;
        Layout layout;
        int32_t crop[4];
        int32_t turns[2];
    } cases[] = {
        {"heic", "heic", "heif-enc -q 90 IN -o OUT", Layout::Rgb, {0, 0, 0, 0}, {0, 0}},
        {"heic with alpha", "heic", "heif-enc -q 90 IN -o OUT", Layout::Rgba, {0, 0, 0, 0}, {0, 0}},
        {"avif turned", "avif", "avifenc -l -s 10 --irot 1 IN OUT", Layout::Rgb, {0, 0, 0, 0}, {8, 0}},
        {"avif mirrored", "avif", "avifenc -l -s 10 --imir 0 IN OUT", Layout::Rgb, {0, 0, 0, 0}, {4, 0}},
        {"avif turned and mirrored", "avif", "avifenc -l -s 10 --irot 3 --imir 1 IN OUT", Layout::Rgba,
         {0, 0, 0, 0}, {6, 2}},
        {"avif cut", "avif", "avifenc -l -s 10 --crop 3,2,30,17 IN OUT", Layout::Rgba, {3, 2, 30, 17}, {0, 0}},
        {"avif cut, turned and mirrored", "avif", "avifenc -l -s 10 --crop 5,1,31,20 --irot 1 --imir 1 IN OUT",
         Layout::Rgb, {5, 1, 31, 20}, {8, 2}},
        {"avif 4:2:0 cut", "avif", "avifenc -s 10 -y 420 --min 0 --max 0 --crop 2,4,36,16 IN OUT", Layout::Rgb,
         {2, 4, 36, 16}, {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KitImage source;
        formats::MakePicture(40, 24, c.layout, &source);
        const std::string png = dir.File("source.png"), file = dir.File(std::string("in.") + c.ext);
        ASSERT_TRUE(source.Save(png.c_str(), 0));
        std::string command = c.command;
        command.replace(command.find("IN"), 2, formats::Quoted(png));
        command.replace(command.find("OUT"), 3, formats::Quoted(file));
        ASSERT_TRUE(formats::Run(command)) << command;
        const std::string ref = dir.File("ref.png");
        ASSERT_TRUE(formats::ReferenceDecode(c.ext, file, ref));
        KitImage reference, ours;
        ASSERT_TRUE(reference.Load(ref.c_str()));
        ASSERT_TRUE(ours.Load(file.c_str()));
        if (c.crop[2]) {
            KitImage cut;
            ASSERT_TRUE(reference.Crop(cut, {c.crop[0], c.crop[1], c.crop[0] + c.crop[2], c.crop[1] + c.crop[3]}));
            reference.Swap(cut);
        }
        for (int32_t turn : c.turns) {
            if (turn) {
                ASSERT_TRUE(reference.Orient(turn));
            }
        }
        ASSERT_EQ(ours.Width(), reference.Width());
        ASSERT_EQ(ours.Height(), reference.Height());
        int32_t header[2] = {0, 0}, orientation = 0;
        EXPECT_EQ(Rastrel_GetImageHeaderSize(file.c_str(), header), 1);
        EXPECT_EQ(header[0], ours.Width());
        EXPECT_EQ(header[1], ours.Height());
        EXPECT_EQ(Rastrel_GetImageOrientation(file.c_str(), &orientation), 1);
        EXPECT_EQ(orientation, 1);
        EXPECT_LE(formats::LargestDifference(formats::Rgba(ours), formats::Rgba(reference)), 1);
        EXPECT_EQ(ours.BitsPerPixel(), c.layout == Layout::Rgba ? 32 : 24);
    }
}

// Under a size limit each writer takes the highest quality whose file
// fits; a limit no quality meets writes nothing; progressive coding is
// JPEG's alone.
TEST(NewFormats, SizeLimitTakesTheHighestQualityThatFits) {
    TempDir dir;
    ImageHandle h = Rastrel_CreateEmptyImageObject();
    KitImage *pImage = static_cast<KitImage *>(h);
    formats::MakePicture(160, 120, Layout::Rgb, pImage);
    for (const Writer &w : kWriters) {
        SCOPED_TRACE(w.ext);
        const std::string path = dir.File(std::string("limit.") + w.ext), probe = dir.File(std::string("q.") + w.ext);
        int32_t used = 0;
        ASSERT_EQ(Rastrel_SaveImageObjectEx(h, probe.c_str(), 90, 0, 0, &used), 1);
        EXPECT_EQ(used, 90);
        const int64_t full = int64_t(support::ReadBytes(probe).size());
        const int32_t limit = int32_t(full * 6 / 10);
        ASSERT_EQ(Rastrel_SaveImageObjectEx(h, path.c_str(), 90, 0, limit, &used), 1);
        EXPECT_LE(int64_t(support::ReadBytes(path).size()), limit);
        ASSERT_GE(used, 1);
        ASSERT_LT(used, 90);
        ASSERT_EQ(Rastrel_SaveImageObjectEx(h, probe.c_str(), used + 1, 0, 0, nullptr), 1);
        EXPECT_GT(int64_t(support::ReadBytes(probe).size()), limit) << "quality " << used + 1 << " fits too";

        const std::string none = dir.File(std::string("none.") + w.ext);
        EXPECT_EQ(Rastrel_SaveImageObjectEx(h, none.c_str(), 90, 0, 40, &used), 0);
        EXPECT_EQ(used, -1);
        EXPECT_EQ(Rastrel_GetLastError(nullptr, 0), RASTREL_ERR_OVER_SIZE_LIMIT);
        EXPECT_FALSE(support::FileExists(none));
        EXPECT_EQ(Rastrel_SaveImageObjectEx(h, none.c_str(), 90, RASTREL_SAVE_PROGRESSIVE, 0, &used), 0);
        EXPECT_EQ(Rastrel_GetLastError(nullptr, 0), RASTREL_ERR_UNSUPPORTED);
    }
    Rastrel_DestroyImageObject(h);
}

// A WebP's EXIF orientation is not applied by its load: the probe tells it.
TEST(NewFormats, WebpTellsItsExifOrientation) {
    TempDir dir;
    KitImage source;
    formats::MakePicture(20, 10, Layout::Rgb, &source);
    const std::string plain = dir.File("plain.webp"), turned = dir.File("turned.webp"), exif = dir.File("exif.bin");
    ASSERT_TRUE(source.Save(plain.c_str(), 80));
    const support::Bytes payload = markers::ExifPayload(6, false);
    support::WriteFile(exif, support::Bytes(payload.begin() + 6, payload.end()));  // the TIFF structure
    ASSERT_TRUE(formats::Run("webpmux -set exif " + formats::Quoted(exif) + " " + formats::Quoted(plain) +
                             " -o " + formats::Quoted(turned)));
    int32_t orientation = 0;
    EXPECT_EQ(Rastrel_GetImageOrientation(turned.c_str(), &orientation), 1);
    EXPECT_EQ(orientation, 6);
    EXPECT_EQ(Rastrel_GetImageOrientation(plain.c_str(), &orientation), 1);
    EXPECT_EQ(orientation, 1);
}

// A large WebP loaded for a size is reduced by a whole factor that keeps
// both sides at least twice the target; the estimate counts that size.
TEST(NewFormats, WebpLoadedForASizeDecodesReduced) {
    TempDir dir;
    KitImage source;
    formats::MakePicture(400, 300, Layout::Rgb, &source);
    const std::string path = dir.File("big.webp");
    ASSERT_TRUE(source.Save(path.c_str(), 80));
    KitImage reduced;
    ASSERT_TRUE(reduced.LoadForSize(path.c_str(), 60, 40));
    EXPECT_EQ(reduced.Width(), 134);  // factor 3: 400 / 3 and 300 / 3, rounded up
    EXPECT_EQ(reduced.Height(), 100);
    KitImage full;
    ASSERT_TRUE(full.LoadForSize(path.c_str(), 300, 200));
    EXPECT_EQ(full.Width(), 400);
}

}  // namespace

// Colour that stays right and files stored without loss: a picture under a
// ProPhoto or Adobe RGB profile (made here with lcms2's own constructors)
// loads into sRGB exactly as lcms2 itself turns the same pixels; sRGB and
// missing profiles change nothing; the metadata a save keeps reads back
// from every newer format; a JPEG stored losslessly keeps its pixels (and,
// in JPEG XL, its very bytes).
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "FormatsTestSupport.h"
#include "JpegMarkers.h"
#include "JpegMetadata.h"
#include "KitImage.h"
#include "Rastrel.h"
#include "TestPictures.h"
#include "TestSupport.h"

using formats::Layout;
using kit::KitImage;
using markers::Segment;
using support::Bytes;
using support::TempDir;

namespace {

Bytes SaveProfile(cmsHPROFILE h) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

Bytes RgbProfile(const cmsCIExyY &white, const cmsCIExyYTRIPLE &primaries, double gamma) {
    cmsToneCurve *pCurve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve *curves[3] = {pCurve, pCurve, pCurve};
    Bytes bytes = SaveProfile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(pCurve);
    return bytes;
}

Bytes ProPhoto() {
    const cmsCIExyY d50 = {0.3457, 0.3585, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
    return RgbProfile(d50, primaries, 1.8);
}

Bytes AdobeRgb() {
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    return RgbProfile(d65, primaries, 563.0 / 256.0);
}

Bytes Srgb() { return SaveProfile(cmsCreate_sRGBProfile()); }

// A colourful JPEG with the profile (none when empty) in its APP2 markers.
Bytes JpegUnder(const Bytes &profile) {
    return markers::JpegWith(profile.empty() ? std::vector<Segment>{} : markers::IccSegments(profile, 60000));
}

// What lcms2 makes of the picture's pixels under profile, in sRGB.
std::vector<uint8_t> ThroughLcms(const KitImage &image, const Bytes &profile) {
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(source, TYPE_BGR_8, srgb, TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION);
    KitImage turned;
    turned.CopyFrom(image);
    for (int32_t y = 0; y < turned.Height(); ++y)
        cmsDoTransform(t, turned.Row(y), turned.Row(y), cmsUInt32Number(turned.Width()));
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    return formats::Rgba(turned);
}

// Two profiles that put every colour of a coarse grid within a level of
// each other in sRGB: JPEG XL stores a profile it recognises as a colour
// encoding, and gives back its own equivalent of it.
bool SameColours(const Bytes &a, const Bytes &b) {
    if (a.empty() || b.empty())
        return false;
    std::vector<uint8_t> grid;
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int bl = 0; bl < 256; bl += 51)
                grid.insert(grid.end(), {uint8_t(bl), uint8_t(g), uint8_t(r)});
    KitImage one, other;
    one.Create(int32_t(grid.size() / 3), 1, 24);
    std::memcpy(one.Row(0), grid.data(), grid.size());
    other.CopyFrom(one);
    return formats::LargestDifference(ThroughLcms(one, a), ThroughLcms(other, b)) <= 1;
}

std::vector<uint8_t> LoadedRgba(const std::string &path, int32_t colour) {
    ImageHandle h = Rastrel_CreateEmptyImageObject();
    EXPECT_EQ(Rastrel_SetImageObjectColour(h, colour), 1);
    EXPECT_EQ(Rastrel_ImageObjectLoad(h, path.c_str()), 1) << path;
    std::vector<uint8_t> pixels = formats::Rgba(*static_cast<KitImage *>(h));
    Rastrel_DestroyImageObject(h);
    return pixels;
}

// The loads into sRGB against lcms2's own transform, for a JPEG and a WebP
// under each profile; a stretched load turns the pixels it keeps.
TEST(Colour, LoadsIntoSrgbAsLcmsTurnsThePixels) {
    TempDir dir;
    const struct {
        const char *name;
        Bytes profile;
        bool changes;
    } cases[] = {{"ProPhoto", ProPhoto(), true}, {"Adobe RGB", AdobeRgb(), true}, {"sRGB", Srgb(), false},
                 {"no profile", Bytes(), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string jpeg = dir.File("photo.jpg"), webp = dir.File("photo.webp");
        support::WriteFile(jpeg, JpegUnder(c.profile));
        // The same pixels as a WebP that carries the profile in its ICCP chunk.
        ImageHandle copy = Rastrel_CreateImageObjectByFile(jpeg.c_str());
        ASSERT_EQ(Rastrel_CopyImageMetadata(copy, jpeg.c_str(), RASTREL_METADATA_ICC), 1);
        ASSERT_EQ(Rastrel_SaveImageObject(copy, webp.c_str(), 90), 1);
        Rastrel_DestroyImageObject(copy);
        for (const std::string &path : {jpeg, webp}) {
            SCOPED_TRACE(path);
            KitImage stored;
            ASSERT_TRUE(stored.Load(path.c_str()));
            const std::vector<uint8_t> asStored = formats::Rgba(stored);
            const std::vector<uint8_t> inSrgb = LoadedRgba(path, RASTREL_COLOUR_TO_SRGB);
            EXPECT_EQ(LoadedRgba(path, RASTREL_COLOUR_AS_STORED), asStored);
            if (c.changes) {
                EXPECT_EQ(inSrgb, ThroughLcms(stored, c.profile));
                EXPECT_GT(formats::MeanDifference(inSrgb, asStored, 1), 2.0);  // the colours did move
            } else {
                EXPECT_EQ(inSrgb, asStored);  // byte for byte
            }
        }
        ImageHandle stretched = Rastrel_CreateEmptyImageObject();
        ASSERT_EQ(Rastrel_SetImageObjectColour(stretched, RASTREL_COLOUR_TO_SRGB), 1);
        int32_t source[2] = {0, 0};
        ASSERT_EQ(Rastrel_ImageObjectLoadStretched(stretched, jpeg.c_str(), 20, 10, source), 1);
        KitImage whole;
        whole.SetLoadsToSrgb(true);
        ASSERT_TRUE(whole.Load(jpeg.c_str()));
        ASSERT_TRUE(whole.Resize(20, 10));
        EXPECT_EQ(formats::Rgba(*static_cast<KitImage *>(stretched)), formats::Rgba(whole));
        Rastrel_DestroyImageObject(stretched);
    }
    EXPECT_EQ(Rastrel_SetImageObjectColour(nullptr, RASTREL_COLOUR_TO_SRGB), 0);
    ImageHandle h = Rastrel_CreateEmptyImageObject();
    EXPECT_EQ(Rastrel_SetImageObjectColour(h, 2), 0);
    EXPECT_EQ(Rastrel_GetLastError(nullptr, 0), RASTREL_ERR_BAD_ARGUMENT);
    Rastrel_DestroyImageObject(h);
}

// A made-up CMYK space for the profile path of CMYK JPEGs: each ink takes
// its colour's light with some of its neighbour's (so the profile's colours
// are not the plain inversion's), and black takes all. Sampled into the
// AToB0 (CMYK to Lab) and BToA0 (Lab to CMYK) tables of a v4 output profile.
void InkToSrgb(const double cmyk[4], double rgb[3]) {
    const double k = 1 - cmyk[3];
    rgb[0] = (1 - cmyk[0]) * (1 - 0.3 * cmyk[1]) * k;
    rgb[1] = (1 - cmyk[1]) * (1 - 0.2 * cmyk[2]) * k;
    rgb[2] = (1 - cmyk[2]) * (1 - 0.1 * cmyk[0]) * k;
}

int CmykToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void *pCargo) {
    const double cmyk[4] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, in[3] / 65535.0};
    double rgb[3];
    InkToSrgb(cmyk, rgb);
    const cmsUInt16Number rgb16[3] = {cmsUInt16Number(rgb[0] * 65535 + 0.5), cmsUInt16Number(rgb[1] * 65535 + 0.5),
                                      cmsUInt16Number(rgb[2] * 65535 + 0.5)};
    cmsDoTransform(static_cast<cmsHTRANSFORM *>(pCargo)[0], rgb16, out, 1);
    return 1;
}

int LabToCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void *pCargo) {
    cmsUInt16Number rgb16[3];
    cmsDoTransform(static_cast<cmsHTRANSFORM *>(pCargo)[1], in, rgb16, 1);
    // Grey component replacement, ignoring the cross-talk: near enough for
    // a table that is only there to make the profile complete.
    const double r = rgb16[0] / 65535.0, g = rgb16[1] / 65535.0, b = rgb16[2] / 65535.0;
    const double k = 1 - std::max(r, std::max(g, b)), light = 1 - k;
    const double ink[3] = {light > 0 ? 1 - r / light : 0, light > 0 ? 1 - g / light : 0, light > 0 ? 1 - b / light : 0};
    for (int i = 0; i < 3; ++i)
        out[i] = cmsUInt16Number(std::min(1.0, std::max(0.0, ink[i])) * 65535 + 0.5);
    out[3] = cmsUInt16Number(k * 65535 + 0.5);
    return 1;
}

cmsStage *SampledTable(int inputs, int outputs, cmsSAMPLER16 sampler, cmsHTRANSFORM *pCargo) {
    cmsStage *pTable = cmsStageAllocCLut16bit(nullptr, 9, cmsUInt32Number(inputs), cmsUInt32Number(outputs), nullptr);
    cmsStageSampleCLut16bit(pTable, sampler, pCargo, 0);
    return pTable;
}

Bytes MadeUpCmyk() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM cargo[2] = {
        cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, 0),
        cmsCreateTransform(lab, TYPE_Lab_16, srgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0)};
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigLabData);
    cmsSetHeaderRenderingIntent(h, INTENT_RELATIVE_COLORIMETRIC);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // The tables between identity curves, as the lutAToB and lutBToA
    // types store them.
    cmsPipeline *pToLab = cmsPipelineAlloc(nullptr, 4, 3), *pFromLab = cmsPipelineAlloc(nullptr, 3, 4);
    cmsPipelineInsertStage(pToLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(pToLab, cmsAT_END, SampledTable(4, 3, CmykToLab, cargo));
    cmsPipelineInsertStage(pToLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(pFromLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(pFromLab, cmsAT_END, SampledTable(3, 4, LabToCmyk, cargo));
    cmsPipelineInsertStage(pFromLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsWriteTag(h, cmsSigAToB0Tag, pToLab);
    cmsWriteTag(h, cmsSigBToA0Tag, pFromLab);
    cmsPipelineFree(pToLab);
    cmsPipelineFree(pFromLab);
    Bytes bytes = SaveProfile(h);
    cmsDeleteTransform(cargo[0]);
    cmsDeleteTransform(cargo[1]);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return bytes;
}

// The samples of a CMYK JPEG as libjpeg decodes them, four a pixel.
std::vector<uint8_t> CmykSamples(const Bytes &file, bool *pAdobe) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&info);
    std::vector<uint8_t> samples(size_t(info.output_width) * info.output_height * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = samples.data() + size_t(info.output_scanline) * info.output_width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    *pAdobe = info.saw_Adobe_marker != 0;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return samples;
}

// A CMYK JPEG under a CMYK profile loads into sRGB as lcms2's own transform
// of its samples through that profile gives (inverted samples, as Adobe
// stores them); as stored it keeps the plain inversion, which the profile's
// colours differ from.
TEST(Colour, CmykJpegTurnsIntoSrgbThroughItsProfile) {
    TempDir dir;
    const Bytes profile = MadeUpCmyk();
    const Bytes plain = support::MakeJpeg(40, 24, 4, 95, [](int x, int y, uint8_t *o) {
        o[0] = uint8_t(x * 6), o[1] = uint8_t(y * 10), o[2] = uint8_t((x + y) * 4), o[3] = uint8_t(x * y % 97 + 150);
    });
    const std::string path = dir.File("cmyk.jpg");
    support::WriteFile(path, markers::WithSegments(plain, markers::IccSegments(profile, 60000)));
    bool adobe = false;
    const std::vector<uint8_t> samples = CmykSamples(plain, &adobe);
    ASSERT_TRUE(adobe);
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    ASSERT_TRUE(source);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(source, TYPE_CMYK_8_REV, srgb, TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION);
    ASSERT_TRUE(t);
    KitImage want;
    ASSERT_TRUE(want.Create(40, 24, 24));
    for (int32_t y = 0; y < 24; ++y)
        cmsDoTransform(t, samples.data() + size_t(y) * 40 * 4, want.Row(y), 40);
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    const std::vector<uint8_t> inSrgb = LoadedRgba(path, RASTREL_COLOUR_TO_SRGB);
    const std::vector<uint8_t> asStored = LoadedRgba(path, RASTREL_COLOUR_AS_STORED);
    EXPECT_LE(formats::LargestDifference(inSrgb, formats::Rgba(want)), 1);
    EXPECT_GT(formats::MeanDifference(inSrgb, asStored, 0) + formats::MeanDifference(inSrgb, asStored, 2), 4.0);
    // The same samples without the profile: the plain inversion, either way.
    const std::string bare = dir.File("bare.jpg");
    support::WriteFile(bare, plain);
    EXPECT_EQ(LoadedRgba(bare, RASTREL_COLOUR_TO_SRGB), LoadedRgba(bare, RASTREL_COLOUR_AS_STORED));
}

// A profile built as the colour of an nclx box describes it: the
// primaries and white point (ITU-T H.273) with a tone curve of lcms2's
// parametric type 4.
Bytes CodePointProfile(const cmsCIExyY &white, const cmsCIExyYTRIPLE &primaries, const cmsFloat64Number curve[5]) {
    cmsToneCurve *pCurve = cmsBuildParametricToneCurve(nullptr, 4, curve);
    cmsToneCurve *curves[3] = {pCurve, pCurve, pCurve};
    Bytes bytes = SaveProfile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(pCurve);
    return bytes;
}

// AVIF and HEIC pictures whose colour is told by code points (what phones
// write: Display P3, BT.2020) load into sRGB as lcms2 turns them from the
// profile those code points stand for, and give that profile to keep;
// sRGB's code points and PQ (high dynamic range, not tone mapped) load as
// stored and give no profile.
TEST(Colour, CodePointsTurnIntoSrgbAsTheProfileTheyDescribe) {
    TempDir dir;
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE p3 = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    const cmsCIExyYTRIPLE bt2020 = {{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};
    const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    const cmsFloat64Number bt709Curve[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
    const Bytes displayP3 = CodePointProfile(d65, p3, srgbCurve), wide = CodePointProfile(d65, bt2020, bt709Curve);
    KitImage picture;
    formats::MakePicture(48, 32, Layout::Rgb, &picture);
    const std::string png = dir.File("source.png");
    ASSERT_TRUE(picture.Save(png.c_str(), 0));
    // command: avifenc's, or the code points of a HEIC written through
    // libheif (heif-enc leaves them out).
    const struct {
        const char *name, *command;
        Bytes profile;  // empty: left as stored
    } cases[] = {
        {"avif Display P3", "avifenc -s 10 --min 0 --max 0 --cicp 12/13/6 IN OUT", displayP3},
        {"avif BT.2020", "avifenc -s 10 --min 0 --max 0 --cicp 9/1/9 IN OUT", wide},
        {"avif sRGB", "avifenc -s 10 --min 0 --max 0 --cicp 1/13/6 IN OUT", Bytes()},
        {"avif PQ", "avifenc -s 10 --min 0 --max 0 --cicp 9/16/9 IN OUT", Bytes()},
        {"heic Display P3", "12/13/6", displayP3},
        {"heic sRGB", "1/13/6", Bytes()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool heic = std::strncmp(c.name, "heic", 4) == 0;
        const std::string file = dir.File(heic ? "coded.heic" : "coded.avif");
        if (heic) {
            int primaries = 0, transfer = 0, matrix = 0;
            ASSERT_EQ(std::sscanf(c.command, "%d/%d/%d", &primaries, &transfer, &matrix), 3);
            ASSERT_TRUE(formats::WriteHeicWithCodePoints(picture, primaries, transfer, matrix, file));
        } else {
            std::string command = c.command;
            command.replace(command.find("IN"), 2, formats::Quoted(png));
            command.replace(command.find("OUT"), 3, formats::Quoted(file));
            ASSERT_TRUE(formats::Run(command)) << command;
        }
        KitImage stored;
        ASSERT_TRUE(stored.Load(file.c_str()));
        const std::vector<uint8_t> inSrgb = LoadedRgba(file, RASTREL_COLOUR_TO_SRGB);
        ImageHandle h = Rastrel_CreateImageObjectByFile(file.c_str());
        ASSERT_EQ(Rastrel_CopyImageMetadata(h, file.c_str(), RASTREL_METADATA_ICC), 1);
        const std::shared_ptr<const kit::ImageMetadata> kept = static_cast<KitImage *>(h)->Metadata();
        if (c.profile.empty()) {
            EXPECT_EQ(inSrgb, formats::Rgba(stored));  // byte for byte
            EXPECT_TRUE(!kept || kept->icc.empty());
        } else {
            EXPECT_LE(formats::LargestDifference(inSrgb, ThroughLcms(stored, c.profile)), 1);
            EXPECT_GT(formats::MeanDifference(inSrgb, formats::Rgba(stored), 1), 2.0);  // the colours did move
            ASSERT_TRUE(kept);
            EXPECT_TRUE(SameColours(kept->icc, c.profile));
        }
        Rastrel_DestroyImageObject(h);
    }
}

// The profile, EXIF and XMP a save keeps read back from each newer format
// as the JPEG held them (the EXIF as rewritten: orientation 1, the camera
// kept), and go on into a JPEG saved from there; webpmux sees the chunks.
// heif-enc carries a JPEG's profile and EXIF into HEIC, and they read back.
TEST(Metadata, EveryNewFormatKeepsAndGivesBackItsMetadata) {
    TempDir dir;
    const Bytes profile = AdobeRgb(), xmp = markers::XmpPayload();
    std::vector<Segment> segments = markers::IccSegments(profile, 60000);
    segments.push_back({0xE1, markers::ExifPayload(6)});
    segments.push_back({0xE1, xmp});
    const std::string source = dir.File("source.jpg");
    support::WriteFile(source, markers::JpegWith(segments));
    ImageHandle h = Rastrel_CreateImageObjectByFile(source.c_str());
    ASSERT_EQ(Rastrel_CopyImageMetadata(h, source.c_str(), 7), 1);
    const std::shared_ptr<const kit::ImageMetadata> want = static_cast<KitImage *>(h)->Metadata();
    ASSERT_TRUE(want);
    const std::string heic = dir.File("camera.heic");
    ASSERT_TRUE(formats::Run("heif-enc -q 80 " + formats::Quoted(source) + " -o " + formats::Quoted(heic)));
    for (const char *ext : {"webp", "avif", "jxl", "heic"}) {
        SCOPED_TRACE(ext);
        const std::string saved = std::string(ext) == "heic" ? heic : dir.File(std::string("kept.") + ext);
        if (saved != heic) {
            ASSERT_EQ(Rastrel_SaveImageObject(h, saved.c_str(), 80), 1);
        }
        ImageHandle back = Rastrel_CreateImageObjectByFile(saved.c_str());
        ASSERT_TRUE(back);
        ASSERT_EQ(Rastrel_CopyImageMetadata(back, saved.c_str(), 7), 1);
        const std::shared_ptr<const kit::ImageMetadata> got = static_cast<KitImage *>(back)->Metadata();
        ASSERT_TRUE(got);
        if (std::string(ext) == "jxl" && got->icc.empty()) {
            // A lossy JPEG XL made under a profile that has no structured
            // form decodes into sRGB: its colours are those the profile
            // gave, and no profile is left to carry.
            // (libjxl clips the gamut its own way: nearer lcms2's sRGB than
            // the stored numbers is what is asked.)
            const std::vector<uint8_t> shown = ThroughLcms(*static_cast<KitImage *>(h), profile);
            const std::vector<uint8_t> stored = formats::Rgba(*static_cast<KitImage *>(h));
            const std::vector<uint8_t> decoded = formats::Rgba(*static_cast<KitImage *>(back));
            double toShown = 0, toStored = 0;
            for (int c = 0; c < 3; ++c) {
                toShown += formats::MeanDifference(decoded, shown, c);
                toStored += formats::MeanDifference(decoded, stored, c);
            }
            EXPECT_LT(toShown, toStored);
        } else if (std::string(ext) == "jxl") {
            EXPECT_TRUE(SameColours(got->icc, want->icc));
        } else {
            EXPECT_EQ(got->icc, want->icc);
        }
        EXPECT_EQ(got->exif.empty(), false);
        if (saved != heic) {
            EXPECT_EQ(got->exif, want->exif);
            EXPECT_EQ(got->xmp, want->xmp);
        }
        EXPECT_EQ(kit::ExifOrientation(got->exif.data(), got->exif.size()), 1);
        const std::string jpeg = dir.File("onward.jpg");
        ASSERT_EQ(Rastrel_SaveImageObject(back, jpeg.c_str(), 80), 1);
        EXPECT_EQ(markers::JoinIcc(support::ReadBytes(jpeg)), got->icc);
        Rastrel_DestroyImageObject(back);
    }
    const std::string icc = dir.File("icc.bin");
    ASSERT_TRUE(formats::Run("webpmux -get icc " + formats::Quoted(dir.File("kept.webp")) + " -o " +
                             formats::Quoted(icc)));
    EXPECT_EQ(support::ReadBytes(icc), profile);
    Rastrel_DestroyImageObject(h);
}

bool IsProgressive(const Bytes &file) {
    for (const Segment &s : markers::SegmentsOf(file))
        if (s.marker == 0xC2)
            return true;
    return false;
}

// A JPEG stored losslessly: in JPEG XL djxl gives back its bytes; re-coded
// as a JPEG it keeps its pixels, never grows (an already optimal file is
// copied as it is), and keeps its profile always, its EXIF as stored when
// asked, and otherwise its orientation alone.
TEST(Lossless, JpegKeepsItsPixelsAndComesBackFromJpegXl) {
    TempDir dir;
    const Bytes profile = AdobeRgb();
    std::vector<Segment> segments = markers::IccSegments(profile, 60000);
    segments.push_back({0xE1, markers::ExifPayload(6)});
    segments.push_back({0xE1, markers::XmpPayload()});
    support::JpegOptions progressive;
    progressive.progressive = true;
    const struct {
        const char *name;
        Bytes file;
    } sources[] = {
        {"with markers", markers::JpegWith(segments)},
        {"grey progressive", support::MakeJpeg(33, 17, 1, 85, [](int x, int y, uint8_t *o) { o[0] = uint8_t(x * y); },
                                               progressive)},
    };
    for (const auto &s : sources) {
        SCOPED_TRACE(s.name);
        const std::string source = dir.File("source.jpg"), jxl = dir.File("stored.jxl"), back = dir.File("back.jpg");
        support::WriteFile(source, s.file);
        int32_t how = 0;
        ASSERT_EQ(Rastrel_TranscodeLossless(source.c_str(), jxl.c_str(), 0, 0, &how), 1);
        EXPECT_EQ(how, RASTREL_LOSSLESS_JPEG_RECONSTRUCTION);
        ASSERT_TRUE(formats::Run("djxl " + formats::Quoted(jxl) + " " + formats::Quoted(back)));
        EXPECT_EQ(support::ReadBytes(back), s.file);

        KitImage original;
        ASSERT_TRUE(original.Load(source.c_str()));
        for (int32_t options : {0, int32_t(RASTREL_SAVE_PROGRESSIVE)}) {
            const std::string recoded = dir.File("recoded.jpg");
            ASSERT_EQ(Rastrel_TranscodeLossless(source.c_str(), recoded.c_str(), options, 0, &how), 1);
            const Bytes bytes = support::ReadBytes(recoded);
            EXPECT_LE(bytes.size(), s.file.size());
            KitImage decoded;
            ASSERT_TRUE(decoded.Load(recoded.c_str()));
            EXPECT_EQ(formats::Rgba(decoded), formats::Rgba(original));
            if (how == RASTREL_LOSSLESS_COPIED) {
                EXPECT_EQ(bytes, s.file);
            } else if (options) {
                EXPECT_TRUE(IsProgressive(bytes));
            }
        }
    }
    // The markers: the profile always; the EXIF as stored when asked, else
    // one holding the orientation; the XMP only when asked.
    const std::string source = dir.File("source.jpg"), out = dir.File("out.jpg");
    support::WriteFile(source, markers::JpegWith(segments));
    for (int32_t what : {0, int32_t(RASTREL_METADATA_EXIF | RASTREL_METADATA_XMP)}) {
        SCOPED_TRACE(what);
        int32_t how = 0, orientation = 0;
        ASSERT_EQ(Rastrel_TranscodeLossless(source.c_str(), out.c_str(), 0, what, &how), 1);
        const Bytes bytes = support::ReadBytes(out);
        EXPECT_EQ(markers::JoinIcc(bytes), profile);
        EXPECT_EQ(Rastrel_GetImageOrientation(out.c_str(), &orientation), 1);
        EXPECT_EQ(orientation, 6);
        bool exifAsStored = false, xmp = false;
        for (const Segment &seg : markers::SegmentsOf(bytes)) {
            exifAsStored |= seg.payload == markers::ExifPayload(6);
            xmp |= seg.payload == markers::XmpPayload();
        }
        EXPECT_EQ(exifAsStored, what != 0);
        EXPECT_EQ(xmp, what != 0);
    }
    // What cannot be stored losslessly is refused, and nothing is written.
    const std::string png = dir.File("p.png");
    KitImage picture;
    formats::MakePicture(8, 8, Layout::Rgb, &picture);
    ASSERT_TRUE(picture.Save(png.c_str(), 0));
    const struct {
        const char *from, *to;
        int32_t options, code;
    } refused[] = {{"p.png", "x.jpg", 0, RASTREL_ERR_UNSUPPORTED},
                   {"source.jpg", "x.avif", 0, RASTREL_ERR_UNSUPPORTED},
                   {"source.jpg", "x.webp", RASTREL_SAVE_PROGRESSIVE, RASTREL_ERR_UNSUPPORTED},
                   {"source.jpg", "x.pcx", 0, RASTREL_ERR_UNKNOWN_FORMAT},
                   {"missing.jpg", "x.jpg", 0, RASTREL_ERR_NOT_FOUND}};
    for (const auto &r : refused) {
        int32_t how = 7;
        const std::string to = dir.File(r.to);
        EXPECT_EQ(Rastrel_TranscodeLossless(dir.File(r.from).c_str(), to.c_str(), r.options, 0, &how), 0) << r.to;
        EXPECT_EQ(how, 0);
        EXPECT_EQ(Rastrel_GetLastError(nullptr, 0), r.code) << r.from << " -> " << r.to;
        EXPECT_FALSE(support::FileExists(to));
    }
}

}  // namespace

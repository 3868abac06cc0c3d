// Colour that stays right and files stored without loss: a picture under a
// ProPhoto or Adobe RGB profile (made here with lcms2's own constructors)
// loads into sRGB exactly as lcms2 itself turns the same pixels; sRGB and
// missing profiles change nothing; the metadata a save keeps reads back
// from every newer format; a JPEG stored losslessly keeps its pixels (and,
// in JPEG XL, its very bytes).
#include <gtest/gtest.h>

#include <lcms2.h>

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

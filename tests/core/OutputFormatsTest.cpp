// The conversion's output side: each format written under its extension,
// colours turned into sRGB unless the profile stays or the choice is off,
// and pictures stored again without loss, with the step and reason of what
// cannot be.
#include "ConvertPicture.h"

#include "ImageLibrary.h"
#include "PhotoFixtures.h"
#include "Pictures.h"
#include "TestPictures.h"
#include "TestSupport.h"
#include "WinUtil.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using support::ReadFile;
using support::TempDir;
using support::WriteFile;

// The first bytes that tell each format's file apart.
bool LooksLike(OutputFormat nFormat, const std::string &bytes)
{
    switch (nFormat) {
    case OutputFormat::Jpeg:
        return bytes.compare(0, 2, "\xFF\xD8") == 0;
    case OutputFormat::WebP:
        return bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WEBP") == 0;
    case OutputFormat::Avif:
        return bytes.compare(4, 8, "ftypavif") == 0;
    case OutputFormat::Jxl:
        return bytes.compare(0, 2, "\xFF\x0A") == 0 || bytes.compare(4, 4, "JXL ") == 0;
    }
    return false;
}

// A ProPhoto RGB profile (D50, gamma 1.8), made with lcms2's constructors.
std::string ProPhotoProfile()
{
    const cmsCIExyY d50 = {0.3457, 0.3585, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
    cmsToneCurve *pCurve = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve *curves[3] = {pCurve, pCurve, pCurve};
    cmsHPROFILE hProfile = cmsCreateRGBProfile(&d50, &primaries, curves);
    cmsUInt32Number nSize = 0;
    cmsSaveProfileToMem(hProfile, nullptr, &nSize);
    std::string bytes(nSize, '\0');
    cmsSaveProfileToMem(hProfile, &bytes[0], &nSize);
    cmsCloseProfile(hProfile);
    cmsFreeToneCurve(pCurve);
    return bytes;
}

// What lcms2 makes of colour under profile in sRGB (relative colorimetric,
// black-point compensation).
Rgb InSrgb(const std::string &profile, const Rgb &colour)
{
    cmsHPROFILE hSource = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE hSrgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM hTransform = cmsCreateTransform(hSource, TYPE_RGB_8, hSrgb, TYPE_RGB_8,
                                                  INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
    const uint8_t in[3] = {uint8_t(colour.r), uint8_t(colour.g), uint8_t(colour.b)};
    uint8_t out[3] = {0, 0, 0};
    cmsDoTransform(hTransform, in, out, 1);
    cmsDeleteTransform(hTransform);
    cmsCloseProfile(hSrgb);
    cmsCloseProfile(hSource);
    return Rgb{out[0], out[1], out[2]};
}

class OutputFormatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LoadImageLibrary()) << "libRastrel.so.1 not found";
        ASSERT_EQ(mkdir(m_dir.File("web").c_str(), 0700), 0);
        ResetSettings(&m_settings);
        CopyCutText(m_settings.OutputPath, sizeof m_settings.OutputPath, m_dir.File("web").c_str());
        m_settings.Width = 40;
        m_settings.Height = 30;
    }
    void TearDown() override
    {
        while (ImageLibraryUserCount() > 0)
            FreeImageLibrary();
        SetImageLibraryPath(nullptr);
    }

    // Converts entry by the plan of settings to MakeOutputPath's path.
    ConvertOutcome Convert(const PictureEntry &entry, bool bOnePic, const AppSettingsRecord &settings,
                           std::string *pOutput = nullptr)
    {
        char szOutput[kMaxOutputPath + 1] = "";
        EXPECT_TRUE(MakeOutputPath(&entry, bOnePic, settings, szOutput, sizeof szOutput));
        if (pOutput)
            *pOutput = szOutput;
        return ConvertWithPlan(&entry, PlanConversion(settings, bOnePic), szOutput);
    }

    // A flat 48 x 32 JPEG of one colour.
    std::string FlatJpeg(const std::string &name, const Rgb &colour)
    {
        std::vector<uint8_t> pixels(48 * 32 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = uint8_t(colour.b);
            pixels[i + 1] = uint8_t(colour.g);
            pixels[i + 2] = uint8_t(colour.r);
        }
        const std::string path = m_dir.File(name);
        EXPECT_TRUE(CaptureToJpeg(pixels, 48, 32, path, 95));
        return path;
    }

    TempDir m_dir;
    AppSettingsRecord m_settings;
};

// Every format's file, batch and single picture alike, under its extension,
// at the size asked; the size limit and the fit serve them all, and the
// progressive choice, JPEG's alone, leaves the others as they are.
TEST_F(OutputFormatsTest, EachFormatIsWrittenUnderItsExtension)
{
    const std::string source = m_dir.File("beach.JPG");
    support::WriteJpeg(source, 120, 80, 3);
    PictureEntry batch = EntryFor(source);
    PictureEntry one = batch;
    CopyCutText(one.szNewName, sizeof one.szNewName, "crop.png");
    for (int i = 0; i < kOutputFormatCount; ++i) {
        const OutputFormat nFormat = static_cast<OutputFormat>(i);
        SCOPED_TRACE(OutputFormatName(nFormat));
        ASSERT_TRUE(CanWriteFormat(nFormat));
        AppSettingsRecord settings = m_settings;
        settings.Format = nFormat;
        settings.Progressive = true;
        std::string output;
        ConvertOutcome outcome = Convert(batch, false, settings, &output);
        ASSERT_TRUE(outcome.Converted()) << ConvertStepText(outcome.nStep) << ": " << outcome.failure.text;
        EXPECT_EQ(output, m_dir.File("web/beach_small") + OutputFormatExtension(nFormat));
        EXPECT_TRUE(LooksLike(nFormat, ReadFile(output)));
        EXPECT_EQ(SizeOf(output), (PictureSize{40, 30}));
        EXPECT_EQ(outcome.measures.nNewWidth, 40);

        settings.Fit = FitWithin;
        settings.MaxSize = 3000;
        settings.OneFullPic = false;
        settings.OneSelWidth = 60;
        settings.OneSelHeight = 60;
        settings.OneNewWidth = 30;
        settings.OneNewHeight = 30;
        outcome = Convert(one, true, settings, &output);
        ASSERT_TRUE(outcome.Converted()) << ConvertStepText(outcome.nStep) << ": " << outcome.failure.text;
        EXPECT_EQ(output, m_dir.File("web/crop") + OutputFormatExtension(nFormat));
        EXPECT_EQ(SizeOf(output), (PictureSize{30, 30}));
        EXPECT_LE(ReadFile(output).size(), 3000u);
    }
}

// A photo under a ProPhoto profile is written in sRGB, so that it looks as
// it did; it keeps its numbers with the profile kept or the choice off, and
// a photo without a profile is the same file either way.
TEST_F(OutputFormatsTest, ColoursAreTurnedIntoSrgbUnlessTheProfileGoesAlong)
{
    ASSERT_TRUE(CanConvertColour());
    const Rgb stored{180, 90, 60};
    const std::string profile = ProPhotoProfile();
    const Rgb wanted = InSrgb(profile, stored);
    ASSERT_FALSE(NearColour(wanted, stored, 20));  // the profile matters
    const std::string plain = FlatJpeg("plain.jpg", stored);
    const std::string prophoto = FlatJpeg("prophoto.jpg", stored);
    ASSERT_TRUE(InsertSegment(prophoto, 0xE2, IccPayload(profile)));

    AppSettingsRecord asStored = m_settings;
    asStored.ColourConvert = false;
    AppSettingsRecord kept = m_settings;
    kept.KeepMetadata = true;
    AppSettingsRecord keptWebP = kept;
    keptWebP.Format = OutputFormat::WebP;
    AppSettingsRecord webp = m_settings;
    webp.Format = OutputFormat::WebP;
    const struct {
        const char *what;
        const AppSettingsRecord *settings;
        bool bTurned;
    } cases[] = {
        {"by default", &m_settings, true},
        {"into WebP", &webp, true},
        {"choice off", &asStored, false},
        {"profile kept", &kept, false},
        {"profile kept in WebP", &keptWebP, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        ASSERT_TRUE(Convert(EntryFor(prophoto), false, *c.settings, &output).Converted());
        const Rgb got = ColourAt(output, 20, 15);
        EXPECT_TRUE(NearColour(got, c.bTurned ? wanted : stored, 6))
            << got.r << "," << got.g << "," << got.b << " for " << wanted.r << "," << wanted.g << "," << wanted.b;
    }
    std::string output;
    ASSERT_TRUE(Convert(EntryFor(prophoto), false, kept, &output).Converted());
    EXPECT_EQ(SegmentsOf(output, 0xE2), IccPayload(profile));

    ASSERT_TRUE(Convert(EntryFor(plain), false, m_settings, &output).Converted());
    const std::string converted = ReadFile(output);
    ASSERT_TRUE(Convert(EntryFor(plain), false, asStored, &output).Converted());
    EXPECT_EQ(ReadFile(output), converted);
}

// Stored without loss: a JPEG keeps its pixels and its size whatever the
// box says (even none), in JPEG and in JPEG XL; a picture that has no
// lossless way into the format, or cannot be read, fails with its step and
// the library's reason, writing nothing. The single picture is cut and
// resized as always.
TEST_F(OutputFormatsTest, LosslessStoresThePictureAsItIsOrSaysWhyNot)
{
    const std::string source = m_dir.File("photo.jpg");
    support::WriteJpeg(source, 120, 80, 5);
    const std::string png = m_dir.File("drawing.png");
    support::WriteFile(png, support::MakePng(30, 20, 2, 8, [](int x, int y, uint8_t *out) {
        out[0] = uint8_t(x * 8);
        out[1] = uint8_t(y * 12);
        out[2] = 99;
    }));
    AppSettingsRecord lossless = m_settings;
    lossless.Lossless = true;
    lossless.Width = lossless.Height = 0;

    std::string output;
    ConvertOutcome outcome = Convert(EntryFor(source), false, lossless, &output);
    ASSERT_TRUE(outcome.Converted()) << ConvertStepText(outcome.nStep) << ": " << outcome.failure.text;
    EXPECT_EQ(output, m_dir.File("web/photo_small.jpg"));
    auto decoded = [](const std::string &path, int *pWidth = nullptr) {
        const std::string file = ReadFile(path);
        return support::DecodeJpeg(support::Bytes(file.begin(), file.end()), pWidth);
    };
    int w = 0;
    EXPECT_EQ(decoded(output, &w), decoded(source));
    EXPECT_EQ(w, 120);
    EXPECT_LE(ReadFile(output).size(), ReadFile(source).size());
    EXPECT_EQ(outcome.measures.nSourceWidth, 120);
    EXPECT_EQ(outcome.measures.nNewHeight, 80);

    lossless.Format = OutputFormat::Jxl;
    ASSERT_TRUE(Convert(EntryFor(source), false, lossless, &output).Converted());
    EXPECT_TRUE(LooksLike(OutputFormat::Jxl, ReadFile(output)));
    EXPECT_EQ(SizeOf(output), (PictureSize{120, 80}));

    PictureEntry missing = EntryFor(source);
    CopyCutText(missing.szFileName, sizeof missing.szFileName, m_dir.File("gone.jpg").c_str());
    AppSettingsRecord intoJpeg = lossless;
    intoJpeg.Format = OutputFormat::Jpeg;
    const struct {
        const char *what;
        PictureEntry entry;
        const AppSettingsRecord *settings;
        ConvertStep nStep;
        int32_t nCode;
    } failures[] = {
        {"a PNG into JPEG", EntryFor(png), &intoJpeg, CONVERT_LOSSLESS, RASTREL_ERR_UNSUPPORTED},
        {"a missing source", missing, &lossless, CONVERT_LOAD, RASTREL_ERR_NOT_FOUND},
    };
    for (const auto &c : failures) {
        SCOPED_TRACE(c.what);
        for (const std::string &name : support::ListDir(m_dir.File("web")))
            std::remove(m_dir.File("web/" + name).c_str());
        outcome = Convert(c.entry, false, *c.settings);
        EXPECT_EQ(outcome.nStep, c.nStep) << ConvertStepText(outcome.nStep);
        EXPECT_EQ(outcome.failure.nCode, c.nCode) << outcome.failure.text;
        EXPECT_NE(outcome.failure.text, "");
        EXPECT_EQ(support::ListDir(m_dir.File("web")), std::vector<std::string>());
    }

    PictureEntry one = EntryFor(source);
    CopyCutText(one.szNewName, sizeof one.szNewName, "part");
    lossless.OneNewWidth = 25;
    lossless.OneNewHeight = 15;
    ASSERT_TRUE(Convert(one, true, lossless, &output).Converted());
    EXPECT_EQ(SizeOf(output), (PictureSize{25, 15}));
}

} // namespace

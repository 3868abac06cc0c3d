// The conversion's choices end to end: the plain conversion unchanged,
// photos turned upright before the region, fit and no-enlarge sizes, the
// smooth path and kept metadata, and a library without the new exports.
#include "ConversionPlan.h"
#include "ConvertPicture.h"

#include "ImageLibrary.h"
#include "PhotoFixtures.h"
#include "PictureCost.h"
#include "Pictures.h"
#include "TestPictures.h"
#include "TestSupport.h"
#include "WinUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

using support::ReadFile;
using support::TempDir;
using support::WriteFile;

// The stored pixel that shows at upright (x, y) of a w x h picture stored
// with EXIF orientation o: the turn written out once, independently of the
// library's.
void StoredPoint(int o, int w, int h, int x, int y, int *sx, int *sy)
{
    switch (o) {
    case 2: *sx = w - 1 - x; *sy = y; break;
    case 3: *sx = w - 1 - x; *sy = h - 1 - y; break;
    case 4: *sx = x; *sy = h - 1 - y; break;
    case 5: *sx = y; *sy = x; break;
    case 6: *sx = y; *sy = h - 1 - x; break;
    case 7: *sx = w - 1 - y; *sy = h - 1 - x; break;
    case 8: *sx = w - 1 - y; *sy = x; break;
    default: *sx = x; *sy = y; break;
    }
}

// The colour a quarter picture of w x h, stored with orientation o, shows
// at upright (x, y).
Rgb UprightColour(int o, int w, int h, int x, int y)
{
    int sx = 0, sy = 0;
    StoredPoint(o, w, h, x, y, &sx, &sy);
    return kQuarterColours[2 * (sy >= h / 2) + (sx >= w / 2)];
}

std::string Text(const Rgb &c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

class ConvertChoicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LoadImageLibrary()) << "libRastrel.so.1 not found";
        ASSERT_EQ(mkdir(m_dir.File("web").c_str(), 0700), 0);
        ResetSettings(&m_settings);
        CopyCutText(m_settings.OutputPath, sizeof m_settings.OutputPath, m_dir.File("web").c_str());
    }
    void TearDown() override
    {
        while (ImageLibraryUserCount() > 0)
            FreeImageLibrary();
        SetImageLibraryPath(nullptr);
    }

    // A 64 x 48 quarter photo with the EXIF orientation o (none for 0).
    std::string MakePhoto(const std::string &name, int o)
    {
        const std::string path = m_dir.File(name);
        EXPECT_TRUE(MakeQuarterJpeg(path, 64, 48));
        if (o > 0) {
            EXPECT_TRUE(InsertSegment(path, 0xE1, ExifPayload(o)));
        }
        return path;
    }
    // Converts path as a batch (bOnePic false) or single picture; the
    // output's path, "" on failure.
    std::string Convert(const std::string &path, bool bOnePic, const AppSettingsRecord &settings,
                        ConvertMeasures *pMeasures = nullptr)
    {
        PictureEntry entry = EntryFor(path);
        CopyCutText(entry.szNewName, sizeof entry.szNewName, "out.jpg");
        const std::string output = m_dir.File("web/out.jpg");
        std::remove(output.c_str());
        ConvertStep nStep = CONVERT_NO_ENTRY;
        const bool bOk = bOnePic
            ? ConvertPictureWith(&entry, true, settings, &nStep, pMeasures)
            : ConvertPictureTo(&entry, false, settings, output.c_str(), &nStep, pMeasures);
        EXPECT_EQ(nStep, CONVERT_OK) << ConvertStepText(nStep);
        return bOk ? output : std::string();
    }

    TempDir m_dir;
    AppSettingsRecord m_settings;
};

// The plain conversion is today's: load, nearest stretch, save. And the
// choices, where they have nothing to do, write the very same bytes.
TEST_F(ConvertChoicesTest, TheDefaultsAndChoicesWithNothingToDoGiveThePlainFile)
{
    const std::string source = MakePhoto("plain.jpg", 0);
    m_settings.Width = 40;
    m_settings.Height = 30;

    // The steps of the plain conversion, called on the library directly.
    const std::string reference = m_dir.File("reference.jpg");
    ImageHandle hImage = ImageLibrary::CreateEmptyImageObject();
    ASSERT_TRUE(ImageLibrary::ImageObjectLoad(hImage, source.c_str()));
    ASSERT_TRUE(ImageLibrary::StretchImageObject(hImage, 40, 30));
    ASSERT_TRUE(ImageLibrary::SaveImageObject(hImage, reference.c_str(), m_settings.Quality));
    ImageLibrary::DestroyImageObject(hImage);

    // A settings file without the new keys gives the defaults.
    WriteFile(m_dir.File("old.ini"), "[Options]\nWidth=40\nHeight=30\nQuality=80\n");
    AppSettingsRecord old;
    LoadSettingsFrom(&old, m_dir.File("old.ini").c_str());
    CopyCutText(old.OutputPath, sizeof old.OutputPath, m_dir.File("web").c_str());
    EXPECT_EQ(ReadFile(Convert(source, false, old)), ReadFile(reference));

    AppSettingsRecord within = m_settings;  // the picture's own proportions
    within.Fit = FitWithin;
    AppSettingsRecord upright = m_settings;  // a photo without an orientation
    upright.AutoOrient = true;
    AppSettingsRecord keep = m_settings;     // a photo without metadata
    keep.KeepMetadata = true;
    AppSettingsRecord large = m_settings;    // a box the picture fills
    large.NoEnlarge = true;
    // A fit that sizes the picture from its header, then loads it at that
    // size (as does the one above): the pixels of the whole load and the
    // stretch.
    AppSettingsRecord square = m_settings;
    square.Fit = FitWithin;
    square.Height = 40;
    for (const AppSettingsRecord *pSettings : {&within, &upright, &keep, &large, &square}) {
        EXPECT_EQ(ReadFile(Convert(source, false, *pSettings)), ReadFile(reference));
    }
}

// With auto-orient the region is taken from the picture as it shows
// upright: the top half of the upright picture, in each orientation.
TEST_F(ConvertChoicesTest, EachOrientationIsTurnedUprightBeforeTheRegion)
{
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE("orientation " + std::to_string(o));
        const std::string source = MakePhoto("turned" + std::to_string(o) + ".jpg", o);
        const int uw = o >= 5 ? 48 : 64;
        const int uh = o >= 5 ? 64 : 48;

        AppSettingsRecord one = m_settings;
        one.AutoOrient = true;
        one.OneFullPic = false;
        one.OneSelLeft = 0;
        one.OneSelTop = 0;
        one.OneSelWidth = uw;
        one.OneSelHeight = uh / 2;
        one.OneNewWidth = uw;
        one.OneNewHeight = uh / 2;
        const std::string part = Convert(source, true, one);
        ASSERT_EQ(SizeOf(part), (PictureSize{uw, uh / 2}));
        for (const int x : {uw / 4, 3 * uw / 4}) {
            const Rgb want = UprightColour(o, 64, 48, x, uh / 4);
            EXPECT_TRUE(NearColour(ColourAt(part, x, uh / 4), want))
                << "at " << x << ": " << Text(ColourAt(part, x, uh / 4)) << " for " << Text(want);
        }

        // The whole photo in a batch, both ways of resizing: upright, with
        // the sides exchanged for 5 to 8.
        for (const int32_t nResample : {ResampleNearest, ResampleSmooth}) {
            AppSettingsRecord batch = m_settings;
            batch.AutoOrient = true;
            batch.Resample = nResample;
            batch.Fit = FitWithin;
            batch.Width = 32;
            batch.Height = 32;
            ConvertMeasures measures;
            const std::string whole = Convert(source, false, batch, &measures);
            ASSERT_EQ(SizeOf(whole), (PictureSize{uw / 2, uh / 2})) << "resample " << nResample;
            EXPECT_EQ(measures.nSourceWidth, 64);  // the stored size
            EXPECT_EQ(measures.nNewWidth, uw / 2);
            for (const int y : {uh / 8, 3 * uh / 8}) {
                for (const int x : {uw / 8, 3 * uw / 8}) {
                    const Rgb want = UprightColour(o, 64, 48, 2 * x, 2 * y);
                    EXPECT_TRUE(NearColour(ColourAt(whole, x, y), want))
                        << "resample " << nResample << " at " << x << "," << y << ": "
                        << Text(ColourAt(whole, x, y)) << " for " << Text(want);
                }
            }
        }
    }

    // Without auto-orient the orientation is not read: the region is in
    // stored coordinates, as the panel then shows the picture.
    const std::string source = m_dir.File("turned6.jpg");
    AppSettingsRecord stored = m_settings;
    stored.Fit = FitWithin;
    stored.Width = 32;
    stored.Height = 32;
    EXPECT_EQ(SizeOf(Convert(source, false, stored)), (PictureSize{32, 24}));
}

TEST_F(ConvertChoicesTest, FitAndNoEnlargeSizeTheOutput)
{
    const std::string wide = m_dir.File("wide.jpg");
    support::WriteJpeg(wide, 200, 50);
    const struct {
        int32_t nFit;
        bool bNoEnlarge;
        int32_t nResample;
        int32_t bw, bh;
        PictureSize want;
    } cases[] = {
        {FitWithin, false, ResampleNearest, 100, 100, {100, 25}},
        {FitWithin, false, ResampleSmooth, 100, 100, {100, 25}},
        {FitWithin, false, ResampleNearest, 400, 400, {400, 100}},
        {FitWithin, true, ResampleSmooth, 400, 400, {200, 50}},
        {FitWithin, false, ResampleSmooth, 1, 400, {1, 1}},   // 0.25 high: 1
        {FitExact, true, ResampleNearest, 100, 300, {100, 50}},
        {FitExact, true, ResampleSmooth, 300, 30, {200, 30}},
    };
    for (const auto &c : cases) {
        AppSettingsRecord settings = m_settings;
        settings.Fit = c.nFit;
        settings.NoEnlarge = c.bNoEnlarge;
        settings.Resample = c.nResample;
        settings.Width = c.bw;
        settings.Height = c.bh;
        EXPECT_EQ(SizeOf(Convert(wide, false, settings)), c.want)
            << c.bw << "x" << c.bh << " fit " << c.nFit << " resample " << c.nResample;
    }

    // The single picture fits its region.
    AppSettingsRecord one = m_settings;
    one.Fit = FitWithin;
    one.OneFullPic = false;
    one.OneSelLeft = 10;
    one.OneSelTop = 0;
    one.OneSelWidth = 40;
    one.OneSelHeight = 30;
    one.OneNewWidth = 20;
    one.OneNewHeight = 20;
    EXPECT_EQ(SizeOf(Convert(wide, true, one)), (PictureSize{20, 15}));
}

// The smooth load takes the stored size from the header alone; a file whose
// header is whole but whose data is cut still fails, and writes nothing.
TEST_F(ConvertChoicesTest, ASmoothConversionOfACutPictureFailsAsAnyOther)
{
    const std::string whole = m_dir.File("whole.jpg");
    support::WriteJpeg(whole, 320, 240);
    std::string bytes = ReadFile(whole);
    bytes.resize(bytes.size() * 3 / 4);
    const std::string cut = m_dir.File("cut.jpg");
    WriteFile(cut, bytes);
    AppSettingsRecord settings = m_settings;
    settings.Resample = ResampleSmooth;
    settings.Width = 64;
    settings.Height = 48;
    PictureEntry entry = EntryFor(cut);
    const std::string output = m_dir.File("web/cut_small.jpg");
    ConvertStep nStep = CONVERT_OK;
    EXPECT_FALSE(ConvertPictureTo(&entry, false, settings, output.c_str(), &nStep));
    EXPECT_EQ(nStep, CONVERT_LOAD);
    EXPECT_EQ(support::ListDir(m_dir.File("web")), std::vector<std::string>());
}

// A JPEG decoded reduced must still get the size its stored sides give:
// 80 x 61 within 20 x 20 is 20 x 15, though its half (40 x 31) would give 16.
TEST_F(ConvertChoicesTest, TheSmoothPathSizesFromTheStoredPictureNotTheReducedOne)
{
    const std::string source = m_dir.File("odd.jpg");
    support::WriteJpeg(source, 80, 61);
    AppSettingsRecord settings = m_settings;
    settings.Resample = ResampleSmooth;
    settings.Fit = FitWithin;
    settings.Width = 20;
    settings.Height = 20;
    ConvertMeasures measures;
    EXPECT_EQ(SizeOf(Convert(source, false, settings, &measures)), (PictureSize{20, 15}));
    EXPECT_EQ(measures.nSourceWidth, 80);
    EXPECT_EQ(measures.nSourceHeight, 61);
    EXPECT_EQ(measures.nNewHeight, 15);
}

// The profile, XMP and EXIF reach the new file; the EXIF and the XMP say
// upright and the EXIF lost its thumbnail, and the pixels are upright to
// match, with or without auto-orient: the box holds the picture as it is
// written, whether it is turned before or after its stretch.
TEST_F(ConvertChoicesTest, KeptMetadataReachesTheFileWithTheOrientationReset)
{
    const std::string source = MakePhoto("phone.jpg", 6);  // 64 x 48 stored, 48 x 64 upright
    const std::string profile = "a colour profile's bytes " + std::string(300, 'p');
    // The orientation as an attribute and as an element, under two prefixes
    // of the TIFF namespace; names that only look like it stay.
    const std::string packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF><rdf:Description "
        "xmlns:tiff='http://ns.adobe.com/tiff/1.0/' tiff:Orientation = '6' tiff:OrientationNote='6' "
        "mytiff:Orientation='6'/><rdf:Description xmlns:t2=\"http://ns.adobe.com/tiff/1.0/\">"
        "<t2:Orientation>6</t2:Orientation></rdf:Description></rdf:RDF>Pelorin XMP</x:xmpmeta>";
    std::string upright = packet;
    upright.replace(upright.find("= '6'"), 5, "= '1'");
    upright.replace(upright.find(">6<"), 3, ">1<");
    ASSERT_TRUE(InsertSegment(source, 0xE2, IccPayload(profile)));
    ASSERT_TRUE(InsertSegment(source, 0xE1, XmpPayload(packet)));
    const struct {
        const char *what;
        int32_t nWidth, nHeight;
        int32_t nFit;
        bool bSmooth;
        PictureSize want;
    } boxes[] = {
        {"exact", 48, 64, FitExact, false, {48, 64}},
        {"within", 40, 40, FitWithin, false, {30, 40}},
        {"within, smooth", 40, 40, FitWithin, true, {30, 40}},
    };
    for (const bool bAutoOrient : {false, true}) {
        for (const auto &box : boxes) {
            SCOPED_TRACE(std::string(bAutoOrient ? "auto-orient, " : "kept metadata alone, ") + box.what);
            AppSettingsRecord settings = m_settings;
            settings.KeepMetadata = true;
            settings.AutoOrient = bAutoOrient;
            settings.Width = box.nWidth;
            settings.Height = box.nHeight;
            settings.Fit = box.nFit;
            settings.Resample = box.bSmooth ? ResampleSmooth : ResampleNearest;
            const std::string output = Convert(source, false, settings);
            ASSERT_EQ(SizeOf(output), box.want);
            EXPECT_EQ(SegmentsOf(output, 0xE2), IccPayload(profile));
            const std::string app1 = SegmentsOf(output, 0xE1);
            EXPECT_NE(app1.find(upright), std::string::npos) << app1;
            EXPECT_NE(app1.find("Pelorin test camera"), std::string::npos);
            EXPECT_EQ(app1.find("THUMBNAIL-PELORIN"), std::string::npos);
            int32_t nOrientation = 0;
            ASSERT_TRUE(ImageLibrary::GetImageOrientation(output.c_str(), &nOrientation));
            EXPECT_EQ(nOrientation, 1);
            if (box.nFit == FitExact) {
                EXPECT_TRUE(NearColour(ColourAt(output, 12, 16), UprightColour(6, 64, 48, 12, 16)));
                EXPECT_TRUE(NearColour(ColourAt(output, 36, 48), UprightColour(6, 64, 48, 36, 48)));
            }
        }
    }

    // Without the choice nothing is kept, as before.
    AppSettingsRecord plain = m_settings;
    const std::string output = Convert(source, false, plain);
    EXPECT_EQ(SegmentsOf(output, 0xE2), "");
    EXPECT_EQ(SegmentsOf(output, 0xE1).find("Pelorin"), std::string::npos);
}

#ifdef CORE_TEST_NO_CHOICES_LIBRARY
// A library from before the smooth stretch, the orientation and the
// metadata: the choices it cannot do are left out and the rest still works.
TEST_F(ConvertChoicesTest, ALibraryWithoutTheNewExportsLeavesTheirChoicesOut)
{
    const std::string source = MakePhoto("older.jpg", 6);
    FreeImageLibrary();
    SetImageLibraryPath(CORE_TEST_NO_CHOICES_LIBRARY);
    ASSERT_TRUE(LoadImageLibrary());
    EXPECT_FALSE(CanResizeSmoothly());
    EXPECT_FALSE(CanTurnUpright());
    EXPECT_FALSE(CanKeepMetadata());
    EXPECT_TRUE(CanSaveImageWithChoices());

    AppSettingsRecord settings = m_settings;
    settings.Resample = ResampleSmooth;
    settings.AutoOrient = true;
    settings.KeepMetadata = true;
    settings.Fit = FitWithin;
    settings.Width = 32;
    settings.Height = 32;
    const std::string output = Convert(source, false, settings);
    EXPECT_EQ(SizeOf(output), (PictureSize{32, 24}));  // fitted, not turned
    EXPECT_TRUE(NearColour(ColourAt(output, 4, 4), kQuarterColours[0]));
    EXPECT_EQ(SegmentsOf(output, 0xE1), "");
    PictureEntry entry = EntryFor(source);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(UprightPictureSize(&entry, settings, &w, &h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    // Without the estimate a picture's cost is unknown: the largest the
    // library loads, never nothing.
    EXPECT_EQ(ConversionBytesOf(source, settings), kUnknownPictureBytes);
    EXPECT_EQ(MeasuringBytesOf(source), kUnknownPictureBytes);
}
#endif

// A run's memory budget counts each picture by the load its conversion
// takes, as the library estimates it.
TEST_F(ConvertChoicesTest, APicturesCostFollowsTheLoadItsConversionTakes)
{
    const std::string source = m_dir.File("big.jpg");
    support::WriteJpeg(source, 1600, 1200);
    auto estimate = [&](int32_t nUse, int32_t nWidth, int32_t nHeight) {
        uint64_t nBytes = 0;
        EXPECT_TRUE(ImageLibrary::EstimateLoadMemory(source.c_str(), nUse, nWidth, nHeight, &nBytes));
        return static_cast<unsigned long long>(nBytes);
    };
    AppSettingsRecord settings = m_settings;
    settings.Width = 200;
    settings.Height = 100;
    const struct {
        const char *what;
        void (*choose)(AppSettingsRecord &);
        int32_t nUse, nWidth, nHeight;
    } cases[] = {
        {"plain: straight to the new size", [](AppSettingsRecord &) {}, RASTREL_LOAD_STRETCHED, 200, 100},
        {"smooth: reduced, for either way round", [](AppSettingsRecord &s) { s.Resample = ResampleSmooth; },
         RASTREL_LOAD_SMOOTH, 200, 200},
        {"turned upright: in full, with the turn's copy", [](AppSettingsRecord &s) { s.AutoOrient = true; },
         RASTREL_LOAD_STRETCH | RASTREL_LOAD_TURNED, 200, 100},
        {"smooth and turned", [](AppSettingsRecord &s) { s.AutoOrient = true; s.Resample = ResampleSmooth; },
         RASTREL_LOAD_SMOOTH | RASTREL_LOAD_TURNED, 200, 200},
        {"stored without loss: held whole, not stretched",
         [](AppSettingsRecord &s) { s.Lossless = true; s.Resample = ResampleSmooth; }, RASTREL_LOAD_STRETCH, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        AppSettingsRecord chosen = settings;
        c.choose(chosen);
        const ConversionLoad load = PlannedLoad(PlanConversion(chosen, false));
        EXPECT_EQ(load.nUse, c.nUse);
        EXPECT_EQ(load.nWidth, c.nWidth);
        EXPECT_EQ(load.nHeight, c.nHeight);
        EXPECT_EQ(ConversionBytesOf(source, chosen), estimate(c.nUse, c.nWidth, c.nHeight));
    }
    EXPECT_LT(ConversionBytesOf(source, settings), 1600ULL * 1200 * 3 / 10);
    EXPECT_EQ(MeasuringBytesOf(source), estimate(RASTREL_LOAD_PROBE, 0, 0));
    EXPECT_EQ(ConversionBytesOf(m_dir.File("missing.jpg"), settings), 0u);
}

TEST_F(ConvertChoicesTest, TheUprightSizeFollowsTheOrientationWhenAsked)
{
    AppSettingsRecord settings = m_settings;
    settings.AutoOrient = true;
    const struct {
        int o;
        bool bAutoOrient;
        int32_t w, h;
    } cases[] = {{0, true, 64, 48}, {3, true, 64, 48}, {5, true, 48, 64}, {8, true, 48, 64},
                 {6, false, 64, 48}};
    for (const auto &c : cases) {
        PictureEntry entry = EntryFor(MakePhoto("size" + std::to_string(c.o) + ".jpg", c.o));
        settings.AutoOrient = c.bAutoOrient;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(UprightPictureSize(&entry, settings, &w, &h));
        EXPECT_EQ(w, c.w) << c.o;
        EXPECT_EQ(h, c.h) << c.o;
        EXPECT_EQ(PictureOrientation(entry.szFileName), c.o == 0 ? 1 : c.o);
    }
    PictureEntry unmeasured;
    int32_t w = 0, h = 0;
    EXPECT_FALSE(UprightPictureSize(&unmeasured, settings, &w, &h));
    EXPECT_FALSE(UprightPictureSize(nullptr, settings, &w, &h));
    EXPECT_EQ(PictureOrientation(nullptr), 1);
    EXPECT_EQ(PictureOrientation(m_dir.File("missing.jpg").c_str()), 1);
}

} // namespace

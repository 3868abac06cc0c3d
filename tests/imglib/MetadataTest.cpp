// The EXIF orientation and the ICC, EXIF and XMP markers a JPEG save keeps,
// as a caller sees them; the EXIF blocks are made and read back with
// libexif, the markers spliced and split by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <libexif/exif-data.h>

#include "JpegMarkers.h"
#include "TestPictures.h"
#include "TestSupport.h"
#include "Rastrel.h"

using support::Bytes;
using support::TempDir;
using namespace markers;

namespace {

// The first EXIF block of a file, parsed; null when there is none.
ExifData *ExifOf(const Bytes &file) {
    // The whole payload goes to libexif, identifier included. The caller owns the returned data
    // and releases it with exif_data_unref.
    for (const Segment &s : SegmentsOf(file))
        if (s.marker == 0xE1 && s.payload.size() > 6 && std::memcmp(s.payload.data(), "Exif\0\0", 6) == 0)
            return exif_data_new_from_data(s.payload.data(), unsigned(s.payload.size()));
    return nullptr;
}

// Matches the whole payload byte for byte, so an APP1 segment holding EXIF, or a packet altered by
// the save, does not count.
bool HasXmp(const Bytes &file, const Bytes &payload) {
    for (const Segment &s : SegmentsOf(file))
        if (s.marker == 0xE1 && s.payload == payload)
            return true;
    return false;
}

// True when the file has an APP1 or an APP2 segment, the two markers that carry EXIF, XMP and ICC
// data here. It does not look for marker APP12 (0xEC).
bool HasApp12(const Bytes &file) {
    for (const Segment &s : SegmentsOf(file))
        if (s.marker == 0xE1 || s.marker == 0xE2)
            return true;
    return false;
}

// The JPEG fixture on disk, together with the profile and XMP bytes a saved copy is compared with.
// The order of the fields matters: path is built from dir, and the constructor body uses all of
// them. A JPEG segment has a 16-bit length, so a profile of 150000 bytes has to be split: 60000,
// 60000 and 30000.
struct Source {
    TempDir dir;
    std::string path = dir.File("source.jpg");
    Bytes profile = Profile(150000);  // three chunks of 60000
    Bytes xmp = XmpPayload();

    Source() {
        std::vector<Segment> segments{{0xE1, ExifPayload(6)}, {0xE1, xmp}};
        // The chunks come from a temporary vector, so they can be moved out; profile itself stays
        // whole for the later comparisons.
        for (Segment &s : IccSegments(profile, 60000))
            segments.push_back(std::move(s));
        support::WriteFile(path, JpegWith(segments));
    }
};

ImageHandle Load(const std::string &path) { return Rastrel_CreateImageObjectByFile(path.c_str()); }

// Saves at quality 80 over whatever path holds and returns the bytes read back. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value. A save that is meant
// to fail has to call the library directly.
Bytes Saved(ImageHandle image, const std::string &path, int options = 0, int maxBytes = 0,
            int32_t *pQuality = nullptr) {
    EXPECT_EQ(1, Rastrel_SaveImageObjectEx(image, path.c_str(), 80, options, maxBytes, pQuality));
    return support::ReadBytes(path);
}

TEST(Metadata, EverySaveWritesTheProfileXmpAndUprightExifWithoutThumbnail) {
    Source source;
    ImageHandle image = Load(source.path);
    ASSERT_TRUE(image);
    ASSERT_EQ(1, Rastrel_CopyImageMetadata(image, source.path.c_str(),
                                           RASTREL_METADATA_ICC | RASTREL_METADATA_EXIF | RASTREL_METADATA_XMP));
    const std::string out = source.dir.File("out.jpg");
    ASSERT_EQ(1, Rastrel_SaveImageObject(image, out.c_str(), 80));
    const Bytes plain = support::ReadBytes(out);
    int32_t quality = 0;
    // The three saves run in the order written, each over the same file. The last may take at most
    // one byte less than the plain save did at quality 80, so that quality cannot simply be used
    // again.
    const Bytes files[] = {plain, Saved(image, out, RASTREL_SAVE_PROGRESSIVE),
                           Saved(image, out, 0, int32_t(plain.size()) - 1, &quality)};
    EXPECT_LT(quality, 80);  // the limit counted the metadata: a lower quality fits
    for (const Bytes &file : files) {
        EXPECT_FALSE(support::DecodeJpeg(file).empty());
        EXPECT_EQ(JoinIcc(file), source.profile);
        EXPECT_TRUE(HasXmp(file, source.xmp));
        ExifData *pData = ExifOf(file);
        ASSERT_TRUE(pData);
        // The source says 6, but the saved block has to say 1, while the camera name and the date
        // below come through unchanged.
        ExifEntry *pOrientation = exif_content_get_entry(pData->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        ASSERT_TRUE(pOrientation);
        EXPECT_EQ(1, exif_get_short(pOrientation->data, exif_data_get_byte_order(pData)));
        ExifEntry *pMake = exif_content_get_entry(pData->ifd[EXIF_IFD_0], EXIF_TAG_MAKE);
        ASSERT_TRUE(pMake);
        EXPECT_STREQ("Cam", reinterpret_cast<const char *>(pMake->data));
        EXPECT_TRUE(exif_content_get_entry(pData->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL));
        // IFD1 describes the thumbnail, so both its entries and the thumbnail data have to be
        // gone.
        EXPECT_EQ(0u, pData->ifd[EXIF_IFD_1]->count);
        EXPECT_EQ(0u, pData->size);  // no thumbnail
        exif_data_unref(pData);
    }
    int32_t orientation = 0;
    ASSERT_EQ(1, Rastrel_GetImageOrientation(source.path.c_str(), &orientation));
    EXPECT_EQ(6, orientation);
    // At this point out holds the size-limited save, the last one written.
    ASSERT_EQ(1, Rastrel_GetImageOrientation(out.c_str(), &orientation));
    EXPECT_EQ(1, orientation);
    Rastrel_DestroyImageObject(image);
}

TEST(Metadata, OnlyTheKindsAskedForAndTheyFollowAStretchTurnAndCrop) {
    Source source;
    ImageHandle image = Load(source.path);
    ImageHandle cut = Rastrel_CreateEmptyImageObject();
    const std::string out = source.dir.File("out.jpg");
    ASSERT_EQ(1, Rastrel_CopyImageMetadata(image, source.path.c_str(), RASTREL_METADATA_ICC));
    // The metadata is copied before the picture changes, so each operation has to carry it along.
    // The turn by 6 swaps the sides, 20 x 10 becoming 10 x 20, and the block cut next lies inside
    // that.
    ASSERT_EQ(1, Rastrel_StretchImageObjectSmooth(image, 20, 10));
    ASSERT_EQ(1, Rastrel_OrientImageObject(image, 6));
    ASSERT_EQ(1, Rastrel_GetImageObjectSubBlock(image, cut, RastrelRect{1, 1, 5, 5}));
    // The cut object never had a copy call of its own; its profile can only have come from image
    // through the sub-block call.
    for (ImageHandle h : {image, cut}) {
        const Bytes file = Saved(h, out);
        EXPECT_EQ(JoinIcc(file), source.profile);
        EXPECT_FALSE(ExifOf(file));
        EXPECT_FALSE(HasXmp(file, source.xmp));
    }
    ASSERT_EQ(1, Rastrel_CopyImageMetadata(image, source.path.c_str(), RASTREL_METADATA_XMP));
    const Bytes file = Saved(image, out);
    EXPECT_TRUE(JoinIcc(file).empty());  // replaced, not added to
    EXPECT_TRUE(HasXmp(file, source.xmp));
    Rastrel_DestroyImageObject(image);
    Rastrel_DestroyImageObject(cut);
}

TEST(Metadata, WithoutACopyTheSavedBytesAreThePlainOnes) {
    Source source;
    const std::string bare = source.dir.File("bare.jpg");
    support::WriteFile(bare, JpegWith({}));
    const std::string out = source.dir.File("out.jpg");
    ImageHandle image = Load(source.path);
    // Both baselines are taken before any metadata is copied, since the later saves are compared
    // with them byte for byte.
    const Bytes plain = Saved(image, out);
    const Bytes progressive = Saved(image, out, RASTREL_SAVE_PROGRESSIVE);
    EXPECT_FALSE(HasApp12(plain));
    const int all = RASTREL_METADATA_ICC | RASTREL_METADATA_EXIF | RASTREL_METADATA_XMP;

    // Copied, then dropped by what = 0.
    ASSERT_EQ(1, Rastrel_CopyImageMetadata(image, source.path.c_str(), all));
    // A null path is accepted here because nothing is asked for; with a kind asked for it is
    // refused, as RefusalsKeepWhatTheObjectHeld checks.
    ASSERT_EQ(1, Rastrel_CopyImageMetadata(image, nullptr, 0));
    EXPECT_EQ(plain, Saved(image, out));
    // Copied, then dropped by a new load.
    ASSERT_EQ(1, Rastrel_CopyImageMetadata(image, source.path.c_str(), all));
    ASSERT_EQ(1, Rastrel_ImageObjectLoad(image, source.path.c_str()));
    EXPECT_EQ(plain, Saved(image, out));
    EXPECT_EQ(progressive, Saved(image, out, RASTREL_SAVE_PROGRESSIVE));
    // A source without metadata: nothing to copy, still a success.
    ASSERT_EQ(1, Rastrel_CopyImageMetadata(image, bare.c_str(), all));
    EXPECT_EQ(plain, Saved(image, out));
    // Other formats ignore it.
    const std::string png = source.dir.File("out.png");
    ASSERT_EQ(1, Rastrel_SaveImageObject(image, png.c_str(), 0));
    const Bytes plainPng = support::ReadBytes(png);
    ASSERT_EQ(1, Rastrel_CopyImageMetadata(image, source.path.c_str(), all));
    ASSERT_EQ(1, Rastrel_SaveImageObject(image, png.c_str(), 0));
    EXPECT_EQ(plainPng, support::ReadBytes(png));
    Rastrel_DestroyImageObject(image);
}

// A limit of 100000 bytes cannot hold the 150000-byte profile at any quality, so the save returns
// 0 and reports -1 as the quality.
TEST(Metadata, TheSizeLimitCountsTheMetadata) {
    Source source;
    ImageHandle image = Load(source.path);
    ASSERT_EQ(1, Rastrel_CopyImageMetadata(image, source.path.c_str(), RASTREL_METADATA_ICC));
    int32_t result = 0;
    const std::string out = source.dir.File("out.jpg");
    // The profile alone is larger than the limit.
    EXPECT_EQ(0, Rastrel_SaveImageObjectEx(image, out.c_str(), 80, 0, 100000, &result));
    EXPECT_EQ(-1, result);
    Rastrel_DestroyImageObject(image);
}

// The object first takes a profile, then every refused call (null object, null path, a kind value
// of 8, a missing file, a folder, a PNG) has to leave it in place, which the final save shows.
TEST(Metadata, RefusalsKeepWhatTheObjectHeld) {
    Source source;
    const std::string png = source.dir.File("p.png");
    support::WriteFile(png, support::MakePng(4, 4, 2, 8, [](int, int, uint8_t *o) { o[0] = o[1] = o[2] = 1; }));
    ImageHandle image = Load(source.path);
    ASSERT_EQ(1, Rastrel_CopyImageMetadata(image, source.path.c_str(), RASTREL_METADATA_ICC));
    EXPECT_EQ(0, Rastrel_CopyImageMetadata(nullptr, source.path.c_str(), 1));
    EXPECT_EQ(0, Rastrel_CopyImageMetadata(image, nullptr, 1));
    EXPECT_EQ(0, Rastrel_CopyImageMetadata(image, source.path.c_str(), 8));
    EXPECT_EQ(0, Rastrel_CopyImageMetadata(image, source.dir.File("missing.jpg").c_str(), 1));
    EXPECT_EQ(0, Rastrel_CopyImageMetadata(image, source.dir.Path().c_str(), 1));
    EXPECT_EQ(0, Rastrel_CopyImageMetadata(image, png.c_str(), 1));
    EXPECT_EQ(JoinIcc(Saved(image, source.dir.File("out.jpg"))), source.profile);
    Rastrel_DestroyImageObject(image);
}

TEST(Orientation, ReadFromTheExifBlock) {
    TempDir dir;
    const std::string path = dir.File("o.jpg");
    int32_t got = 0;
    // Files that give no usable value read as 1, and the call still succeeds: no EXIF block, a
    // block without the tag (0), a value outside 1 to 8 (9), or a PNG. In the fourth row an XMP
    // segment comes first under the same APP1 marker and has to be passed over.
    const std::pair<Bytes, int> table[] = {
        {JpegWith({}), 1},
        {JpegWith({{0xE1, ExifPayload(0)}}), 1},
        {JpegWith({{0xE1, ExifPayload(9)}}), 1},
        {JpegWith({{0xE1, XmpPayload()}, {0xE1, ExifPayload(8, false)}}), 8},
        {JpegWith({{0xE1, ExifPayload(3)}, {0xE1, ExifPayload(5)}}), 3},  // the first block counts
        {support::MakePng(2, 2, 2, 8, [](int, int, uint8_t *o) { o[0] = o[1] = o[2] = 0; }), 1},
    };
    for (const auto &[file, want] : table) {
        support::WriteFile(path, file);
        // Zero is never an expected value, so a call that returned 1 without writing its result
        // would be caught.
        got = 0;
        ASSERT_EQ(1, Rastrel_GetImageOrientation(path.c_str(), &got));
        EXPECT_EQ(want, got);
    }
    for (int o = 1; o <= 8; ++o) {
        support::WriteFile(path, JpegWith({{0xE1, ExifPayload(o)}}));
        ASSERT_EQ(1, Rastrel_GetImageOrientation(path.c_str(), &got));
        EXPECT_EQ(o, got);
    }
    // A failed call must leave the caller's variable alone, so 42 has to survive. The path still
    // holds the last JPEG of the loop, so the null result pointer is the only reason for that
    // refusal.
    got = 42;
    EXPECT_EQ(0, Rastrel_GetImageOrientation(dir.File("missing.jpg").c_str(), &got));
    EXPECT_EQ(0, Rastrel_GetImageOrientation(dir.Path().c_str(), &got));
    EXPECT_EQ(0, Rastrel_GetImageOrientation(path.c_str(), nullptr));
    EXPECT_EQ(0, Rastrel_GetImageOrientation(nullptr, &got));
    EXPECT_EQ(42, got);
}

// Damaged and hostile markers: cut, mutated and inconsistent blocks are left
// out, a segment that runs past the file fails the copy, and nothing crashes.
TEST(Metadata, DamagedBlocksAreLeftOutSafely) {
    TempDir dir;
    const std::string path = dir.File("h.jpg"), out = dir.File("out.jpg");
    const int all = RASTREL_METADATA_ICC | RASTREL_METADATA_EXIF | RASTREL_METADATA_XMP;
    ImageHandle image = Rastrel_CreateImageObject(8, 8, 24);
    // Runs one file through reading, copying and saving, and returns only the result of the copy.
    // Whatever the copy says, the orientation must read as 1 to 8 and the save must decode. All
    // calls share one image, so what one copy leaves on it is there for the next.
    auto copyAndSave = [&](const Bytes &file) {
        support::WriteFile(path, file);
        int32_t orientation = 0;
        EXPECT_EQ(1, Rastrel_GetImageOrientation(path.c_str(), &orientation));
        EXPECT_TRUE(orientation >= 1 && orientation <= 8);
        const int32_t copied = Rastrel_CopyImageMetadata(image, path.c_str(), all);
        EXPECT_EQ(1, Rastrel_SaveImageObject(image, out.c_str(), 80));
        EXPECT_FALSE(support::DecodeJpeg(support::ReadBytes(out)).empty());
        return copied;
    };

    const Bytes exif = ExifPayload(6);
    // The first cut keeps only the six bytes of the Exif identifier; each later one keeps three
    // bytes more of the TIFF data.
    for (size_t cut = 6; cut < exif.size(); cut += 3)
        EXPECT_EQ(1, copyAndSave(JpegWith({{0xE1, Bytes(exif.begin(), exif.begin() + long(cut))}})));
    // A fixed seed gives the same 300 blocks on every run. Each round overwrites up to six bytes
    // at position 6 or later, so the identifier stays intact and the damage falls in the TIFF
    // data.
    uint32_t seed = 12345;
    for (int round = 0; round < 300; ++round) {
        Bytes mutated = exif;
        for (int n = 0; n < 6; ++n) {
            seed = seed * 1103515245u + 12345u;
            const size_t at = 6 + (seed >> 8) % (mutated.size() - 6);
            mutated[at] = uint8_t(seed >> 24);
        }
        EXPECT_EQ(1, copyAndSave(JpegWith({{0xE1, mutated}})));
    }

    // Profiles whose chunks do not add up give no profile.
    const Bytes profile = Profile(3000);
    // Three chunks of 1000 bytes. In each payload the 12 bytes of the ICC_PROFILE identifier, its
    // zero included, are followed by the sequence number at 12, counted from 1, and the number of
    // chunks at 13.
    std::vector<Segment> chunks = IccSegments(profile, 1000);
    std::vector<std::vector<Segment>> broken = {
        {chunks[0], chunks[2]},                        // one missing
        {chunks[0], chunks[1], chunks[1], chunks[2]},  // one repeated
    };
    std::vector<Segment> countMismatch = chunks;
    // The second chunk claims four chunks where the others say three.
    countMismatch[1].payload[13] = 4;
    broken.push_back(countMismatch);
    std::vector<Segment> zeroSequence = chunks;
    zeroSequence[0].payload[12] = 0;
    broken.push_back(zeroSequence);
    std::vector<Segment> pastCount = chunks;
    // Sequence number 9 in a set of three.
    pastCount[2].payload[12] = 9;
    broken.push_back(pastCount);
    // The array's end lies after the terminating zero, so the payload is the 12-byte identifier
    // and nothing more.
    broken.push_back({{0xE2, Bytes(std::begin("ICC_PROFILE"), std::end("ICC_PROFILE"))}});  // no numbers
    for (const std::vector<Segment> &segments : broken) {
        EXPECT_EQ(1, copyAndSave(JpegWith(segments)));
        EXPECT_TRUE(JoinIcc(support::ReadBytes(out)).empty());
    }

    // Segment lengths that lie fail the copy.
    Bytes pastEnd = JpegWith({});
    // Only the start marker is kept. The APP1 segment then claims 65535 bytes, but the file ends
    // after the six of the identifier.
    pastEnd.resize(2);
    pastEnd.insert(pastEnd.end(), {0xFF, 0xE1, 0xFF, 0xFF, 'E', 'x', 'i', 'f', 0, 0});
    Bytes tooShort = JpegWith({});
    // A segment length counts its own two bytes, so 1 is below the smallest possible value.
    tooShort.insert(tooShort.begin() + 2, {0xFF, 0xE2, 0x00, 0x01});
    for (const Bytes &file : {pastEnd, tooShort}) {
        EXPECT_EQ(0, copyAndSave(file));
        // A failed copy keeps what the image held, so this relies on the broken profiles above
        // having run last: their copies succeeded and left it empty, whereas a mutated EXIF block
        // might have stayed on it.
        EXPECT_FALSE(HasApp12(support::ReadBytes(out)));  // the last good copy held nothing
    }
    Rastrel_DestroyImageObject(image);
}

}  // namespace

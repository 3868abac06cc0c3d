// Lossless copies that show as their sources show: every route (a JPEG
// re-coded, a JPEG kept for reconstruction in JPEG XL, pixels into WebP or
// JPEG XL) of a picture whose EXIF asks for a turn, and the copy written
// into a folder held open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FormatsTestSupport.h"
#include "JpegMarkers.h"
#include "JpegMetadata.h"
#include "KitImage.h"
#include "Rastrel.h"
#include "TestSupport.h"

using formats::Layout;
using kit::KitImage;
using support::Bytes;
using support::TempDir;

namespace {

// The picture as a viewer shows it: loaded, then turned by the orientation
// the library says it still needs.
bool Shown(const std::string &path, KitImage *pImage) {
    int32_t orientation = 0;
    return pImage->Load(path.c_str()) && Rastrel_GetImageOrientation(path.c_str(), &orientation) == 1 &&
           pImage->Orient(orientation);
}

// A WebP of the 40 x 24 picture whose EXIF chunk says orientation.
void WriteTurnedWebp(TempDir &dir, const std::string &path, int orientation, Layout layout) {
    KitImage picture;
    formats::MakePicture(40, 24, layout, &picture);
    const std::string plain = dir.File("plain.webp"), exif = dir.File("exif.bin");
    ASSERT_TRUE(picture.Save(plain.c_str(), 90));
    const Bytes payload = markers::ExifPayload(orientation, false);
    support::WriteFile(exif, Bytes(payload.begin() + 6, payload.end()));  // the TIFF structure
    ASSERT_TRUE(formats::Run("webpmux -set exif " + formats::Quoted(exif) + " " + formats::Quoted(plain) + " -o " +
                             formats::Quoted(path)));
}

// Every lossless route from a source that needs a turn (EXIF orientation
// 6 or 2, kept or left out) and from one its load turns (an AVIF's irot)
// shows the same picture as its source: same sides, same pixels (within a
// few levels where JPEG XL decodes a JPEG's coefficients by its own
// arithmetic and upsampling).
TEST(Lossless, EveryRouteShowsThePictureAsTheSourceShowsIt) {
    TempDir dir;
    const std::string jpeg6 = dir.File("turned.jpg"), jpeg2 = dir.File("mirrored.jpg");
    support::WriteFile(jpeg6, markers::JpegWith({{0xE1, markers::ExifPayload(6)}, {0xE1, markers::XmpPayload()}}));
    support::WriteFile(jpeg2, markers::JpegWith({{0xE1, markers::ExifPayload(2, false)}}));
    const std::string webp6 = dir.File("turned.webp"), webp8 = dir.File("turned-alpha.webp");
    WriteTurnedWebp(dir, webp6, 6, Layout::Rgb);
    WriteTurnedWebp(dir, webp8, 8, Layout::Rgba);
    KitImage picture;
    formats::MakePicture(40, 24, Layout::Rgb, &picture);
    const std::string png = dir.File("source.png"), avif = dir.File("rotated.avif");
    ASSERT_TRUE(picture.Save(png.c_str(), 0));
    ASSERT_TRUE(formats::Run("avifenc -l -s 10 --irot 1 " + formats::Quoted(png) + " " + formats::Quoted(avif)));

    const struct {
        const char *source, *target;
        int32_t metadata, how, tolerance;
    } routes[] = {
        {"turned.jpg", "jpg", 0, RASTREL_LOSSLESS_RECODED, 0},
        {"turned.jpg", "jpg", RASTREL_METADATA_EXIF | RASTREL_METADATA_XMP, RASTREL_LOSSLESS_RECODED, 0},
        {"mirrored.jpg", "jpg", 0, RASTREL_LOSSLESS_RECODED, 0},
        {"turned.jpg", "jxl", 0, RASTREL_LOSSLESS_JPEG_RECONSTRUCTION, 4},
        {"mirrored.jpg", "jxl", 0, RASTREL_LOSSLESS_JPEG_RECONSTRUCTION, 4},
        {"turned.jpg", "webp", 0, RASTREL_LOSSLESS_PIXELS, 0},
        {"turned.jpg", "webp", RASTREL_METADATA_EXIF, RASTREL_LOSSLESS_PIXELS, 0},
        {"turned.webp", "webp", 0, RASTREL_LOSSLESS_PIXELS, 0},
        {"turned.webp", "webp", RASTREL_METADATA_EXIF, RASTREL_LOSSLESS_PIXELS, 0},
        {"turned-alpha.webp", "webp", RASTREL_METADATA_EXIF, RASTREL_LOSSLESS_PIXELS, 0},
        {"turned.webp", "jxl", 0, RASTREL_LOSSLESS_PIXELS, 0},
        {"turned-alpha.webp", "jxl", RASTREL_METADATA_EXIF, RASTREL_LOSSLESS_PIXELS, 0},
        {"rotated.avif", "webp", RASTREL_METADATA_EXIF, RASTREL_LOSSLESS_PIXELS, 0},
        {"rotated.avif", "jxl", 0, RASTREL_LOSSLESS_PIXELS, 0},
    };
    for (const auto &r : routes) {
        SCOPED_TRACE(std::string(r.source) + " -> " + r.target + " metadata " + std::to_string(r.metadata));
        const std::string source = dir.File(r.source), target = dir.File(std::string("copy.") + r.target);
        int32_t how = 0;
        ASSERT_EQ(Rastrel_TranscodeLossless(source.c_str(), target.c_str(), 0, r.metadata, &how), 1);
        EXPECT_EQ(how, r.how);
        KitImage want, got;
        ASSERT_TRUE(Shown(source, &want));
        ASSERT_TRUE(Shown(target, &got));
        ASSERT_EQ(got.Width(), want.Width());
        ASSERT_EQ(got.Height(), want.Height());
        EXPECT_LE(formats::LargestDifference(formats::Rgba(got), formats::Rgba(want)), r.tolerance);
    }
}

// The copy into a folder held open: the same bytes as by path, whatever
// the folder's path does meanwhile; bad names and descriptors refused with
// nothing written.
TEST(Lossless, AtWritesIntoTheHeldFolderAsThePathFormWrites) {
    TempDir dir;
    const std::string source = dir.File("source.jpg");
    support::WriteFile(source, markers::JpegWith({{0xE1, markers::ExifPayload(6)}}));
    ASSERT_EQ(mkdir(dir.File("out").c_str(), 0755), 0);
    const int folder = open(dir.File("out").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    // The folder moves away after it was opened: the copy follows it.
    ASSERT_EQ(rename(dir.File("out").c_str(), dir.File("moved").c_str()), 0);
    for (const char *ext : {"jpg", "jxl", "webp"}) {
        SCOPED_TRACE(ext);
        const std::string name = std::string("copy.") + ext, byPath = dir.File(std::string("path.") + ext);
        int32_t how = 0, howByPath = 0;
        ASSERT_EQ(Rastrel_TranscodeLosslessAt(source.c_str(), folder, name.c_str(), 0, RASTREL_METADATA_EXIF, &how),
                  1);
        ASSERT_EQ(Rastrel_TranscodeLossless(source.c_str(), byPath.c_str(), 0, RASTREL_METADATA_EXIF, &howByPath),
                  1);
        EXPECT_EQ(how, howByPath);
        EXPECT_EQ(support::ReadBytes(dir.File("moved/" + name)), support::ReadBytes(byPath));
        EXPECT_FALSE(support::FileExists(dir.File("out/" + name)));
    }
    const struct {
        int dirfd;
        const char *name;
        int32_t code;
    } refused[] = {{folder, nullptr, RASTREL_ERR_BAD_ARGUMENT},  {folder, "", RASTREL_ERR_BAD_ARGUMENT},
                   {folder, "a/b.jpg", RASTREL_ERR_BAD_ARGUMENT}, {-5, "x.jpg", RASTREL_ERR_BAD_ARGUMENT},
                   {folder, "x.avif", RASTREL_ERR_UNSUPPORTED},   {folder, "x.pcx", RASTREL_ERR_UNKNOWN_FORMAT}};
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name ? r.name : "NULL");
        int32_t how = 7;
        EXPECT_EQ(Rastrel_TranscodeLosslessAt(source.c_str(), r.dirfd, r.name, 0, 0, &how), 0);
        EXPECT_EQ(how, 0);
        EXPECT_EQ(Rastrel_GetLastError(nullptr, 0), r.code);
    }
    EXPECT_EQ(Rastrel_TranscodeLosslessAt(nullptr, folder, "x.jpg", 0, 0, nullptr), 0);
    EXPECT_EQ(support::ListDir(dir.File("moved")).size(), 3u);
    close(folder);
}

}  // namespace

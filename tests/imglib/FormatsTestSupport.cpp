#include "FormatsTestSupport.h"

#include <algorithm>
#include <cstdlib>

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
            const int r = x * 255 / (width > 1 ? width - 1 : 1), g = y * 255 / (height > 1 ? height - 1 : 1);
            const int b = 255 - (r + g) / 2 + ((x / 8 + y / 8) % 2 ? 6 : -6) - 6;
            if (layout == Layout::Grey) {
                *p++ = uint8_t((r + g + b) / 3);
                continue;
            }
            *p++ = uint8_t(b);
            *p++ = uint8_t(g);
            *p++ = uint8_t(r);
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

double MeanDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int c) {
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (size_t i = size_t(c); i < a.size(); i += 4)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size() / 4);
}

int LargestDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    if (a.size() != b.size())
        return 1 << 20;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

std::string Quoted(const std::string &path) { return "'" + path + "'"; }

bool Run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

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

}  // namespace formats

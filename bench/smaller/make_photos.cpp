// Writes photo-like scenes for the file-size benchmark: for each of COUNT
// scenes DIR/small/NN.bmp at 640 x 480 (24-bit, the pixels every encoder is
// given) and DIR/large/NN.jpg at 2560 x 1920 (quality 92, the source of a
// conversion to 640 x 480).
//
//   bench-smaller-photos DIR COUNT
//
// A scene is a sky, hills, soft round shapes, a texture and sensor-like
// noise; the scenes differ in detail and noise, so their files at one
// quality range from well under 40 KiB to well over it.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "LibjpegReference.h"

namespace {

struct Scene {
    double noise, texture, detail, hue;
    uint32_t seed;
};

// RGB of scene pixel (x, y) of a picture w x h; the same scene at any size.
void Sample(const Scene &s, int x, int y, int w, int h, uint32_t &rng, uint8_t *rgb) {
    const double fx = x / double(w), fy = y / double(h);
    const double horizon = 0.45 + 0.08 * std::sin(fx * 7 + s.hue) + 0.04 * std::sin(fx * 23 * s.detail);
    double r, g, b;
    if (fy < horizon) {
        const double t = fy / horizon;
        r = 90 + 80 * t + 30 * std::sin(s.hue);
        g = 140 + 60 * t;
        b = 220 - 40 * t;
        const double cloud = std::sin(fx * 9 + std::sin(fy * 17) * 2) * std::cos(fy * 13 + s.hue);
        r += 40 * cloud * cloud, g += 40 * cloud * cloud, b += 25 * cloud * cloud;
    } else {
        const double t = (fy - horizon) / (1 - horizon);
        const double field = std::sin(fx * 31 * s.detail + t * 11) * std::cos(t * 47 * s.detail - fx * 5);
        r = 70 + 60 * t + 40 * field + 30 * std::cos(s.hue);
        g = 110 + 40 * t + 30 * field;
        b = 50 + 20 * t + 20 * field;
    }
    for (int k = 0; k < 4; ++k) {  // soft round shapes: trees, rocks, people
        const double cx = 0.15 + 0.23 * k + 0.05 * std::sin(s.hue * (k + 1));
        const double cy = 0.6 + 0.1 * std::cos(s.hue + k);
        const double d = std::hypot(fx - cx, (fy - cy) * 0.75) / (0.06 + 0.02 * k);
        if (d < 1) {
            const double m = 1 - d * d;
            r = r * (1 - m) + (40 + 50 * k) * m, g = g * (1 - m) + (70 + 20 * k) * m,
            b = b * (1 - m) + (30 + 35 * k) * m;
        }
    }
    const double tex = std::sin(x * 0.9 * s.detail * 640.0 / w + std::sin(y * 0.3 * 480.0 / h) * 3) *
                       std::cos(y * 0.7 * s.detail * 480.0 / h);
    const double v[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
        rng = rng * 1664525u + 1013904223u;
        const double n = (double(rng >> 24) / 255.0 - 0.5) * s.noise;
        rgb[c] = uint8_t(std::clamp(v[c] + s.texture * tex + n, 0.0, 255.0));
    }
}

void WriteBmp(const std::string &path, const Scene &s, int w, int h) {
    const int stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> file(54 + size_t(stride) * h);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
    };
    file[0] = 'B', file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    file[26] = 1, file[28] = 24;
    put32(34, uint32_t(stride) * h);
    uint32_t rng = s.seed;
    for (int y = 0; y < h; ++y) {
        uint8_t *row = &file[54 + size_t(stride) * (h - 1 - y)];  // bottom-up
        for (int x = 0; x < w; ++x) {
            uint8_t rgb[3];
            Sample(s, x, y, w, h, rng, rgb);
            row[x * 3] = rgb[2], row[x * 3 + 1] = rgb[1], row[x * 3 + 2] = rgb[0];
        }
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

void WriteJpeg(const std::string &path, const Scene &s, int w, int h) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    StartCompress(cinfo, jerr, f, w, h, JCS_RGB, 92, false);
    std::vector<uint8_t> row(size_t(w) * 3);
    uint32_t rng = s.seed;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            Sample(s, x, y, w, h, rng, &row[size_t(x) * 3]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIR COUNT\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const int count = std::atoi(argv[2]);
    mkdir((dir + "/small").c_str(), 0755);
    mkdir((dir + "/large").c_str(), 0755);
    for (int i = 0; i < count; ++i) {
        const double f = count > 1 ? i / double(count - 1) : 0.5;
        const Scene s{3 + 22 * f, 4 + 14 * std::fmod(f * 3.7, 1.0), 0.6 + 0.9 * std::fmod(f * 2.3, 1.0),
                      i * 0.9, 1234u + uint32_t(i) * 7919u};
        char name[16];
        std::snprintf(name, sizeof name, "%02d", i + 1);
        WriteBmp(dir + "/small/" + name + ".bmp", s, 640, 480);
        WriteJpeg(dir + "/large/" + name + ".jpg", s, 2560, 1920);
    }
    return 0;
}

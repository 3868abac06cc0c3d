// Converts a large photo to 640 x 480 at quality 80 through libRastrel's
// exported functions and through libjpeg-turbo directly (the same full
// decode, nearest-neighbour sampling and encode), each side in a child
// process of its own, and prints both times, their ratio and each side's
// peak memory.
//
//   convert_bench WORKDIR            the comparison (makes WORKDIR/photo.jpg once)
//   convert_bench lib|ref SRC DST N  one side, N rounds, one time per line
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LibjpegReference.h"

#include "Rastrel.h"

namespace {

constexpr int kSourceWidth = 4240, kSourceHeight = 2832;  // 12 megapixels
constexpr int kTargetWidth = 640, kTargetHeight = 480;
// Each side ends up with 4 x 4 = 16 times.
constexpr int kRoundsPerChild = 4, kChildrenPerSide = 4;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Smooth colour fields, a mid-frequency texture and sensor-like noise, so
// the encoder and decoder see what a camera photo gives them.
void MakePhoto(const char *path) {
    FILE *pFile = std::fopen(path, "wb");
    if (!pFile) {
        std::perror(path);
        std::exit(1);
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    StartCompress(cinfo, jerr, pFile, kSourceWidth, kSourceHeight, JCS_RGB, 90, false);
    std::vector<uint8_t> row(size_t(kSourceWidth) * 3);
    // The fixed seed gives the same noise, and so the same photo, on every run.
    uint32_t seed = 12345;
    for (int y = 0; y < kSourceHeight; ++y) {
        for (int x = 0; x < kSourceWidth; ++x) {
            const double fx = x / double(kSourceWidth), fy = y / double(kSourceHeight);
            const double sky = 0.5 + 0.5 * std::sin(3.1 * fx + 1.7 * fy);
            const double hills = 0.5 + 0.5 * std::sin(9.0 * fx - 4.0 * fy + std::sin(13.0 * fy));
            const double texture = std::sin(x * 0.21 + std::sin(y * 0.05) * 3) * std::cos(y * 0.17);
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1664525u + 1013904223u;
                // The top byte of the generator, its best-mixed bits, becomes a value from -0.5 to
                // 0.5; times 44 that shifts a channel by at most 22.
                const double noise = double(seed >> 24) / 255.0 - 0.5;
                double v = 40 + 120 * (c == 2 ? sky : hills) + 50 * (c == 1 ? hills : sky) * fy +
                           24 * texture + 44 * noise;
                // The clamp has to come before the cast, because converting an out-of-range double
                // to uint8_t is undefined.
                row[size_t(x) * 3 + size_t(c)] = uint8_t(std::clamp(v, 0.0, 255.0));
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(pFile);
}

// The chain stops at the first step that fails, and the handle is destroyed either way.
bool ConvertWithLibrary(const char *src, const char *dst) {
    ImageHandle h = Rastrel_CreateEmptyImageObject();
    const bool ok = Rastrel_ImageObjectLoad(h, src) &&
                    Rastrel_StretchImageObject(h, kTargetWidth, kTargetHeight) &&
                    Rastrel_SaveImageObject(h, dst, 80);
    Rastrel_DestroyImageObject(h);
    return ok;
}

// Body of a child process. Each time spans the whole conversion, from opening the source to
// writing the result, and the first failure returns 1, which RunChild sees as the exit status. Any
// side other than "lib" runs the reference.
int RunSide(const char *side, const char *src, const char *dst, int rounds) {
    const bool library = std::strcmp(side, "lib") == 0;
    for (int i = 0; i < rounds; ++i) {
        const double start = Now();
        if (!(library ? ConvertWithLibrary(src, dst) : ConvertWithLibjpeg(src, dst, kTargetWidth, kTargetHeight, 80))) {
            std::fprintf(stderr, "%s: conversion failed\n", side);
            return 1;
        }
        std::printf("%.6f\n", Now() - start);
    }
    return 0;
}

// Gathers one side's figures over all its children: times are appended, CPU seconds summed, and
// the peak is the largest of any child.
struct SideResult {
    std::vector<double> times;
    double cpuSeconds = 0;  // user + system over all rounds
    long peakKb = 0;
};

// Runs one side in a fresh process, so its peak memory is its own.
bool RunChild(const std::string &self, const char *side, const std::string &src,
              const std::string &dst, SideResult *pResult) {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's stdout becomes the pipe, so the times RunSide prints reach the parent.
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        const std::string rounds = std::to_string(kRoundsPerChild);
        execl(self.c_str(), self.c_str(), side, src.c_str(), dst.c_str(), rounds.c_str(), nullptr);
        // Reached only when execl fails. _exit skips the stdio flush, which would otherwise send
        // text still buffered by the parent into the pipe.
        _exit(127);
    }
    // The parent must drop its write end, or the read loop below would never see end of file.
    close(fds[1]);
    FILE *pOut = fdopen(fds[0], "r");
    double t = 0;
    // Reading until end of file before waiting keeps the child from blocking on a full pipe.
    while (std::fscanf(pOut, "%lf", &t) == 1)
        pResult->times.push_back(t);
    std::fclose(pOut);
    int status = 0;
    struct rusage usage;
    // wait4 reports the usage of this one child, where getrusage for children would mix both
    // sides.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    pResult->peakKb = std::max(pResult->peakKb, usage.ru_maxrss);
    pResult->cpuSeconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return true;
}

// Takes a copy, so the caller's order stays as it was. With an even count it picks the upper
// middle: of 16 times, index 8, the ninth smallest.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    // The form RunChild starts: a side, source, target and round count make argc 5.
    if (argc == 5)
        return RunSide(argv[1], argv[2], argv[3], std::atoi(argv[4]));
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WORKDIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    mkdir(dir.c_str(), 0755);
    const std::string src = dir + "/photo.jpg";
    struct stat st;
    // An existing photo is reused as it is, so after changing the size or the scene, delete it to
    // get a new one.
    if (stat(src.c_str(), &st) != 0) {
        std::printf("making %dx%d test photo at quality 90...\n", kSourceWidth, kSourceHeight);
        MakePhoto(src.c_str());
        // Fills st again, since the file size is printed in the report.
        stat(src.c_str(), &st);
    }
    char self[4096];
    // The running binary's own path, which holds even when argv[0] was looked up through PATH.
    // readlink adds no terminating zero, hence the spare byte and the line after the check.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    self[n] = 0;

    SideResult library, reference;
    for (int i = 0; i < kChildrenPerSide; ++i) {
        // The sides take turns, so a slow drift in machine speed or temperature falls on both. One
        // failed child ends the run, as its figures would be incomplete.
        if (!RunChild(self, "ref", src, dir + "/ref.jpg", &reference) ||
            !RunChild(self, "lib", src, dir + "/lib.jpg", &library)) {
            std::fprintf(stderr, "a conversion failed\n");
            return 1;
        }
    }
    const double lib = Median(library.times), ref = Median(reference.times);
    // min_element needs a non-empty list here; each child that exits with 0 has printed its four
    // times.
    const double libMin = *std::min_element(library.times.begin(), library.times.end());
    const double refMin = *std::min_element(reference.times.begin(), reference.times.end());
    // CPU time covers the whole child, process start included, spread over its rounds.
    const double libCpu = library.cpuSeconds / double(library.times.size());
    const double refCpu = reference.cpuSeconds / double(reference.times.size());
    // 4240 x 2832 x 3 bytes is about 34.4 MB, which makes the budget 1.5 x 34.4 + 30, about 81.5
    // MB.
    const double sourceMb = double(kSourceWidth) * kSourceHeight * 3 / (1024.0 * 1024.0);
    const double budgetMb = 1.5 * sourceMb + 30;
    std::printf("source: %s, %dx%d, %.1f MB on disk, %.1f MB as 24-bit pixels\n", src.c_str(),
                kSourceWidth, kSourceHeight, double(st.st_size) / (1024.0 * 1024.0), sourceMb);
    std::printf("convert to %dx%d at quality 80, %zu rounds each in %d alternating processes\n",
                kTargetWidth, kTargetHeight, library.times.size(), kChildrenPerSide);
    std::printf("                 median ms   best ms   cpu ms/round   peak memory\n");
    std::printf("  libRastrel:    %9.2f %9.2f %14.2f %10.1f MB\n", lib * 1000, libMin * 1000,
                libCpu * 1000, library.peakKb / 1024.0);
    std::printf("  libjpeg-turbo: %9.2f %9.2f %14.2f %10.1f MB\n", ref * 1000, refMin * 1000,
                refCpu * 1000, reference.peakKb / 1024.0);
    // A ratio above 1 means the library is slower than the reference.
    std::printf("  ratio (library / reference): median %.3f, best %.3f, cpu %.3f (goal <= 1.10)\n",
                lib / ref, libMin / refMin, libCpu / refCpu);
    // The goal and the budget are only reported; the exit status stays 0 even when the line says
    // OVER.
    std::printf("  memory budget 1.5 x %.1f MB + 30 MB = %.1f MB: %s\n", sourceMb, budgetMb,
                library.peakKb / 1024.0 <= budgetMb ? "within" : "OVER");
    return 0;
}

// Saving within a size limit: a search over the quality on files built in
// memory, then one write of the chosen file.
//
// The file's size falls nearly in a straight line with the logarithm of the
// encoder's strength (for JPEG, libjpeg's table scale: JpegSizeSearch in
// FormatHandler_Jpeg.cpp), so each guess interpolates in that plane between
// the nearest quality known to fit and the nearest known not to (before one
// fits, between the two lowest that do not); once both ends are known, a
// guess that does not halve the range twice in a row gives way to a plain
// halving. On photos this settles in two or three encodes after the first,
// against seven for a bisection.
#include "SizeSearch.h"

#include <cmath>
#include <cstdio>

#include "FileIo.h"

namespace kit {

namespace {

struct Probe {
    int quality = 0;  // 0: none yet
    double logSize = 0;
};

// The next quality to encode, strictly between lo and hi (hi - lo >= 2).
// Before any quality fits (lo.quality 0), other is the probe that failed
// before hi, if any, for the slope.
int NextGuess(const QualitySearch &search, const Probe &lo, const Probe &hi, const Probe &other,
              double logBudget, bool bHalve) {
    double guess;
    if (bHalve) {
        guess = (lo.quality + hi.quality) / 2.0;
    } else {
        const Probe &far = lo.quality > 0 ? lo : other;
        const double tHi = search.scale(hi.quality);
        double slope = search.typicalSlope;
        if (far.quality > 0 && far.logSize != hi.logSize && search.scale(far.quality) != tHi)
            slope = (far.logSize - hi.logSize) / (search.scale(far.quality) - tHi);
        if (!(slope < 0))
            guess = (lo.quality + hi.quality) / 2.0;
        else
            guess = search.quality(tHi + (logBudget - hi.logSize) / slope);
    }
    // Rounded down: a guess that fits is kept as the best so far.
    int q = std::isfinite(guess) ? static_cast<int>(std::floor(guess)) : lo.quality + 1;
    if (q <= lo.quality)
        q = lo.quality + 1;
    if (q >= hi.quality)
        q = hi.quality - 1;
    return q;
}

}  // namespace

SizedSave SearchQualityWithin(const QualitySearch &search, int top, uint64_t maxBytes, EncodedBytes *pBest,
                              int32_t *pQualityUsed) {
    EncodedBytes trial;
    EncodedBytes &best = *pBest;
    if (!search.encode(top, &trial))
        return SizedSave::Failed;
    Probe lo, hi;
    if (trial.size <= maxBytes) {
        best.Swap(trial);
        lo.quality = top;
    } else {
        // hi: the lowest quality known not to fit; lo: the highest known to.
        hi = Probe{top, std::log(double(trial.size))};
        const double logBudget = std::log(double(maxBytes));
        Probe before;  // the failed probe before hi
        int slowSteps = 0;
        while (hi.quality - lo.quality > 1) {
            const int width = hi.quality - lo.quality;
            const int q = NextGuess(search, lo, hi, before, logBudget, slowSteps >= 2);
            if (!search.encode(q, &trial))
                return SizedSave::Failed;
            const Probe probe{q, std::log(double(trial.size))};
            if (trial.size <= maxBytes) {
                lo = probe;
                best.Swap(trial);
            } else {
                before = hi;
                hi = probe;
            }
            // Only a range with both ends known can be halved.
            if (lo.quality > 0)
                slowSteps = 2 * (hi.quality - lo.quality) > width ? slowSteps + 1 : 0;
        }
        if (lo.quality == 0)
            return SizedSave::TooLarge;  // quality 1 was tried and did not fit
    }
    if (pQualityUsed)
        *pQualityUsed = lo.quality;
    return SizedSave::Written;
}

bool WriteEncodedFile(const SaveTarget &target, const EncodedBytes &bytes) {
    AtomicFileWriter out;
    return out.Open(target) && std::fwrite(bytes.pData, 1, bytes.size, out.Stream()) == bytes.size &&
           out.Commit();
}

SizedSave SaveWithin(const QualitySearch &search, const SaveTarget &target, int32_t quality, uint64_t maxBytes,
                     int32_t *pQualityUsed) {
    if (!target.name)
        return SizedSave::Failed;
    const int top = ClampQuality(quality);
    EncodedBytes best;
    int32_t used = top;
    if (maxBytes == 0) {
        if (!search.encode(top, &best))
            return SizedSave::Failed;
    } else {
        const SizedSave found = SearchQualityWithin(search, top, maxBytes, &best, &used);
        if (found != SizedSave::Written)
            return found;
    }
    if (!WriteEncodedFile(target, best))
        return SizedSave::Failed;
    if (pQualityUsed)
        *pQualityUsed = used;
    return SizedSave::Written;
}

}  // namespace kit

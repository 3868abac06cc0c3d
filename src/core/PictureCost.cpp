#include "PictureCost.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "ConversionPlan.h"
#include "ImageLibrary.h"
#include "LibraryError.h"

namespace {

unsigned long long LibraryEstimate(const std::string &path, int32_t nUse, int32_t nWidth, int32_t nHeight)
{
    uint64_t nBytes = 0;
    if (ImageLibrary::EstimateLoadMemory(path.c_str(), nUse, nWidth, nHeight, &nBytes))
        return nBytes;
    // The load of a file refused for one of these reasons fails before it
    // allocates anything; any other file may load after all (a header the
    // estimate cannot read, a library without the estimate).
    switch (LastLibraryFailure().nCode) {
    case RASTREL_ERR_NOT_FOUND:
    case RASTREL_ERR_NOT_REGULAR_FILE:
    case RASTREL_ERR_PERMISSION:
    case RASTREL_ERR_UNKNOWN_FORMAT:
    case RASTREL_ERR_TOO_LARGE:
        return 0;
    default:
        return kUnknownPictureBytes;
    }
}

} // namespace

unsigned long long ConversionBytesOf(const std::string &path, const ConversionPlan &plan)
{
    const ConversionLoad load = PlannedLoad(plan);
    const unsigned long long nBytes = LibraryEstimate(path, load.nUse, load.nWidth, load.nHeight);
    // Turned after its stretch: beside a second copy of the new picture (at
    // most 32 bits a pixel).
    if (nBytes > 0 && plan.bTurnAfter)
        return nBytes + 4ULL * static_cast<unsigned>(plan.box.nWidth) * static_cast<unsigned>(plan.box.nHeight);
    return nBytes;
}

unsigned long long ConversionBytesOf(const std::string &path, const AppSettingsRecord &settings)
{
    return ConversionBytesOf(path, PlanConversion(settings, false));
}

unsigned long long MeasuringBytesOf(const std::string &path)
{
    return LibraryEstimate(path, RASTREL_LOAD_PROBE, 0, 0);
}

MemoryLimit PictureMemoryLimit(unsigned long long nBudget, std::function<unsigned long long(size_t)> cost)
{
    MemoryLimit limit;
    limit.nBudget = nBudget;
    limit.cost = std::move(cost);
    limit.releaseKept = [] { ImageLibrary::ReleaseThreadMemory(); };
    return limit;
}

bool RunWithinReservation(const std::function<bool()> &attempt)
{
    unsigned long long nHeld = 0;
    if (!CurrentJobReservation(&nHeld) || !ImageLibrary::Has(ImageLibrary::Entry::SetThreadAllowance) ||
        !ImageLibrary::Has(ImageLibrary::Entry::GetThreadAllowanceNeed))
        return attempt();
    // The need counts what was held when a picture was refused, not what
    // the steps after it make (a stretch, a turned copy): what the estimate
    // said is reserved again beside it, and no less than the need twice
    // over, for a picture that had no estimate at all.
    const unsigned long long nEstimate = nHeld;
    constexpr int kMostAttempts = 4;
    for (int nAttempt = 1;; ++nAttempt) {
        ImageLibrary::SetThreadAllowance(nHeld);
        const bool bDone = attempt();
        uint64_t nNeed = 0;
        const bool bRefused = ImageLibrary::GetThreadAllowanceNeed(&nNeed) != 0;
        ImageLibrary::SetThreadAllowance(RASTREL_NO_ALLOWANCE);
        if (bDone || !bRefused || nAttempt == kMostAttempts)
            return bDone;
        const unsigned long long nFound = nNeed;
        nHeld = std::max(nHeld, std::max(nFound + nEstimate, 2 * nFound));
        ReserveForCurrentJob(nHeld);
    }
}

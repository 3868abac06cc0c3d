#include "PictureCost.h"

#include <cstdint>
#include <utility>

#include "ConvertPicture.h"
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

unsigned long long ConversionBytesOf(const std::string &path, const AppSettingsRecord &settings)
{
    const ConversionLoad load = BatchConversionLoad(settings);
    return LibraryEstimate(path, load.nUse, load.nWidth, load.nHeight);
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

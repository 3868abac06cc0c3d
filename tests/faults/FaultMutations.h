// Broken variants of the seed pictures: truncated at many lengths, bytes
// flipped, length fields and colour-map sizes set past the end of the data,
// and picture sizes patched to zero, to the limits and past them.
#ifndef PELORIN_FAULTMUTATIONS_H
#define PELORIN_FAULTMUTATIONS_H

#include <string>
#include <vector>

#include "SeedImages.h"

namespace faults {

// Hostile: a crafted file that costs far more than its size (HostileImages.h).
enum class FaultKind { Truncated, Flipped, LengthPastEnd, IndexPastEnd, Dimension, Hostile };

struct Fault {
    std::string name;  // "<ext>/<seed>/<mutation>"
    std::string ext;
    Bytes bytes;
    FaultKind kind;
    // The header claims no pixels, or a picture past the size limit (a side
    // over 65535, or a pixel buffer surely over 1 GiB): the load must fail,
    // and must fail before allocating anything large.
    bool mustFail = false;
};

// Every fault made from one seed.
std::vector<Fault> MakeFaults(const Seed &seed);

// Every fault of every seed of every format, and the hostile files.
std::vector<Fault> MakeAllFaults();

const char *FaultKindName(FaultKind kind);

// Recomputes the CRC of every PNG chunk that lies wholly inside the data, so
// that a changed byte reaches the decoder instead of failing the checksum.
void PngFixAllCrcs(Bytes &bytes);

// The largest picture side and pixel buffer the library accepts.
constexpr int kMaxSide = 65535;
constexpr unsigned long long kMaxPixelBytes = 1ull << 30;

}  // namespace faults

#endif

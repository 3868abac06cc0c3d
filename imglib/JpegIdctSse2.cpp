// The partial inverse DCT's kernels for SSE2, which every x86-64 processor
// has.
#include "JpegPartialIdct.h"

#if defined(__x86_64__) || defined(__SSE2__)
#include "JpegIdctKernels.h"

namespace kit {

const IdctKernels *Sse2IdctKernels() {
    return KernelsOf<Sse2Ops>();
}

}  // namespace kit
#else
namespace kit {
const IdctKernels *Sse2IdctKernels() { return nullptr; }
}  // namespace kit
#endif

// The partial inverse DCT's kernels for AVX2. This file alone is compiled
// for AVX2 (see CMakeLists.txt); the caller runs them only on a processor
// that has it.
#include "JpegPartialIdct.h"

#ifdef __AVX2__
#include "JpegIdctKernels.h"

namespace kit {

const IdctKernels *Avx2IdctKernels() {
    return KernelsOf<Avx2Ops>();
}

}  // namespace kit
#else
namespace kit {
const IdctKernels *Avx2IdctKernels() { return nullptr; }
}  // namespace kit
#endif

// The partial inverse DCT's kernels for AVX2. This file alone is compiled
// for AVX2 (see CMakeLists.txt); the caller runs them only on a processor
// that has it.
#include "JpegPartialIdct.h"

#ifdef __AVX2__
#include "JpegIdctKernels.h"

namespace kit {

// Two blocks a column pass and sixteen a row pass; the single block's
// kernels for the safety net's probe.
const IdctKernels *Avx2IdctKernels() {
    static const IdctKernels kernels = {ColumnsOf<Avx2Ops>, RowPass<Avx2Ops>, TransformRunGroups, FinishRowGroups};
    return &kernels;
}

}  // namespace kit
#else
namespace kit {
const IdctKernels *Avx2IdctKernels() { return nullptr; }
}  // namespace kit
#endif

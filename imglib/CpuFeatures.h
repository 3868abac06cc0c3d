// What the processor offers, for code with vector paths chosen at run time.
#ifndef RASTREL_CPUFEATURES_H
#define RASTREL_CPUFEATURES_H

namespace kit {

// True on an x86 processor with AVX2 (asked once).
bool HaveAvx2();

}  // namespace kit

#endif

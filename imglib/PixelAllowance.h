// The pixel memory a thread's image objects may hold together, as a caller
// that bounds the memory of the pictures it converts at once allows it
// (Rastrel_SetThreadAllowance): a picture whose header promised less than
// its decode needs fails its load at the allocation that would pass the
// allowance, before anything is allocated for it, and the thread notes how
// much the objects would have held at once (Rastrel_GetThreadAllowanceNeed),
// so that the caller may reserve that much of its budget and try again.
//
// Only the pixel blocks of image objects are counted: they are what a
// header's size decides, and what an estimate (LoadEstimate.h) counts at
// least. A thread without an allowance (every thread at first) is not
// counted at all.
#ifndef RASTREL_PIXELALLOWANCE_H
#define RASTREL_PIXELALLOWANCE_H

#include <cstdint>

namespace kit {

// Sets the calling thread's allowance to bytes, with nothing counted yet
// and no need noted; kNoAllowance removes it.
constexpr uint64_t kNoAllowance = UINT64_MAX;
void SetThreadAllowance(uint64_t bytes);

// True, with *pBytes, when an allocation was refused on this thread since
// its allowance was last set: the most the thread's objects would have held
// at once, the refused block included.
bool ThreadAllowanceNeed(uint64_t *pBytes);

// One block's bytes counted against the allowance of the thread that took
// them; given back when released, if the allowance is still the one they
// were taken from and on that thread (otherwise the next Set forgets them).
class PixelCharge {
public:
    PixelCharge() = default;
    ~PixelCharge() { Release(); }
    PixelCharge(const PixelCharge &) = delete;
    PixelCharge &operator=(const PixelCharge &) = delete;

    // Counts bytes more on the calling thread's allowance, giving back what
    // this charge held first. false, nothing counted, when they would pass
    // it (the need is noted); true without counting on a thread without one.
    bool Take(uint64_t bytes);
    void Release();
    void Swap(PixelCharge &other) noexcept;

private:
    uint64_t m_bytes = 0;
    uint64_t m_epoch = 0;  // the allowance taken from; 0 for none
};

}  // namespace kit

#endif

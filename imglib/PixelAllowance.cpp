/*
 * Counts pixel bytes per thread: a charge adds its block to the thread's held total or is refused,
 * and subtracts it on release, with an epoch tying it to the allowance it came from.
 */
#include "PixelAllowance.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "LastError.h"
#include "ThreadState.h"

namespace kit {

namespace {

struct Allowance {
    uint64_t limit = kNoAllowance;
    uint64_t held = 0;
    uint64_t need = 0;   // 0: nothing refused
    uint64_t epoch = 0;  // changes with every Set, so old charges are not given back
};

// One Allowance per thread that ever set one (ThreadState.h).
PerThread<Allowance> g_allowance;
std::atomic<uint64_t> g_nextEpoch{1};

}  // namespace

void SetThreadAllowance(uint64_t bytes) {
    // Find for a removal, so that a thread without an entry does not get one just to hold no
    // limit.
    Allowance *pAllowance = bytes == kNoAllowance ? g_allowance.Find() : g_allowance.Get();
    if (!pAllowance)
        return;
    pAllowance->limit = bytes;
    pAllowance->held = 0;
    pAllowance->need = 0;
    pAllowance->epoch = g_nextEpoch.fetch_add(1);
}

bool ThreadAllowanceNeed(uint64_t *pBytes) {
    const Allowance *pAllowance = g_allowance.Find();
    if (!pAllowance || pAllowance->need == 0)
        return false;
    *pBytes = pAllowance->need;
    return true;
}

bool PixelCharge::Take(uint64_t bytes) {
    // The old block must not count against its replacement; a refused Take therefore leaves the
    // charge empty.
    Release();
    Allowance *pAllowance = g_allowance.Find();
    if (!pAllowance || pAllowance->limit == kNoAllowance)
        return true;
    const uint64_t total = pAllowance->held + bytes;  // both below 2^40: no overflow
    if (total > pAllowance->limit) {
        // With limit 100 and held 60, taking 50 notes a need of 110 and held stays 60; a smaller
        // refusal later does not lower it.
        pAllowance->need = std::max(pAllowance->need, total);
        NoteErrorF(RASTREL_ERR_OVER_ALLOWANCE,
                   "the picture would hold %llu bytes of the %llu allowed to this thread",
                   static_cast<unsigned long long>(total), static_cast<unsigned long long>(pAllowance->limit));
        return false;
    }
    pAllowance->held = total;
    m_bytes = bytes;
    m_epoch = pAllowance->epoch;
    return true;
}

void PixelCharge::Release() {
    // Epochs are handed out from 1, so 0 marks a charge that counted nothing.
    if (m_epoch == 0)
        return;
    Allowance *pAllowance = g_allowance.Find();
    if (pAllowance && pAllowance->epoch == m_epoch)
        pAllowance->held -= std::min(pAllowance->held, m_bytes);
    m_bytes = 0;
    m_epoch = 0;
}

void PixelCharge::Swap(PixelCharge &other) noexcept {
    std::swap(m_bytes, other.m_bytes);
    std::swap(m_epoch, other.m_epoch);
}

}  // namespace kit

#include "PixelAllowance.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>

namespace kit {

namespace {

struct Allowance {
    uint64_t limit = kNoAllowance;
    uint64_t held = 0;
    uint64_t need = 0;   // 0: nothing refused
    uint64_t epoch = 0;  // changes with every Set, so old charges are not given back
};

// One Allowance per thread that ever set one, behind a pthread key rather
// than thread_local: the program unloads the library with dlclose, and
// LeakSanitizer's scan at exit crashes on the thread-local blocks of a
// library already unloaded. A thread's block goes when the thread ends; the
// key goes with the library, so no destructor of an unloaded library runs.
class AllowanceSlot {
public:
    AllowanceSlot()
        : m_bReady(pthread_key_create(&m_key, [](void *p) { delete static_cast<Allowance *>(p); }) == 0) {}
    ~AllowanceSlot() {
        if (m_bReady)
            pthread_key_delete(m_key);
    }
    AllowanceSlot(const AllowanceSlot &) = delete;
    AllowanceSlot &operator=(const AllowanceSlot &) = delete;

    // The calling thread's, or null when it never set one (or memory ran out).
    Allowance *Get() const {
        return m_bReady ? static_cast<Allowance *>(pthread_getspecific(m_key)) : nullptr;
    }
    Allowance *GetOrMake() {
        Allowance *pAllowance = Get();
        if (pAllowance || !m_bReady)
            return pAllowance;
        pAllowance = new (std::nothrow) Allowance;
        if (pAllowance && pthread_setspecific(m_key, pAllowance) != 0) {
            delete pAllowance;
            pAllowance = nullptr;
        }
        return pAllowance;
    }

private:
    pthread_key_t m_key{};
    bool m_bReady = false;
};

AllowanceSlot g_allowance;
std::atomic<uint64_t> g_nextEpoch{1};

}  // namespace

void SetThreadAllowance(uint64_t bytes) {
    Allowance *pAllowance = bytes == kNoAllowance ? g_allowance.Get() : g_allowance.GetOrMake();
    if (!pAllowance)
        return;
    pAllowance->limit = bytes;
    pAllowance->held = 0;
    pAllowance->need = 0;
    pAllowance->epoch = g_nextEpoch.fetch_add(1);
}

bool ThreadAllowanceNeed(uint64_t *pBytes) {
    const Allowance *pAllowance = g_allowance.Get();
    if (!pAllowance || pAllowance->need == 0)
        return false;
    *pBytes = pAllowance->need;
    return true;
}

bool PixelCharge::Take(uint64_t bytes) {
    Release();
    Allowance *pAllowance = g_allowance.Get();
    if (!pAllowance || pAllowance->limit == kNoAllowance)
        return true;
    const uint64_t total = pAllowance->held + bytes;  // both below 2^40: no overflow
    if (total > pAllowance->limit) {
        pAllowance->need = std::max(pAllowance->need, total);
        return false;
    }
    pAllowance->held = total;
    m_bytes = bytes;
    m_epoch = pAllowance->epoch;
    return true;
}

void PixelCharge::Release() {
    if (m_epoch == 0)
        return;
    Allowance *pAllowance = g_allowance.Get();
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

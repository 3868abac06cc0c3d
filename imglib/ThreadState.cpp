#include "ThreadState.h"

namespace kit {

namespace {

// Holds the list's lock for one block.
class Locked {
public:
    explicit Locked(pthread_mutex_t *pLock) : m_pLock(pLock) { pthread_mutex_lock(m_pLock); }
    ~Locked() { pthread_mutex_unlock(m_pLock); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    pthread_mutex_t *m_pLock;
};

}  // namespace

ThreadSlots::ThreadSlots() noexcept : m_bReady(pthread_key_create(&m_key, AtThreadEnd) == 0) {}

ThreadSlots::~ThreadSlots() {
    // The library goes away: the key first, so that no thread ending from
    // now on calls AtThreadEnd, then whatever the threads still hold.
    if (m_bReady)
        pthread_key_delete(m_key);
    m_bReady = false;  // a late call finds nothing and makes nothing
    Node *pNode = nullptr;
    {
        Locked lock(&m_lock);
        pNode = m_pFirst;
        m_pFirst = nullptr;
    }
    while (pNode) {
        Node *pNext = pNode->pNext;
        delete pNode;
        pNode = pNext;
    }
    pthread_mutex_destroy(&m_lock);
}

ThreadSlots::Node *ThreadSlots::Find() const noexcept {
    return m_bReady ? static_cast<Node *>(pthread_getspecific(m_key)) : nullptr;
}

bool ThreadSlots::Adopt(Node *pNode) noexcept {
    if (!m_bReady || pthread_setspecific(m_key, pNode) != 0)
        return false;
    pNode->pOwner = this;
    Locked lock(&m_lock);
    pNode->pNext = m_pFirst;
    if (m_pFirst)
        m_pFirst->pPrev = pNode;
    m_pFirst = pNode;
    return true;
}

void ThreadSlots::Unlink(Node *pNode) noexcept {
    Locked lock(&m_lock);
    if (pNode->pPrev)
        pNode->pPrev->pNext = pNode->pNext;
    else
        m_pFirst = pNode->pNext;
    if (pNode->pNext)
        pNode->pNext->pPrev = pNode->pPrev;
    pNode->pPrev = pNode->pNext = nullptr;
}

void ThreadSlots::Drop() noexcept {
    Node *pNode = Find();
    if (!pNode)
        return;
    pthread_setspecific(m_key, nullptr);
    Unlink(pNode);
    delete pNode;
}

void ThreadSlots::AtThreadEnd(void *pValue) {
    Node *pNode = static_cast<Node *>(pValue);
    pNode->pOwner->Unlink(pNode);
    delete pNode;
}

}  // namespace kit

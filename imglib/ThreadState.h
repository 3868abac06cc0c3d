// State each thread keeps from one call into the library to the next (the
// reason of its last failure, a decoder's buffer), through a pthread key.
//
// Not C++ thread_local: a thread_local object with a destructor registers
// that destructor with the C library, which then keeps the shared library
// mapped until every thread that touched the object has ended, so dlclose
// does not unload it; and LeakSanitizer's scan at exit trips over the
// thread-local blocks of a library that was unloaded after all.
//
// Here each thread's object is made on first use and lives until the thread
// ends (the key's destructor) or the library is unloaded (the destructor of
// the PerThread object, which releases what threads still running hold). A
// thread that ends after the unload is not called back into the unloaded
// code: the key is deleted by then.
#ifndef RASTREL_THREADSTATE_H
#define RASTREL_THREADSTATE_H

#include <pthread.h>

#include <new>

namespace kit {

// The part that does not depend on the type held: the key, and the list of
// every thread's object so that an unload can release them all.
class ThreadSlots {
public:
    struct Node {
        Node *pPrev = nullptr;
        Node *pNext = nullptr;
        ThreadSlots *pOwner = nullptr;
        virtual ~Node() = default;
    };

    ThreadSlots() noexcept;
    ~ThreadSlots();
    ThreadSlots(const ThreadSlots &) = delete;
    ThreadSlots &operator=(const ThreadSlots &) = delete;

protected:
    Node *Find() const noexcept;
    // Lists pNode as the calling thread's; false (pNode not taken) when the
    // key could not be made or set.
    bool Adopt(Node *pNode) noexcept;
    // Releases the calling thread's node, if any.
    void Drop() noexcept;

private:
    static void AtThreadEnd(void *pValue);
    void Unlink(Node *pNode) noexcept;

    pthread_key_t m_key{};
    bool m_bReady = false;
    pthread_mutex_t m_lock = PTHREAD_MUTEX_INITIALIZER;
    Node *m_pFirst = nullptr;
};

// One T per thread, default-constructed on first use.
template <typename T>
class PerThread : private ThreadSlots {
public:
    // The calling thread's object; null when it has none yet.
    T *Find() const noexcept {
        Holder *pHolder = static_cast<Holder *>(ThreadSlots::Find());
        return pHolder ? &pHolder->value : nullptr;
    }
    // The calling thread's object, made now when it has none; null when
    // memory ran out.
    T *Get() noexcept {
        if (T *pValue = Find())
            return pValue;
        Holder *pHolder = new (std::nothrow) Holder;
        if (!pHolder)
            return nullptr;
        if (!Adopt(pHolder)) {
            delete pHolder;
            return nullptr;
        }
        return &pHolder->value;
    }
    // Releases the calling thread's object now; the next Get makes another.
    void Drop() noexcept { ThreadSlots::Drop(); }

private:
    struct Holder final : Node {
        T value;
    };
};

}  // namespace kit

#endif

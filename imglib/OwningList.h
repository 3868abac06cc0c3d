// OwningList: a list that owns its items and deletes them with itself.
#ifndef RASTREL_OWNINGLIST_H
#define RASTREL_OWNINGLIST_H

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace kit {

template <class T>
class OwningList {
public:
    OwningList() = default;
    OwningList(const OwningList &) = delete;
    OwningList &operator=(const OwningList &) = delete;
    virtual ~OwningList() = default;

    // Takes item over; false (item deleted) when the list cannot grow.
    bool Add(std::unique_ptr<T> item) noexcept {
        if (!item)
            return false;
        try {
            m_Items.push_back(std::move(item));
        } catch (const std::bad_alloc &) {
            return false;
        }
        return true;
    }
    size_t Count() const { return m_Items.size(); }
    T &At(size_t i) { return *m_Items[i]; }
    const T &At(size_t i) const { return *m_Items[i]; }
    void Clear() { m_Items.clear(); }

private:
    std::vector<std::unique_ptr<T>> m_Items;
};

}  // namespace kit

#endif

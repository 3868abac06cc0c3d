// CxList - a doubly linked list of untyped item pointers with a find cursor.
//
// The list never frees the items it holds. The cursor (m_pCurr, m_nFindIndex)
// remembers the node last reached by a positioned access, so walking from an
// index to the end with GetAt(i) and then GetNext() costs one step per item.
//
// Invariants: items keep the order they were added in; nIndex runs 0 ..
// m_nCount - 1 from head to tail; whenever m_pCurr is set, m_pCurr->nIndex
// equals m_nFindIndex (checked by an assertion that ends the program).
// Node allocation failure ends the program through the assertion "pContainer".
#ifndef PELORIN_CXLIST_H
#define PELORIN_CXLIST_H

#include <stdint.h>

struct CxListNode {
    void *pData = nullptr;
    uint32_t nIndex = 0;
    CxListNode *pPrev = nullptr;
    CxListNode *pNext = nullptr;
};

class CxList
{
public:
    CxList() = default;
    ~CxList();
    CxList(const CxList &) = delete;
    CxList &operator=(const CxList &) = delete;

    // Appends pItem at the tail; the new node becomes the cursor.
    // false for a NULL item (nothing changes), else true.
    bool Add(void *pItem);

    // Unlinks the first node holding pItem (pointer identity); the item is not
    // freed. Later nodes move down by one index; the cursor moves to the node
    // that followed (null when the tail was removed). false when no node holds
    // pItem, else true.
    bool Remove(void *pItem);

    // Frees every node (not the items); all fields become zero.
    void RemoveAll();

    // Cursor to the head, find index 0; the head's item, or NULL when empty.
    void *GetFirst();

    // The item after the cursor's index (GetAt(m_nFindIndex + 1)), or NULL at
    // the end of the list or when the list is empty.
    void *GetNext();

    // The item at nIndex, walking from the cursor (from the head when there is
    // no cursor); the node found becomes the cursor. NULL when nIndex >=
    // GetCount().
    void *GetAt(uint32_t nIndex);

    uint32_t GetCount() const { return m_nCount; }

    // The first node, from the head, whose item is pItem; NULL if none.
    CxListNode *FindNode(void *pItem) const;

    // The cursor, read-only, for callers that check the list's state.
    const CxListNode *GetCursor() const { return m_pCurr; }
    uint32_t GetFindIndex() const { return m_nFindIndex; }

private:
    CxListNode *m_pHead = nullptr;
    CxListNode *m_pTail = nullptr;
    CxListNode *m_pCurr = nullptr;
    uint32_t m_nCount = 0;
    uint32_t m_nFindIndex = 0;
};

#endif

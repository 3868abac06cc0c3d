/*
 * Keeps item pointers in a linked chain whose nodes store their own position, with a cursor that
 * makes reading in order cheap. GetNext goes through GetAt, which steps from the cursor towards
 * the wanted index. Reads move the cursor too, so threads sharing a list need a lock even for
 * reading, and an Add during a walk ends it by moving the cursor to the tail.
 */
#include "CxList.h"

#include "Assert.h"

#include <new>

#define CXLIST_ASSERT(cond) PELORIN_ASSERT_IN(cond, "common/misc/CxList")

CxList::~CxList()
{
    RemoveAll();
}

bool CxList::Add(void *pItem)
{
    if (!pItem)
        return false;
    // The nothrow form returns null on failure, so the assertion below reports it instead of an
    // exception leaving Add.
    CxListNode *pContainer = new (std::nothrow) CxListNode;
    CXLIST_ASSERT(pContainer);
    pContainer->pData = pItem;
    pContainer->nIndex = m_nCount;
    pContainer->pNext = nullptr;
    pContainer->pPrev = m_pTail;
    if (!m_pHead) {
        m_pHead = m_pTail = pContainer;
    } else {
        m_pTail->pNext = pContainer;
        m_pTail = pContainer;
    }
    m_pCurr = pContainer;
    m_nFindIndex = pContainer->nIndex;
    ++m_nCount;
    return true;
}

bool CxList::Remove(void *pItem)
{
    CxListNode *pNode = FindNode(pItem);
    if (!pNode)
        return false;
    if (pNode->pPrev)
        pNode->pPrev->pNext = pNode->pNext;
    if (pNode->pNext)
        pNode->pNext->pPrev = pNode->pPrev;
    for (CxListNode *pLater = pNode->pNext; pLater; pLater = pLater->pNext)
        --pLater->nIndex;
    // The node that followed now carries the removed node's index.
    m_pCurr = pNode->pNext;
    // After removing B from A, B, C the cursor is on C with index 1, so GetNext returns null;
    // GetAt(GetFindIndex()) gives C.
    m_nFindIndex = pNode->nIndex;
    if (pNode == m_pHead)
        m_pHead = pNode->pNext;
    if (pNode == m_pTail)
        m_pTail = pNode->pPrev;
    --m_nCount;
    delete pNode;
    return true;
}

void CxList::RemoveAll()
{
    CxListNode *pNode = m_pHead;
    while (pNode) {
        CxListNode *pNext = pNode->pNext;
        delete pNode;
        pNode = pNext;
    }
    m_pHead = m_pTail = m_pCurr = nullptr;
    m_nCount = 0;
    m_nFindIndex = 0;
}

void *CxList::GetFirst()
{
    m_nFindIndex = 0;
    m_pCurr = m_pHead;
    return m_pHead ? m_pHead->pData : nullptr;
}

void *CxList::GetNext()
{
    // On an empty list m_nCount - 1 wraps to the maximum; GetAt then refuses
    // the index, so the result is still null.
    if (m_nCount - 1 > m_nFindIndex)
        return GetAt(m_nFindIndex + 1);
    return nullptr;
}

void *CxList::GetAt(uint32_t nIndex)
{
    // A refused index leaves the cursor where it was.
    if (nIndex >= m_nCount)
        return nullptr;
    if (m_pCurr) {
        CXLIST_ASSERT(m_pCurr->nIndex==m_nFindIndex);
    } else {
        // No cursor (the tail was just removed): walk from the head, or every
        // index would be out of reach.
        m_pCurr = m_pHead;
        m_nFindIndex = 0;
    }
    // The direction is chosen once: with the cursor at 5, GetAt(3) steps back over 4 to 3.
    const bool bForward = nIndex > m_nFindIndex;
    while (m_pCurr) {
        if (m_pCurr->nIndex == nIndex) {
            m_nFindIndex = nIndex;
            return m_pCurr->pData;
        }
        m_pCurr = bForward ? m_pCurr->pNext : m_pCurr->pPrev;
    }
    return nullptr;
}

CxListNode *CxList::FindNode(void *pItem) const
{
    for (CxListNode *pNode = m_pHead; pNode; pNode = pNode->pNext) {
        if (pNode->pData == pItem)
            return pNode;
    }
    return nullptr;
}

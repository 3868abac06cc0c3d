// CxList's cursor, and the assertion convention it relies on.
#include "CxList.h"

#include "Assert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

// Items are the addresses of these ints; their values tell them apart.
struct Items {
    int values[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    void *operator[](int i) { return &values[i]; }
};

int ValueOf(void *pItem)
{
    return pItem ? *static_cast<int *>(pItem) : -1;
}

// The items from index i to the end, reached as callers walk: GetAt then GetNext.
std::vector<int> WalkFrom(CxList &list, uint32_t nIndex)
{
    std::vector<int> seen;
    for (void *pItem = list.GetAt(nIndex); pItem; pItem = list.GetNext())
        seen.push_back(ValueOf(pItem));
    return seen;
}

void ExpectCursorInvariant(const CxList &list)
{
    if (list.GetCursor()) {
        EXPECT_EQ(list.GetCursor()->nIndex, list.GetFindIndex());
    }
}

TEST(CxList, AddsInOrderAndWalksFromAnyIndex)
{
    Items items;
    CxList list;
    EXPECT_EQ(list.GetFirst(), nullptr);
    EXPECT_EQ(list.GetNext(), nullptr);
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_FALSE(list.Add(nullptr));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(list.Add(items[i]));
        EXPECT_EQ(list.GetFindIndex(), static_cast<uint32_t>(i));  // the new node is the cursor
    }
    EXPECT_EQ(list.GetCount(), 5u);
    EXPECT_EQ(WalkFrom(list, 0), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(WalkFrom(list, 3), (std::vector<int>{3, 4}));
    EXPECT_EQ(WalkFrom(list, 5), std::vector<int>{});
    // Backwards from the end, then forwards again.
    EXPECT_EQ(ValueOf(list.GetAt(4)), 4);
    EXPECT_EQ(ValueOf(list.GetAt(1)), 1);
    EXPECT_EQ(ValueOf(list.GetNext()), 2);
    EXPECT_EQ(ValueOf(list.GetFirst()), 0);
    EXPECT_EQ(list.FindNode(items[3])->nIndex, 3u);
    EXPECT_EQ(list.FindNode(items[7]), nullptr);
    ExpectCursorInvariant(list);
}

TEST(CxList, RemovalRenumbersAndMovesTheCursor)
{
    const struct {
        const char *pszWhat;
        int nRemove;
        std::vector<int> left;
        int nCursor;  // item under the cursor afterwards, -1 for none
    } cases[] = {
        {"head", 0, {1, 2, 3, 4}, 1},
        {"middle", 2, {0, 1, 3, 4}, 3},
        {"tail", 4, {0, 1, 2, 3}, -1},
    };
    for (const auto &c : cases) {
        Items items;
        CxList list;
        for (int i = 0; i < 5; ++i)
            list.Add(items[i]);
        ASSERT_TRUE(list.Remove(items[c.nRemove])) << c.pszWhat;
        EXPECT_FALSE(list.Remove(items[c.nRemove])) << c.pszWhat;
        EXPECT_EQ(list.GetCount(), 4u);
        EXPECT_EQ(ValueOf(list.GetCursor() ? list.GetCursor()->pData : nullptr), c.nCursor)
            << c.pszWhat;
        ExpectCursorInvariant(list);
        // Every later item is reached under its new index, from wherever the cursor is.
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(ValueOf(list.GetAt(i)), c.left[i]) << c.pszWhat << " index " << i;
        EXPECT_EQ(WalkFrom(list, 0), c.left) << c.pszWhat;
        EXPECT_EQ(list.GetAt(4), nullptr);
    }
}

TEST(CxList, EveryIndexIsReachableRightAfterTheTailWasRemoved)
{
    // Removing the tail leaves no cursor; the walk must then start at the head.
    Items items;
    CxList list;
    for (int i = 0; i < 4; ++i)
        list.Add(items[i]);
    ASSERT_TRUE(list.Remove(items[3]));
    ASSERT_EQ(list.GetCursor(), nullptr);
    EXPECT_EQ(list.GetNext(), nullptr);  // nothing after the removed tail
    EXPECT_EQ(ValueOf(list.GetAt(1)), 1);
    ASSERT_TRUE(list.Remove(items[2]));
    EXPECT_EQ(WalkFrom(list, 0), (std::vector<int>{0, 1}));
}

TEST(CxList, AnEmptiedListStartsAgainAtIndexZero)
{
    Items items;
    CxList list;
    for (int i = 0; i < 3; ++i)
        list.Add(items[i]);
    for (int i : {1, 0, 2})
        ASSERT_TRUE(list.Remove(items[i]));
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetFirst(), nullptr);
    ASSERT_TRUE(list.Add(items[5]));
    EXPECT_EQ(list.FindNode(items[5])->nIndex, 0u);
    EXPECT_EQ(WalkFrom(list, 0), std::vector<int>{5});
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetCursor(), nullptr);
    EXPECT_EQ(list.GetFindIndex(), 0u);
}

// ---- assertions ---------------------------------------------------------------

void ReportWithPrefix(const char *pszCondition, const char *pszSource, int nLine)
{
    char szText[256];
    std::fprintf(stderr, "handler: %s\n",
                 FormatAssertMessage(szText, sizeof szText, pszCondition, pszSource, nLine));
}

TEST(AssertDeathTest, AFailedAssertionReportsAndEndsTheProgram)
{
    EXPECT_DEATH(PELORIN_ASSERT_IN(1 + 1 == 3, "common/misc/CxList"),
                 "^Assertion failed: 1 \\+ 1 == 3, file common/misc/CxList, line [0-9]+\n");
    // The source of a plain assertion is its file in the tree, without extension.
    EXPECT_DEATH(PELORIN_ASSERT(sizeof(int) == 1),
                 "Assertion failed: sizeof\\(int\\) == 1, file tests/core/CxListTest, line");
    EXPECT_DEATH(
        {
            SetAssertHandler(&ReportWithPrefix);
            PELORIN_ASSERT_IN(false, "src/main");
        },
        "handler: Assertion failed: false, file src/main, line");
}

TEST(Assert, MessagesAndSourcesAreFormattedAsShown)
{
    char szText[64];
    EXPECT_STREQ(FormatAssertMessage(szText, sizeof szText, "pContainer", "common/misc/CxList", 42),
                 "Assertion failed: pContainer, file common/misc/CxList, line 42");
    EXPECT_STREQ(FormatAssertMessage(szText, 11, "x", "y", 1), "Assertion ");
    EXPECT_STREQ(AssertSourceName(szText, sizeof szText, "src/PicPanel"), "src/PicPanel");
    EXPECT_STREQ(AssertSourceName(szText, sizeof szText, "/elsewhere/a.b/file.cpp"),
                 "/elsewhere/a.b/file");
    EXPECT_EQ(SetAssertHandler(nullptr), nullptr);
    PELORIN_ASSERT(sizeof(int) >= 2);  // a kept condition does nothing
}

} // namespace

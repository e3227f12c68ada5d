/*
 * Checks the doubly linked list: adding at both ends, deleting by item, removing from a node
 * onwards, and the answers to null arguments. Adding and deleting return the head, which may have
 * changed, so callers must store the result. Nodes are allocated by the list but items stay the
 * caller's, and the block counts and the fixture's plain integers show both.
 */
#include "framework/base/list.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/base/mem.h"
#include "tests/base/utils_fixture.h"

namespace {

class ListTest : public testing::Test {
 protected:
  // Items in list order, checking every back link on the way.
  static std::vector<int*> Items(SYS_List_t* list) {
    // Returns addresses rather than values, since the list identifies items by pointer. The head
    // must have a null back link, and each later node must point to the one before it.
    std::vector<int*> items;
    SYS_List_t* previous = nullptr;
    for (SYS_List_t* node = list; node; node = node->next) {
      EXPECT_EQ(node->prev, previous);
      items.push_back(static_cast<int*>(node->item));
      previous = node;
    }
    return items;
  }

  LoggedBase base_;
  int a_ = 1, b_ = 2, c_ = 3, d_ = 4;
};

TEST_F(ListTest, AddFirstAndAddLastKeepOrderAndLinks) {
  const int32_t blocks = SYS_MemCount(nullptr);
  SYS_List_t* list = SYS_ListAddLast(nullptr, &b_);
  ASSERT_NE(list, nullptr);
  list = SYS_ListAddFirst(list, &a_);
  list = SYS_ListAddLast(list, &c_);
  list = SYS_ListAddLast(list, &d_);
  EXPECT_EQ(Items(list), (std::vector<int*>{&a_, &b_, &c_, &d_}));
  // One block per node: four adds raise the count by four.
  EXPECT_EQ(SYS_MemCount(nullptr), blocks + 4);
  EXPECT_EQ(SYS_ListRemove(list), 0);
  EXPECT_EQ(SYS_MemCount(nullptr), blocks) << "every node released";
  EXPECT_EQ(a_ + b_ + c_ + d_, 10) << "items are not owned";
}

TEST_F(ListTest, DelItemUnlinksTheFirstMatch) {
  struct Case {
    int* remove;
    std::vector<int*> left;
  };
  // Each list starts as a, b, c, a. Item a appears twice, so deleting it must leave b, c, a: the
  // first match goes and the second stays.
  const std::vector<Case> cases = {
      {&a_, {&b_, &c_, &a_}},  // head: the head changes
      {&b_, {&a_, &c_, &a_}},  // middle
      {&c_, {&a_, &b_, &a_}},
      {&d_, {&a_, &b_, &c_, &a_}},  // absent: unchanged
  };
  for (const Case& c : cases) {
    SYS_List_t* list = nullptr;
    for (int* item : {&a_, &b_, &c_, &a_}) list = SYS_ListAddLast(list, item);
    list = SYS_ListDelItem(list, c.remove);
    EXPECT_EQ(Items(list), c.left) << *c.remove;
    SYS_ListRemove(list);
  }
}

TEST_F(ListTest, DelItemOfTheLastNodeEmptiesTheList) {
  const int32_t blocks = SYS_MemCount(nullptr);
  SYS_List_t* list = SYS_ListAddFirst(nullptr, &a_);
  EXPECT_EQ(SYS_ListDelItem(list, &a_), nullptr);
  EXPECT_EQ(SYS_MemCount(nullptr), blocks);
}

TEST_F(ListTest, TailRemovalLeavesTheFrontConsistent) {
  SYS_List_t* list = nullptr;
  for (int* item : {&a_, &b_, &c_}) list = SYS_ListAddLast(list, item);
  // Removing from the second node frees b and c and must also clear the link in a; otherwise the
  // walk in Items would step into freed memory.
  EXPECT_EQ(SYS_ListRemove(list->next), 0);
  EXPECT_EQ(Items(list), std::vector<int*>{&a_});
  SYS_ListRemove(list);
}

TEST_F(ListTest, FailedAddKeepsTheList) {
  SYS_List_t* list = SYS_ListAddFirst(nullptr, &a_);
  // A failed add returns the head it was given, so the usual "list = SYS_ListAddFirst(list, item)"
  // doesn't lose the nodes.
  EXPECT_EQ(SYS_ListAddFirst(list, nullptr), list);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_ListAddLast(list, nullptr), list);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_ListAddFirst(nullptr, nullptr), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(Items(list), std::vector<int*>{&a_});
  SYS_ListRemove(list);
}

TEST_F(ListTest, NullArgumentsGiveError10) {
  SYS_List_t* list = SYS_ListAddFirst(nullptr, &a_);
  EXPECT_EQ(SYS_ListDelItem(list, nullptr), list);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_ListDelItem(nullptr, &a_), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_ListRemove(nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_ListRemove(list), 0);
  // The preceding call had set an error, so the 0 here shows that a successful removal clears it.
  EXPECT_EQ(errGetLastError(), 0);
}

}  // namespace

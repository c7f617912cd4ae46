/*
 * Checks the rules of a keyed list that owns its objects, both sorted with unique keys and in
 * plain insertion order with duplicates. Objects go in as unique_ptr, and a counter raised by the
 * item's destructor shows who owns an object after an add, an extract or a delete. Sorting is also
 * switched off to change a key and on again, after which lookups must still work.
 */
#include "engine/core/NamedList.h"

#include <gtest/gtest.h>

using dbc::TNamedList;

namespace {
struct Item {
    explicit Item(int v, int* freed = nullptr) : value(v), freedCount(freed) {}
    ~Item() {
        if (freedCount) ++*freedCount;
    }
    int value;
    int* freedCount;
};
}  // namespace

TEST(NamedList, SortedListKeepsOrderRefusesDuplicatesAndFindsByBinarySearch) {
    TNamedList<Item> list(true, true);
    int freed = 0;
    for (auto name : {"ORDERS", "CLIENTS", "ITEMS", "Orders"})
        EXPECT_GE(list.Add(name, std::make_unique<Item>(1)), 0);
    // A named pointer is passed here, so a refusal can leave the object with the caller. The
    // temporary further down has no such owner and must be freed.
    std::unique_ptr<Item> dup = std::make_unique<Item>(2, &freed);
    EXPECT_EQ(list.Add("ITEMS", dup), -1);
    ASSERT_TRUE(dup) << "a refused object stays with the caller";
    EXPECT_EQ(list.Add("ITEMS", std::make_unique<Item>(3, &freed)), -1);
    EXPECT_EQ(freed, 1) << "a refused temporary is freed";

    ASSERT_EQ(list.Count(), 4);
    for (int i = 1; i < list.Count(); ++i) EXPECT_LT(dbc::CompareKeys(list.Key(i - 1), list.Key(i), true), 0);
    EXPECT_EQ(list.Find("ITEMS")->value, 1);
    EXPECT_NE(list.IndexOf("Orders"), list.IndexOf("ORDERS"));
    EXPECT_EQ(list.IndexOf("orders"), -1) << "case-sensitive lookups need the exact spelling";
    EXPECT_EQ(list.Find("MISSING"), nullptr);
}

TEST(NamedList, CaseInsensitiveAndUnsortedForms) {
    TNamedList<Item> ci(true, false);
    ci.Add("Orders", std::make_unique<Item>(1));
    EXPECT_EQ(ci.Add("ORDERS", std::make_unique<Item>(2)), -1);
    EXPECT_EQ(ci.Find("oRdErS")->value, 1);

    TNamedList<Item> plain;  // insertion order, duplicates kept
    plain.Add("B", std::make_unique<Item>(1));
    plain.Add("A", std::make_unique<Item>(2));
    plain.Add("B", std::make_unique<Item>(3));
    ASSERT_EQ(plain.Count(), 3);
    EXPECT_EQ(plain.Key(0), "B");
    EXPECT_EQ(plain.Find("B")->value, 1) << "the first entry under a name wins";
}

TEST(NamedList, ExtractHandsOverDeleteFreesAndResortAfterRekeying) {
    // Declared before the list, because the list's destructor frees the remaining items and they
    // still count into it.
    int freed = 0;
    TNamedList<Item> list(true, true);
    list.Add("A", std::make_unique<Item>(1, &freed));
    list.Add("B", std::make_unique<Item>(2, &freed));
    list.Add("C", std::make_unique<Item>(3, &freed));
    std::unique_ptr<Item> b = list.Extract(list.IndexOf("B"));
    EXPECT_EQ(freed, 0);
    list.Delete(list.IndexOf("A"));
    EXPECT_EQ(freed, 1);

    list.SetSorted(false);
    // Only C is left, at index 0, so it is the object with value 3 that is now found under "0".
    list.SetKey(0, "0");
    list.Add("Z", std::move(b));
    list.SetSorted(true);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Key(0), "0");
    EXPECT_EQ(list.Find("0")->value, 3);
    EXPECT_EQ(list.Find("Z")->value, 2);
}

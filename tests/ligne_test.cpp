// Fetched rows of up to 64 texts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

#include "Ligne.h"
#include "NothrowFailure.h"

namespace {

char* text(const char* s) {
    char* t = new char[std::strlen(s) + 1];
    std::strcpy(t, s);
    return t;
}

TEST(LigneTest, SizeNullAndClear) {
    Ligne l(3);
    EXPECT_EQ(0, l.IsNull());
    EXPECT_EQ(3, l.size());
    EXPECT_EQ(0, l.IsInitialised());
    l._values[0] = text("a");
    l._values[2] = text("c");
    EXPECT_STREQ("a", l(0));
    EXPECT_EQ(nullptr, l(1));
    EXPECT_STREQ("c", l(2));
    EXPECT_EQ(nullptr, l(3));
    EXPECT_EQ(nullptr, l(-1));
    EXPECT_EQ(1, l.Clear());
    EXPECT_EQ(1, l.IsNull());
    for (char* v : l._values) EXPECT_EQ(nullptr, v);

    std::unique_ptr<Ligne[]> rows(new Ligne[4]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(1, rows[i].IsNull());
}

TEST(LigneTest, NeverReachesPastItsSixtyFourSlots) {
    Ligne l;
    l.setSize(1000);
    l._values[63] = text("last");
    EXPECT_STREQ("last", l(63));
    for (int i : {64, 65, 999}) EXPECT_EQ(nullptr, l(i)) << i;

    int sizes[101];
    for (int& s : sizes) s = 3;
    EXPECT_EQ(0, l.Initialize(100, sizes));
    EXPECT_EQ(0, l.IsInitialised());
    // The 64 slots got their texts; nothing was written beyond them.
    for (int i = 0; i < 64; ++i) {
        ASSERT_NE(nullptr, l._values[i]);
        EXPECT_STREQ("", l._values[i]);
    }
    EXPECT_EQ(1, l.Clear());
}

TEST(LigneTest, InitializeTakesSizesCountedFromOne) {
    Ligne l(2);
    int sizes[] = {-99, 5, 10};
    EXPECT_EQ(1, l.Initialize(2, sizes));
    EXPECT_EQ(1, l.IsInitialised());
    ASSERT_NE(nullptr, l(0));
    ASSERT_NE(nullptr, l(1));
    // Each text holds its size plus one byte.
    std::memset(l._values[0], 'x', 6);
    std::memset(l._values[1], 'y', 11);
    EXPECT_EQ(nullptr, l._values[2]);
    // A second Initialize replaces the texts (the leak detector checks).
    EXPECT_EQ(1, l.Initialize(2, sizes));
    EXPECT_STREQ("", l(0));
    EXPECT_EQ(0, l.Initialize(2, nullptr));
    EXPECT_EQ(0, l.IsInitialised());
}

TEST(LigneTest, InitializeWithoutMemoryKeepsWhatItAllocated) {
    Ligne l(3);
    int sizes[] = {0, 4, 4, 4};
    {
        nothrowfailure::Scope fail(1);
        EXPECT_EQ(0, l.Initialize(3, sizes));
    }
    EXPECT_EQ(0, l.IsInitialised());
    EXPECT_NE(nullptr, l._values[0]);
    EXPECT_EQ(nullptr, l._values[1]);
    EXPECT_EQ(nullptr, l._values[2]);
}

TEST(LigneTest, CopiesOwnTheirTexts) {
    Ligne original(2);
    original._values[0] = text("alpha");
    original._values[1] = text("beta");
    original._initialised = 1;

    Ligne copy(original);
    Ligne assigned(5);
    assigned._values[4] = text("old");
    assigned = original;
    for (Ligne* l : {&copy, &assigned}) {
        EXPECT_EQ(2, l->size());
        EXPECT_EQ(1, l->IsInitialised());
        EXPECT_STREQ("alpha", (*l)(0));
        EXPECT_NE(original._values[0], l->_values[0]);
        EXPECT_EQ(nullptr, l->_values[4]);
    }
    copy._values[0][0] = 'A';
    EXPECT_STREQ("alpha", original(0));
    Ligne& self = assigned;  // self-assignment, through a reference as it comes in real code
    assigned = self;
    EXPECT_STREQ("beta", assigned(1));

    Ligne moved(std::move(copy));
    EXPECT_STREQ("Alpha", moved(0));
    EXPECT_EQ(1, copy.IsNull());
    EXPECT_EQ(nullptr, copy._values[0]);
    original = std::move(moved);
    EXPECT_STREQ("Alpha", original(0));
}

}  // namespace

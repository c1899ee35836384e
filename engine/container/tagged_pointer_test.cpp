#include "engine/container/tagged_pointer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/container/array.h"
#include "engine/container/string_helpers.h"
#include "system/memory/heap.h"

namespace Radad {
namespace {

std::size_t freeBytes() { return sysMemGetFreeTotal(sysMemGetCurrentArea()); }

// Loaded string data is 2-aligned; the tag marks it not owned.
alignas(2) const char kLoaded[] = "loaded";
// Untagged words need even addresses too (a literal may lie at an odd one).
alignas(2) const char kPlain[] = "plain";
alignas(2) const char kTwo[] = "two";

uintptr_t borrowedWord(const char* characters) { return reinterpret_cast<uintptr_t>(characters) | kNotOwnedTag; }

TEST(TaggedPointer, ReleaseFreesOnlyOwnedWords) {
  const std::size_t before = freeBytes();
  uintptr_t owned = reinterpret_cast<uintptr_t>(duplicateMemory("abc", 4));
  ASSERT_NE(owned, 0u);
  EXPECT_EQ(owned & kNotOwnedTag, 0u);
  uintptr_t slot = owned;
  releaseTaggedPointer(&slot);
  EXPECT_EQ(slot, owned); // the slot keeps its value
  EXPECT_EQ(freeBytes(), before);

  uintptr_t tagged = borrowedWord(kLoaded);
  releaseTaggedPointer(&tagged); // loaded data: not freed (freeing it would fault)
  uintptr_t none = 0;
  releaseTaggedPointer(&none);

  // A tagged word is never freed by reset; an owned one is.
  resetTaggedPointer(&tagged, reinterpret_cast<uintptr_t>(duplicateMemory("x", 2)));
  EXPECT_STREQ(taggedAddress(tagged), "x");
  resetTaggedPointer(&tagged, borrowedWord(kLoaded));
  EXPECT_EQ(freeBytes(), before);
}

TEST(TaggedPointer, StringAccessorsAndBorrowing) {
  PString string;
  EXPECT_EQ(string.m_buffer, 0u);
  EXPECT_EQ(string.c_str(), nullptr);
  ASSERT_EQ(string.setBorrowed(kLoaded), kResultOk);
  EXPECT_EQ(string.m_buffer, borrowedWord(kLoaded));
  EXPECT_EQ(string.c_str(), kLoaded);
  // An odd address cannot carry the tag: refused, string unchanged.
  EXPECT_EQ(string.setBorrowed(kLoaded + 1), kResultRefused);
  EXPECT_EQ(string.c_str(), kLoaded);
}

TEST(TaggedPointer, DuplicateMemory) {
  EXPECT_EQ(duplicateMemory(nullptr, 4), nullptr);
  const char bytes[5] = {1, 0, 2, 0, 3};
  void* copy = duplicateMemory(bytes, 5);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy, bytes, 5), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 2, 0u);
  engineFree(copy);
}

TEST(StringHelpers, AssignAndRelease) {
  const std::size_t before = freeBytes();
  struct Case {
    const char* name;
    uintptr_t source;
    const char* expected; // null: the slot gets 0
  } cases[] = {
      {"null", 0, nullptr},
      {"bare tag bit", kNotOwnedTag, nullptr},
      {"borrowed", borrowedWord(kLoaded), "loaded"},
      {"owned", reinterpret_cast<uintptr_t>(kPlain), "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uintptr_t slot = 12345;
    ASSERT_TRUE(assignString(&slot, c.source));
    if (c.expected == nullptr) {
      EXPECT_EQ(slot, 0u);
      continue;
    }
    EXPECT_EQ(slot & kNotOwnedTag, 0u); // an owned copy
    EXPECT_NE(taggedAddress(slot), taggedAddress(c.source));
    EXPECT_STREQ(taggedAddress(slot), c.expected);
    releaseString(&slot);
  }
  EXPECT_EQ(freeBytes(), before);
}

TEST(StringHelpers, StringArrays) {
  const std::size_t before = freeBytes();
  const uintptr_t source[3] = {borrowedWord(kLoaded), 0, reinterpret_cast<uintptr_t>(kTwo)};
  auto* array = static_cast<uintptr_t*>(engineAllocate(sizeof(source), 8, -1));
  ASSERT_NE(array, nullptr);
  ASSERT_TRUE(duplicateStringArray(array, source, 3));
  EXPECT_STREQ(taggedAddress(array[0]), "loaded");
  EXPECT_EQ(array[0] & kNotOwnedTag, 0u);
  EXPECT_EQ(array[1], 0u);
  EXPECT_STREQ(taggedAddress(array[2]), "two");
  EXPECT_TRUE(duplicateStringArray(nullptr, source, 3)); // skipped
  // A borrowed entry stays: freeing frees only what the array owns.
  array[1] = borrowedWord(kLoaded);
  freeStringArray(array, 3);
  freeStringArray(nullptr, 3);
  EXPECT_EQ(freeBytes(), before);
}

TEST(StringHelpers, SetStringMemberCopiesReplacesAndClears) {
  const std::size_t before = freeBytes();
  uintptr_t slot = 0;
  const char odd[] = "xname";  // an odd address is copied, not taken as a tag
  EXPECT_EQ(0u, setStringMember(&slot, odd + 1));
  EXPECT_STREQ("name", taggedAddress(slot));
  EXPECT_NE(odd + 1, taggedAddress(slot));
  EXPECT_EQ(0u, setStringMember(&slot, taggedAddress(slot) + 1));  // its own text
  EXPECT_STREQ("ame", taggedAddress(slot));
  EXPECT_EQ(0u, setStringMember(&slot, nullptr));
  EXPECT_EQ(0u, slot);
  slot = borrowedWord(kLoaded);  // a borrowed string is left alone
  EXPECT_EQ(0u, setStringMember(&slot, "x"));
  releaseString(&slot);
  EXPECT_EQ(freeBytes(), before);
}

TEST(StringHelpers, ArrayCountOfDropsTheBorrowedBit) {
  const uint32_t words[] = {0, 5, 0x80000005u, 0xFFFFFFFFu};
  const uint32_t counts[] = {0, 5, 5, 0x7FFFFFFFu};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(arrayCountOf(&words[i]), counts[i]);
  }
}

} // namespace
} // namespace Radad

#include "engine/container/double_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/container/annotation.h"

namespace Radad {
namespace {

struct Entry : PSimpleDoubleListElement<Entry> {
  int32_t value = 0;
};

std::vector<int32_t> values(PSimpleDoubleListLink& head) {
  std::vector<int32_t> out;
  for (PSimpleDoubleListLink* l = head.m_next; l != &head; l = l->m_next) {
    out.push_back(Entry::elementOf(l)->value);
  }
  return out;
}

TEST(PSimpleDoubleList, LinkUnlinkAndUnlinkAll) {
  PSimpleDoubleListLink head;
  EXPECT_TRUE(head.isEmpty());
  Entry entries[3];
  for (int32_t i = 0; i < 3; ++i) {
    entries[i].value = i;
    EXPECT_FALSE(entries[i].isLinked());
    entries[i].linkBefore(&head);
  }
  EXPECT_EQ(values(head), (std::vector<int32_t>{0, 1, 2}));
  entries[1].unlink();
  EXPECT_FALSE(entries[1].isLinked());
  entries[1].linkAfter(&head);
  EXPECT_EQ(values(head), (std::vector<int32_t>{1, 0, 2}));

  PSimpleDoubleList::unlinkAll(head);
  EXPECT_TRUE(head.isEmpty());
  for (const Entry& e : entries) {
    EXPECT_EQ(e.m_next, &e);
    EXPECT_EQ(e.m_previous, &e);
  }
  PSimpleDoubleList::unlinkAll(head); // empty: nothing to do
}

struct Note : PAnnotation {
  uint32_t mask = 0x7fffffff;
  const void* getValue() const override { return &mask; }
};

TEST(PAnnotation, DestroyingUnlinksFromTheList) {
  PSimpleDoubleListLink annotations;
  auto* first = new Note;
  Note second;
  first->linkBefore(&annotations);
  second.linkBefore(&annotations);
  delete first;
  ASSERT_EQ(annotations.m_next, &second);
  EXPECT_EQ(second.m_next, &annotations);
  EXPECT_EQ(*static_cast<const uint32_t*>(second.getValue()), 0x7fffffffu);
}

} // namespace
} // namespace Radad

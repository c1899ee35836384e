// The skill registry's ordered index against a plain map of the same adds:
// every id found or missed alike, replaced records read anew, and record
// addresses kept while other records are added.
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "game/battle/skill_data.h"
#include "game/battle/testsupport/skill_record.h"

namespace {

TEST(SkillDataRegistry, LookupsMatchAPlainMap) {
  std::mt19937 random(122);
  CSkillDataRegistry registry;
  std::map<uint32_t, uint8_t> plain;  // id -> type byte written
  const SKILL_DATA* first = SkillRecord().type(200).addTo(registry, 5000);
  plain[5000] = 200;
  for (int32_t i = 0; i < 2000; ++i) {
    const uint32_t id = random() % 3000 + (i % 7 == 0 ? 70000u : 0u);
    const auto type = static_cast<uint8_t>(random() % 250);
    if (id == 5000)
      continue;
    registry.add(id, SkillRecord().type(type).record(), type);
    plain[id] = type;
  }
  EXPECT_EQ(registry.find(5000), first) << "the address of a record stays while others are added";
  for (uint32_t id = 0; id < 3100; ++id) {
    const SKILL_DATA* found = registry.find(id);
    const auto it = plain.find(id);
    ASSERT_EQ(found != nullptr, it != plain.end()) << id;
    if (found != nullptr) {
      EXPECT_EQ(found->type(), it->second) << id;
      EXPECT_EQ(registry.baseByte(id), id == 5000 ? 0 : it->second) << id;
    }
  }
  for (const auto& [id, type] : plain)
    ASSERT_NE(registry.find(id), nullptr) << id;
  EXPECT_EQ(registry.find(0xFFFFFFFFu), nullptr);

  registry.add(5000, SkillRecord().type(9).record());
  EXPECT_EQ(registry.find(5000)->type(), 9) << "a replaced record";
  registry.clear();
  EXPECT_EQ(registry.find(5000), nullptr);
  CSkillDataRegistry empty;
  EXPECT_EQ(empty.find(1), nullptr);
}

// The direct table of 16-bit ids against the ordered index: random adds
// (ascending, descending and scattered, across the 16-bit edge), replacements
// and a clear, then every id around them asked of both.
TEST(SkillDataRegistry, DirectTableAgreesWithTheOrderedIndex) {
  std::mt19937 random(4711);
  CSkillDataRegistry registry;
  const auto agree = [&registry](uint32_t id) {
    ASSERT_EQ(registry.find(id), registry.findOrdered(id)) << id;
  };
  const auto checkAll = [&] {
    for (uint32_t id = 0; id < 1200; ++id)
      agree(id);
    for (uint32_t id = 65500; id < 65600; ++id)
      agree(id);
    for (int32_t i = 0; i < 3000; ++i)
      agree(static_cast<uint32_t>(random()));
    agree(0xFFFFFFFFu);
  };
  checkAll();
  for (uint32_t id = 600; id > 500; --id)
    registry.add(id, SkillRecord().type(1).record());
  for (int32_t i = 0; i < 400; ++i) {
    const uint32_t pick = random() % 4;
    const uint32_t id = pick == 0   ? random() % 1100
                        : pick == 1 ? 65530 + random() % 12
                        : pick == 2 ? random() % 65536
                                    : 65536 + random() % 100000;
    registry.add(id, SkillRecord().type(static_cast<uint8_t>(i)).record());
  }
  registry.add(0, SkillRecord().record());
  checkAll();
  EXPECT_NE(registry.find(0), nullptr) << "the registry answers id 0 (findSkillData does not)";
  EXPECT_EQ(findSkillData(0), nullptr);

  registry.clear();
  checkAll();
  EXPECT_EQ(registry.find(550), nullptr) << "a clear empties the direct table too";
  registry.add(65535, SkillRecord().type(3).record());
  registry.add(65536, SkillRecord().type(4).record());
  checkAll();
  EXPECT_EQ(registry.find(65535)->type(), 3);
  EXPECT_EQ(registry.find(65536)->type(), 4);
}

} // namespace

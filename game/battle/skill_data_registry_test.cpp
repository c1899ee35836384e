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

} // namespace

// Skill pages: which skills each of the five pages takes, their capacities
// with and without the character's own list, the controllers and flag that
// build nothing, and a page refilled on its own.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/testsupport/skill_list_fixture.h"
#include "game/character/chr_party.h"
#include "game/character/chr_records.h"
#include "game/character/chr_skill_pages.h"
#include "game/character/testsupport/cell_chr.h"
#include "game/character/testsupport/chr_tables.h"

namespace {

constexpr uint16_t kChara = 30;
constexpr uint32_t kStyle = 3;

// A skill record: class byte, category and weapon-style byte.
SKILL_DATA skillRecord(uint32_t id, uint8_t skillClass, uint16_t category, uint8_t style) {
  SKILL_DATA r;
  std::memset(r.bytes, 0, sizeof r.bytes);
  std::memcpy(r.bytes, &id, sizeof id);
  r.bytes[21] = skillClass;
  std::memcpy(r.bytes + 276, &category, sizeof category);
  r.bytes[20] = style;
  return r;
}

struct PageEntry {
  uint32_t skill;
  int32_t value;
  int32_t extra;
  bool operator==(const PageEntry& o) const { return skill == o.skill && value == o.value && extra == o.extra; }
};

std::vector<PageEntry> pageOf(const CChrSkillSetList& list, int32_t page) {
  std::vector<PageEntry> out;
  const int32_t start = list.pageStart(page);
  for (int32_t i = 0; i < list.pageUsed[page]; ++i) {
    const CHR_SKILL_SET_ENTRY& e = list.entries[start + i];
    out.push_back(PageEntry{skillIdOf(e.record), e.requirementKind, e.requiredLevel});
  }
  return out;
}

class ChrSkillPages : public ::testing::Test {
protected:
  void SetUp() override {
    // 101, 104-111 usable; 102 class 2 and 103 category 0 never are.
    const SKILL_DATA records[] = {
        skillRecord(101, 1, 5, kStyle), skillRecord(102, 2, 5, kStyle), skillRecord(103, 1, 0, kStyle),
        skillRecord(104, 1, 5, 50),     skillRecord(105, 1, 5, 55),     skillRecord(106, 1, 5, 0),
        skillRecord(107, 1, 5, 52),     skillRecord(108, 1, 5, 4),      skillRecord(109, 1, 5, kStyle),
        skillRecord(110, 1, 5, 62),     skillRecord(111, 1, 5, 57),
    };
    for (const SKILL_DATA& r : records)
      skills.add(r.id(), r);
  }
  // The lists, books, skill set and (with palette) the chara's palette.
  void fill(bool palette) {
    lists.clear();
    lists.weaponStyle(kChara, kStyle);
    lists.styleBound(kStyle);
    lists.styleBound(4);
    // The chara's list of its style (page 0; its learned list too).
    for (const uint16_t id : {101, 102, 0, 103, 105, 110, 111})
      lists.learn(kChara, kStyle, id, 1, 0, static_cast<uint8_t>(id == 101 ? 0x85 : id - 100));
    // The shared list (page 1).
    lists.learn(1, kStyle, 106, 1, 0, 7);
    lists.learn(1, kStyle, 101, 1, 0, 0xFF);
    // Books: 52 counts but gives nothing; 57 keeps what is not bound to another style.
    lists.learn(1, 50, 104, 1, 0, 3);
    lists.learn(1, 52, 107, 1, 0, 3);
    lists.learn(1, 57, 108, 1, 0, 4);
    lists.learn(1, 57, 109, 1, 0, 5);
    lists.learn(1, 57, 102, 1, 0, 5);
    // The skill set: one entry below index 69, the others from it.
    lists.skillSetEntry(kChara, kStyle, 5, 101, 2, 7);
    lists.skillSetEntry(kChara, kStyle, 69, 106, 2, 9);
    lists.skillSetEntry(kChara, kStyle, 100, 103, 1, 1);
    lists.skillSetEntry(kChara, kStyle, 136, 109, 1, 300);
    if (palette)
      lists.paletteSlot(kChara, kStyle, 0, 4, 101, 1);
  }

  CSkillDataRegistry skills;
  CSkillDataScope scope{&skills};
  SkillListFixture lists;
};

TEST_F(ChrSkillPages, ThePagesTakeTheirSkillsAndCapacities) {
  struct Case {
    const char* name;
    int32_t side;   // 0: the local side, else another
    bool palette;   // the chara has a palette for its style
    bool progress;  // the chara has a progress record
    int32_t capacity[5];
    std::vector<PageEntry> pages[5];
  };
  const std::vector<PageEntry> style = {{101, 5, 0}, {105, 5, 0}, {110, 10, 0}, {111, 11, 0}};
  const std::vector<PageEntry> common = {{106, 7, 0}, {101, 0x7F, 0}};
  const std::vector<PageEntry> books = {{104, 3, 0}, {109, 5, 0}};
  const std::vector<PageEntry> learned = {{101, 1, 0}, {111, 1, 0}};
  // With the own list the set starts at index 69 and every value is 1; the
  // extra is byte 6 of the entry (300 -> 44).
  const std::vector<PageEntry> ownSet = {{106, 1, 9}, {109, 1, 44}};
  const std::vector<PageEntry> wholeSet = {{101, 2, 7}, {106, 2, 9}, {109, 1, 44}};
  const Case cases[] = {
      {"own list", 0, true, true, {48, 48, 4, 48, 68}, {style, common, books, learned, ownSet}},
      {"other side: no own list", 5, true, true, {0, 0, 4, 48, 137}, {{}, {}, books, learned, wholeSet}},
      {"no palette: no own list", 0, false, true, {0, 0, 4, 48, 137}, {{}, {}, books, learned, wholeSet}},
      {"no progress record", 0, true, false, {48, 48, 4, 0, 68}, {style, common, books, {}, ownSet}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChrWorldScope world;
    world.install({chrParamRecord(kChara, c.progress ? 3 : 0xFFFF)});
    resetChrProgressSection(&world.section());
    ASSERT_EQ(getChrProgressData(kChara) != nullptr, c.progress);
    fill(c.palette);
    CCellChr chr(kChara);
    // The local side is the party's.
    const CHR_PARTY_DATA* party = getReadPartyData();
    const int32_t local = party != nullptr ? party->side : 0;
    chr.side = c.side == 0 ? local : local + c.side;
    ASSERT_EQ(chr.getSideRelation(1), c.side == 0 ? 1 : 2);
    chr.weaponStyle = kStyle;
    chr.skillPagesWanted = 1;
    ASSERT_TRUE(chr.buildSkillPages());
    const CChrSkillSetList* list = chr.getSkillSetList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list, &chr.skillPageBlock->list);
    int32_t sum = 0, total = 0;
    for (int32_t p = 0; p < 5; ++p) {
      SCOPED_TRACE(p);
      EXPECT_EQ(list->pageCapacity[p], c.capacity[p]);
      EXPECT_EQ(pageOf(*list, p), c.pages[p]);
      sum += c.capacity[p];
      total += static_cast<int32_t>(c.pages[p].size());
    }
    EXPECT_EQ(list->endPosition, sum);
    EXPECT_EQ(chr.skillPageBlock->totalCount, total);
    EXPECT_EQ(chr.skillPageBlock->pageReady, c.capacity[0] != 0 ? 1 : 0);
  }
}

TEST_F(ChrSkillPages, NothingIsBuiltWithoutTheFlagUnderScriptOrChainControlOrWithoutCapacity) {
  struct Case {
    const char* name;
    uint8_t wanted;
    int32_t controllerKind;  // -1: none
    bool data;
  };
  const Case cases[] = {
      {"flag clear", 0, -1, true},
      {"script controller", 1, CChrControllerBase::kKindScript, true},
      {"chain controller", 1, CChrControllerBase::kKindChain, true},
      {"no capacity at all", 1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChrWorldScope world;
    world.install({chrParamRecord(kChara)});
    if (c.data)
      fill(true);
    else
      lists.clear();
    CCellChr chr(kChara);
    chr.weaponStyle = kStyle;
    chr.skillPagesWanted = c.wanted;
    CChrControllerBase controller(c.controllerKind < 0 ? CChrControllerBase::kKindNpc : c.controllerKind);
    if (c.controllerKind >= 0)
      chr.controller = &controller;
    const bool built = chr.buildSkillPages();
    chr.controller = nullptr;
    if (!c.data) {
      // The skill set page always has room: the block is made, but empty.
      EXPECT_TRUE(built);
      EXPECT_EQ(chr.skillPageBlock->totalCount, 0);
      continue;
    }
    EXPECT_FALSE(built);
    EXPECT_EQ(chr.getSkillSetList(), nullptr);
    EXPECT_EQ(chr.skillPageBlock, nullptr);
  }
}

TEST_F(ChrSkillPages, APageIsRefilledOnItsOwnAndStopsAtItsCapacity) {
  ChrWorldScope world;
  world.install({chrParamRecord(kChara, 3)});
  resetChrProgressSection(&world.section());
  fill(true);
  CCellChr chr(kChara);
  chr.weaponStyle = kStyle;
  chr.skillPagesWanted = 1;
  ASSERT_TRUE(chr.buildSkillPages());
  const CChrSkillSetList* list = chr.getSkillSetList();
  ASSERT_EQ(list->pageCapacity[2], 4);
  ASSERT_EQ(list->pageUsed[2], 2);

  // The first book grows after the build: the page keeps its capacity of 4.
  for (const uint16_t id : {105, 106, 111})
    lists.learn(1, 50, id, 1, 0, 2);
  const CHR_SKILL_SET_ENTRY* const page3 = list->entries + list->pageStart(3);
  const CHR_SKILL_SET_ENTRY before = page3[0];
  EXPECT_EQ(chr.fillSkillPage(2), 4);
  EXPECT_EQ(pageOf(*list, 2), (std::vector<PageEntry>{{104, 3, 0}, {105, 2, 0}, {106, 2, 0}, {111, 2, 0}}));
  EXPECT_EQ(page3[0].record, before.record) << "the next page is untouched";
  EXPECT_EQ(chr.skillPageBlock->totalCount, 4 + 2 + 4 + 2 + 2);
  EXPECT_EQ(list->pageUsed[0], 4) << "the other pages keep their counts";
  EXPECT_EQ(chr.fillSkillPage(5), 0);
  EXPECT_EQ(chr.fillSkillPage(-1), 0);
}

}  // namespace

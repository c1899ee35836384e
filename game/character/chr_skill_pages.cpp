// Skill pages of a character: the block the main update builds and the five
// page fillers (weapon-style list, common list, books, learned skills, the
// chara's skill set).
#include "game/character/chr_skill_pages.h"

#include <new>

#include "game/character/chr_records.h"

namespace {

constexpr int32_t kListSlots = CHR_SKILL_LIST::kEntryCount;
constexpr int32_t kOwnListPageSize = 48;
constexpr int32_t kSkillSetOwnStart = 69;
constexpr int32_t kSkillSetOwnCapacity = 68;

// The shared list's category of a chara.
uint32_t commonCategory(uint32_t charaId) { return charaId == 20 ? 20u : 1u; }

// Appends page entries up to the page's capacity.
class PageWriter {
public:
  PageWriter(CChrBase::SkillPageBlock& block, int32_t page)
      : m_at(block.entries.get() + block.list.pageStart(page)), m_capacity(block.list.pageCapacity[page]) {}
  bool full() const { return m_count >= m_capacity; }
  void add(const SKILL_DATA* record, int32_t value, int32_t extra = 0) {
    if (!full())
      m_at[m_count++] = CHR_SKILL_SET_ENTRY{record, value, extra};
  }
  int32_t count() const { return m_count; }

private:
  CHR_SKILL_SET_ENTRY* m_at;
  int32_t m_capacity;
  int32_t m_count = 0;
};

// The usable skills of a skill list's slots that pass keep, each with its
// slot's page value.
template <typename Keep>
void addListSkills(PageWriter& writer, const CHR_SKILL_LIST* list, Keep keep) {
  if (list == nullptr)
    return;
  for (int32_t i = 0; i < kListSlots && !writer.full(); ++i) {
    const LEARNED_SKILL_ENTRY& slot = list->entries[i];
    if (slot.skillId == 0)
      continue;
    if (const SKILL_DATA* record = CChrBase::findPageSkill(slot.skillId); record != nullptr && keep(*record))
      writer.add(record, slot.pageValue & 0x7F);
  }
}

int32_t countListSkills(const CHR_SKILL_LIST* list) {
  int32_t n = 0;
  if (list != nullptr)
    for (const LEARNED_SKILL_ENTRY& slot : list->entries)
      n += slot.skillId != 0 && CChrBase::findPageSkill(slot.skillId) != nullptr ? 1 : 0;
  return n;
}

} // namespace

const SKILL_DATA* CChrBase::findPageSkill(uint32_t skillNo) {
  const SKILL_DATA* record = findSkillData(skillNo);
  return record != nullptr && record->skillClass() != 2 && record->category() != 0 ? record : nullptr;
}

bool CChrBase::hasOwnSkillList() const {
  if (getSideRelation(1) != 1)
    return false;
  const uint32_t chara = getCharaId();
  return lowerBoundChrSkillList(commonCategory(chara), weaponStyle) != nullptr &&
         findChrPalette(chara, weaponStyle, 0) != nullptr;
}

bool CChrBase::buildSkillPages() {
  if (skillPagesWanted == 0)
    return false;
  if (controller != nullptr) {
    const int32_t kind = controller->getKind();
    if (kind == CChrControllerBase::kKindScript || kind == CChrControllerBase::kKindChain)
      return false;
  }
  if (skillPageBlock == nullptr) {
    skillPageBlock = new (std::nothrow) SkillPageBlock();
    if (skillPageBlock == nullptr)
      return false;
  }
  SkillPageBlock& block = *skillPageBlock;
  const bool own = hasOwnSkillList();
  if (!block.entries) {
    int32_t books = 0;
    for (const uint8_t style : kSkillBookStyles)
      books += countListSkills(lowerBoundChrSkillList(1, style));
    const int32_t capacity[CChrSkillSetList::kPageCount] = {
        own ? kOwnListPageSize : 0, own ? kOwnListPageSize : 0, books,
        getChrProgressData(static_cast<uint16_t>(getCharaId())) != nullptr ? kOwnListPageSize : 0,
        own ? kSkillSetOwnCapacity : SKILL_SET_DATA::kEntryCount};
    int32_t sum = 0;
    for (const int32_t c : capacity)
      sum += c;
    if (sum == 0)
      return false;
    block.entries.reset(new (std::nothrow) CHR_SKILL_SET_ENTRY[static_cast<size_t>(sum)]());
    if (!block.entries)
      return false;
    for (int32_t p = 0; p < CChrSkillSetList::kPageCount; ++p)
      block.list.pageCapacity[p] = capacity[p];
    block.list.entries = block.entries.get();
    block.list.endPosition = sum;
  }
  block.pageReady = own ? 1 : 0;
  for (int32_t p = 0; p < CChrSkillSetList::kPageCount; ++p)
    fillSkillPage(p);
  skillSetList = &block.list;
  return block.entries != nullptr;
}

int32_t CChrBase::fillSkillPage(int32_t page) {
  switch (page) {
  case 0: return fillStylePage();
  case 1: return fillCommonPage();
  case 2: return fillBookPage();
  case 3: return fillLearnedPage();
  case 4: return fillSkillSetPage();
  default: return 0;
  }
}

namespace {

// Stores a page's count and the block's total; the count.
int32_t storePageCount(CChrBase::SkillPageBlock& block, int32_t page, int32_t count) {
  block.list.pageUsed[page] = count;
  int32_t total = 0;
  for (const int32_t used : block.list.pageUsed)
    total += used;
  block.totalCount = total;
  return count;
}

} // namespace

namespace {

// Pages 0 and 1: every usable skill of one skill list; only with the own list.
int32_t fillListPage(CChrBase::SkillPageBlock* block, int32_t page, const CHR_SKILL_LIST* list) {
  if (block == nullptr || !block->entries || block->pageReady == 0)
    return 0;
  PageWriter writer(*block, page);
  addListSkills(writer, list, [](const SKILL_DATA&) { return true; });
  return storePageCount(*block, page, writer.count());
}

} // namespace

int32_t CChrBase::fillStylePage() {
  return fillListPage(skillPageBlock, 0, lowerBoundChrSkillList(getCharaId(), weaponStyle));
}

int32_t CChrBase::fillCommonPage() {
  return fillListPage(skillPageBlock, 1, lowerBoundChrSkillList(commonCategory(getCharaId()), weaponStyle));
}

int32_t CChrBase::fillBookPage() {
  SkillPageBlock* block = skillPageBlock;
  if (block == nullptr || !block->entries)
    return 0;
  PageWriter writer(*block, 2);
  // Books of a weapon style give only the skills of the chara's own style.
  const uint32_t ownStyle = getChrWeaponStyle(getCharaId());
  const auto keep = [ownStyle](const SKILL_DATA& record) {
    const uint8_t style = record.u8(20);
    return !isStyleBoundSkill(style) || style == ownStyle;
  };
  for (int32_t i = 0; i < kSkillBookStylesFilled && !writer.full(); ++i)
    addListSkills(writer, lowerBoundChrSkillList(1, kSkillBookStyles[i]), keep);
  return storePageCount(*block, 2, writer.count());
}

int32_t CChrBase::fillLearnedPage() {
  SkillPageBlock* block = skillPageBlock;
  if (block == nullptr || !block->entries)
    return 0;
  PageWriter writer(*block, 3);
  uint16_t learned[kListSlots];
  const int32_t n = getLearnedSkillList(getCharaId(), learned);
  for (int32_t i = 0; i < n && i < kListSlots && !writer.full(); ++i) {
    const SKILL_DATA* record = findPageSkill(learned[i]);
    if (record == nullptr)
      continue;
    const uint8_t style = record->u8(20);
    const bool book = style >= 50 && style <= 67 && !(style >= 52 && style <= 56) && style != 62;
    if (book || style == weaponStyle)
      writer.add(record, 1);
  }
  return storePageCount(*block, 3, writer.count());
}

int32_t CChrBase::fillSkillSetPage() {
  SkillPageBlock* block = skillPageBlock;
  if (block == nullptr || !block->entries)
    return 0;
  PageWriter writer(*block, 4);
  const bool own = block->pageReady != 0;
  if (const SKILL_SET_DATA* set = findChrSkillSet(getCharaId(), weaponStyle)) {
    for (int32_t i = own ? kSkillSetOwnStart : 0; i < SKILL_SET_DATA::kEntryCount && !writer.full(); ++i) {
      const SKILL_SET_ENTRY& e = set->entries[i];
      if (const SKILL_DATA* record = e.skillNo != 0 ? findPageSkill(e.skillNo) : nullptr)
        writer.add(record, own ? 1 : e.kind, static_cast<uint8_t>(e.requiredLevel));
    }
  }
  return storePageCount(*block, 4, writer.count());
}

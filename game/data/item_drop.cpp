#include "game/data/item_drop.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/data/item_create.h"
#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/item_registry.h"
#include "game/data/limited_value.h"
#include "game/data/owned_items.h"
#include "game/data/sys_tables.h"
#include "game/event/script_globals.h"
#include "system/math/vec_math.h"
#include "system/time/sys_rand.h"

namespace {

// Script work byte 4: the difficulty of the current game.
constexpr int32_t kDifficultyWorkByte = 4;

struct KeyedGroup {
  uint32_t key;   // key1 in the high half, key2 in the low half
  int32_t group;  // index into groups
};

struct DropIndex {
  std::vector<DROP_INDEX_ENTRY> groups;
  std::vector<KeyedGroup> byKey; // sorted by key, then by group
};

DropIndex& dropIndex() {
  static DropIndex* index = new DropIndex;
  return *index;
}

uint32_t packKeys(int32_t key1, int32_t key2) {
  return (static_cast<uint32_t>(static_cast<uint16_t>(key1)) << 16) | static_cast<uint16_t>(key2);
}

} // namespace

void initDropIndexEntry(DROP_INDEX_ENTRY* entry) {
  entry->first = nullptr;
  entry->count = 256;
}

void buildItemDropIndex() {
  DropIndex& index = dropIndex();
  index.groups.clear();
  index.byKey.clear();
  const uint8_t* table = getSysTable(kDropTable);
  if (table == nullptr)
    return;
  const int32_t rowCount = sysTableSize[kDropTable] / kDropRowSize;
  const auto* rows = reinterpret_cast<const DROP_ITEM_ROW*>(table);
  int32_t starts = 0;
  for (int32_t i = 0; i < rowCount; ++i)
    starts += rows[i].groupStart != 0 ? 1 : 0;
  index.groups.resize(static_cast<size_t>(starts));
  for (DROP_INDEX_ENTRY& entry : index.groups)
    initDropIndexEntry(&entry);

  // Rows before the first group start have no group to count in: skipped.
  int32_t current = -1;
  for (int32_t i = 0; i < rowCount; ++i) {
    if (rows[i].groupStart != 0) {
      ++current;
      index.groups[static_cast<size_t>(current)] = DROP_INDEX_ENTRY{&rows[i], 0};
    }
    if (current >= 0)
      ++index.groups[static_cast<size_t>(current)].count;
  }

  index.byKey.reserve(index.groups.size());
  for (int32_t g = 0; g < starts; ++g) {
    const DROP_ITEM_ROW* first = index.groups[static_cast<size_t>(g)].first;
    index.byKey.push_back(KeyedGroup{packKeys(first->key1, first->key2), g});
  }
  std::sort(index.byKey.begin(), index.byKey.end(), [](const KeyedGroup& a, const KeyedGroup& b) {
    return a.key != b.key ? a.key < b.key : a.group < b.group;
  });
}

int32_t dropGroupCount() { return static_cast<int32_t>(dropIndex().groups.size()); }

const DROP_INDEX_ENTRY* dropGroup(int32_t index) {
  if (index < 0 || index >= dropGroupCount())
    return nullptr;
  return &dropIndex().groups[static_cast<size_t>(index)];
}

const DROP_INDEX_ENTRY* findDropGroup(int32_t key1, int32_t key2) {
  // Keys are stored as int16: a wider key matches no row.
  if (key1 != static_cast<int16_t>(key1) || key2 != static_cast<int16_t>(key2))
    return nullptr;
  const DropIndex& index = dropIndex();
  const uint32_t key = packKeys(key1, key2);
  const auto found = std::lower_bound(index.byKey.begin(), index.byKey.end(), key,
                                      [](const KeyedGroup& entry, uint32_t k) { return entry.key < k; });
  if (found == index.byKey.end() || found->key != key)
    return nullptr;
  return &index.groups[static_cast<size_t>(found->group)];
}

bool drawDropItem(int32_t key1, int32_t key2, sysRand* rng, float bonus, ITEM_DATA* out, bool* outFlag) {
  initItemRecord(out);
  if (outFlag != nullptr)
    *outFlag = false;
  const DROP_INDEX_ENTRY* group = findDropGroup(key1, key2);
  if (group == nullptr)
    return false;
  return drawFromDropGroup(group, rng, bonus, out, outFlag);
}

bool drawFromDropGroup(const DROP_INDEX_ENTRY* group, sysRand* rng, float bonus, ITEM_DATA* out, bool* outFlag) {
  float r = 0.0f;
  if (rng != nullptr) {
    r = rng->getFloat(0.0f, 100.0f);
  } else if (CRandMT* generator = CRandMT::registered(0)) {
    r = generator->getFloat(0.0f, 100.0f);
  }

  const DROP_ITEM_ROW* chosen = nullptr;
  for (int32_t i = 0; i < group->count; ++i) {
    const DROP_ITEM_ROW& row = group->first[i];
    if (row.weight >= r) {
      chosen = &row;
      break;
    }
    r -= row.weight;
  }
  if (chosen == nullptr || chosen->category == 0)
    return true;

  // The level context: the current map's difficulty record at the current
  // difficulty, its twelve bytes taken as the three luck lanes.
  float4 luck{};
  DIFFICULTY_ENTRY level{};
  const bool hasLevel =
      findDifficultyEntry(&level, itemLinks().currentMapId(), getScriptWorkByte(kDifficultyWorkByte));
  if (hasLevel)
    std::memcpy(&luck, &level, sizeof level);

  const int32_t chanceBonus = truncFloatToInt32(bonus + chosen->bonus);
  const bool built = createItemDataFromFix(out, CRandRef{rng, 0}, chosen->category, chosen->number, kItemCreateRandom,
                                           chosen->rollArgument, chanceBonus, hasLevel ? &luck : nullptr, 1, outFlag);
  if (built) {
    const ITEM_FIX_DATA* record = getItemFixData(out);
    if (record != nullptr && (record->unknown32 == 3 || record->unknown32 == 4))
      itemLinks().playSe(kDropRareSe, 1.0f, 0, 0);
  }
  return built;
}

// Item drops: the weighted drop groups of sys table 116
// ("item_drop_table.dat") and the draw of one item from a group.
//
// A group is a run of 24-byte rows that starts at a row whose group-start
// value is not 0; its first row carries the two keys a drop asks for. The
// index (buildItemDropIndex, once per game-data load) records every group's
// first row and length, and a copy of the groups sorted by key so that a draw
// finds its group by binary search instead of walking the table.
//
// Game-main thread only: the index is rebuilt by the data load and read by
// the draws of the same thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct ITEM_DATA;
class sysRand;

constexpr int32_t kDropTable = 116;
constexpr int32_t kDropRowSize = 24;
constexpr int32_t kDropRareSe = 37;

// One row of table 116 as stored.
struct DROP_ITEM_ROW {
  int16_t groupStart;   // 0: non-zero opens a group
  int16_t key1;         // 2: read from a group's first row
  int16_t key2;         // 4
  int16_t category;     // 6: 0 drops nothing
  int16_t number;       // 8
  int16_t spare10;      // 10
  float weight;         // 12: percent of one draw
  int32_t rollArgument; // 16: raises the lower end of the item's random ranges
  float bonus;          // 20: added to the caller's bonus
};
static_assert(sizeof(DROP_ITEM_ROW) == kDropRowSize);
static_assert(offsetof(DROP_ITEM_ROW, weight) == 12 && offsetof(DROP_ITEM_ROW, rollArgument) == 16 &&
              offsetof(DROP_ITEM_ROW, bonus) == 20);

// One group of the index.
struct DROP_INDEX_ENTRY {
  const DROP_ITEM_ROW* first;
  int32_t count;
};
// An entry not yet filled: no row, a count of 256.
void initDropIndexEntry(DROP_INDEX_ENTRY* entry);

// Rebuilds the index from table 116 (no groups without the sys tables). Rows
// ahead of the first group start belong to no group and are skipped.
void buildItemDropIndex();
// The groups in table order.
int32_t dropGroupCount();
const DROP_INDEX_ENTRY* dropGroup(int32_t index); // null outside
// The first group (in table order) whose first row has both keys, or null.
const DROP_INDEX_ENTRY* findDropGroup(int32_t key1, int32_t key2);

// Draws one item of the group (key1, key2) into out (emptied first; outFlag
// cleared, then set when an ability was granted). r in [0, 100] comes from
// rng (its draw / (2^32 - 1) x 100), else from generator 0 of the shared
// table (0 without one); the first row whose weight reaches r is chosen, r
// falling by each weight passed. False when no group has the keys; true with
// out empty when no row was chosen or the row drops nothing; else the item's
// creation result (ranks 3 and 4 play sound effect 37).
bool drawDropItem(int32_t key1, int32_t key2, sysRand* rng, float bonus, ITEM_DATA* out, bool* outFlag);
// The draw of drawDropItem from a group already found (never null); out must
// be empty and outFlag clear.
bool drawFromDropGroup(const DROP_INDEX_ENTRY* group, sysRand* rng, float bonus, ITEM_DATA* out, bool* outFlag);

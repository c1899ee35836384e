// The records of items: ITEM_FIX_DATA, an item's master record in sys table 9
// ("fix_item.dat"), ITEM_CATEGORY_DATA, the limits of a whole category there,
// and ITEM_DATA, one owned instance of an item. All are stored little-endian
// and read in place or copied as bytes; every offset is pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

struct ITEM_FIX_DATA {
  uint16_t number;          // 0
  uint16_t category;        // 2
  uint32_t nameId;          // 4: message id of the name
  uint32_t descriptionId;   // 8: message id of the description
  uint32_t costumeId;       // 12: costume unlocked when a weapon of this record is obtained
  uint8_t unknown16[6];     // 16
  uint16_t appearanceId;    // 22: copied into the instance, passed to the costume unlock
  uint32_t price;           // 24
  uint32_t baseValue;       // 28
  uint8_t unknown32;        // 32
  uint8_t extraValue;       // 33
  uint16_t requiredLevel;   // 34: 49 or less means no requirement
  uint8_t parameters[155];  // 36: parameter ranges (read by item creation)
  uint8_t trophyOnObtain;   // 191: non-zero: obtaining equipment of this record requests achievement 36
  int32_t backendId;        // 192: back-end item id, negative when none
  uint8_t unknown196[8];    // 196
  uint32_t flags;           // 204: bits 0 and 1 enhancement material, bit 2 stackable
  uint32_t flags2;          // 208: bit 8 exclusive equipment; low byte and flags >> 5 name the character
};
static_assert(sizeof(ITEM_FIX_DATA) == 212);
static_assert(offsetof(ITEM_FIX_DATA, appearanceId) == 22 && offsetof(ITEM_FIX_DATA, price) == 24 &&
              offsetof(ITEM_FIX_DATA, requiredLevel) == 34 && offsetof(ITEM_FIX_DATA, trophyOnObtain) == 191 &&
              offsetof(ITEM_FIX_DATA, backendId) == 192 && offsetof(ITEM_FIX_DATA, flags) == 204 &&
              offsetof(ITEM_FIX_DATA, flags2) == 208);

constexpr uint32_t kItemFlagMaterialA = 1u << 0;
constexpr uint32_t kItemFlagMaterialB = 1u << 1;
constexpr uint32_t kItemFlagStackable = 1u << 2;
constexpr uint32_t kItemFlag2Exclusive = 1u << 8;

// ITEM_DATA flag bits.
constexpr uint8_t kItemDataHasUid = 1u << 0;
constexpr uint8_t kItemDataGlobalFactor = 1u << 1;

struct ITEM_CATEGORY_DATA {
  uint16_t category;       // 0
  uint8_t bounds[130];     // 2: per-category parameter bounds (read by item creation)
};
static_assert(sizeof(ITEM_CATEGORY_DATA) == 132);

// One owned item.
struct ITEM_DATA {
  int16_t number;              // 0
  uint8_t category;            // 2
  uint8_t flags;               // 3: 2-bit fields 1..3 in bits 2-5 (socket states)
  uint32_t uniqueNumber;       // 4: 0 none
  int8_t values8[29];          // 8
  uint8_t spare37;             // 37
  int16_t level;               // 38
  int16_t values16[15];        // 40
  uint16_t abilitySlot[2];     // 70, 72: raw 16-bit words
  uint16_t equippedBy;         // 74
  uint16_t appearanceId;       // 76
  uint16_t spare78;            // 78
  uint8_t plus;                // 80
  uint8_t socketCount;         // 81
  int16_t sockets[2];          // 82, 84
  uint16_t count;              // 86
  uint16_t extra;              // 88
  uint16_t proficiency;        // 90
  uint16_t owner;              // 92: proficiency owner
  uint16_t spare94;            // 94

  // The 2-bit field j (0-3) of the flags byte: bits 2j, 2j + 1. Fields 1 and
  // 2 are the states of sockets 0 and 1.
  int32_t getTwoBitField(int32_t j) const { return (flags >> (2 * j)) & 3; }
  void setTwoBitField(int32_t j, int32_t value) {
    flags = static_cast<uint8_t>((flags & ~(3u << (2 * j))) | ((static_cast<uint32_t>(value) & 3u) << (2 * j)));
  }
  int32_t getSocketState(int32_t slot) const { return slot == 0 || slot == 1 ? getTwoBitField(slot + 1) : 0; }
  void setSocketState(int32_t slot, int32_t state) {
    if (slot == 0 || slot == 1)
      setTwoBitField(slot + 1, state);
  }
  // Empties socket slot (0 or 1): no item, state 0.
  void clearSocket(int32_t slot);
  // Takes src's identity and parameters (see owned_items.h).
  void refreshFrom(const ITEM_DATA& src);
  // Adds to the proficiency (kept within 0-10000) when charaId owns it.
  void addProficiency(int32_t value, int32_t charaId);
  // Raises the item one level from next, a fresh instance of the next item
  // number: ranged parameters move to the same relative place in the new
  // record's ranges, the rest come from next (see item_create.h). False
  // (unchanged) when either record is unknown.
  bool enhanceFrom(const ITEM_DATA& next);
  // Enhances with material (canUseAsMaterial) up to its plus value and
  // removes one material from the main bag; false, the item as it was, when
  // the material cannot be used or removed.
  bool enhanceWithMaterial(const ITEM_DATA* material);
};
static_assert(sizeof(ITEM_DATA) == 96);
static_assert(offsetof(ITEM_DATA, level) == 38 && offsetof(ITEM_DATA, values16) == 40 &&
              offsetof(ITEM_DATA, abilitySlot) == 70 && offsetof(ITEM_DATA, equippedBy) == 74 &&
              offsetof(ITEM_DATA, appearanceId) == 76 && offsetof(ITEM_DATA, plus) == 80 &&
              offsetof(ITEM_DATA, sockets) == 82 && offsetof(ITEM_DATA, count) == 86 &&
              offsetof(ITEM_DATA, proficiency) == 90 && offsetof(ITEM_DATA, owner) == 92);

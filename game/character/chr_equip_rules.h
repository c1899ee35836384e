// Equipment rules of characters: which character may hold which equipment
// (the equipper masks of the item master records), the weapon style that
// the held weapons give, equipment sets of characters spawned from data,
// the initial equipment, handing equipment back when a character leaves,
// and clearing costume selections whose unlock flag is missing.
//
// Characters carry eight equipped items (progress record slots 0-7: 0 main
// weapon, 1 off-hand, 2 and 3-7 further gear). Game-main micro-thread; the
// hand-back operations wait for their window and run on a micro-thread only.
#pragma once

#include <cstdint>

struct CGeneralWindow;
struct CHR_PROGRESS_DATA;
struct CRandRef;
struct ITEM_DATA;
struct ITEM_FIX_DATA;

constexpr int32_t kCostumeTable = 65;
constexpr int32_t kCostumeRecordSize = 24;
// Message ids of the hand-back notices.
constexpr int32_t kReturnNoticeTitle = 520490;
constexpr int32_t kReturnNoticeItem = 7841003;
constexpr int32_t kLeaveNotice = 504100;
constexpr int32_t kGeneralWindowLayer = 9992;

// The equipper bit of chara id (charaIdMinus1 + 1): 0 when it has none;
// isWord2 (may be null) tells whether the bit is one of mask word 2.
uint32_t getChrEquipBit(bool* isWord2, int32_t charaIdMinus1);
bool canChrEquipItem(uint16_t charaId, int32_t category, int32_t number);
// Whether the master record's masks name exactly this character (a
// character without a bit matches only empty masks).
bool isFixDataExclusiveToChr(int32_t charaId, const ITEM_FIX_DATA* record);
// The same for an equipment item; false for other items.
bool isItemExclusiveToChr(const ITEM_DATA* item, int32_t charaId);
// The character's weapon style from its weapons (or its growth weapons
// without a progress record).
int32_t getChrWeaponStyle(uint16_t charaId, bool skipDummy);

// Slot n (0-7) receives a copy of item, or an empty item when item is null
// or invalid; false for other n.
bool setChrEquipSlotItem(ITEM_DATA* slots, int32_t n, const ITEM_DATA* item);
// Two {u8 category, pad, i16 number at 2, 4 more bytes} pairs: weapons of
// known categories 1-17 with a number of 0 or more are created into slots 0
// and 1. True when any was stored.
bool setChrEquipWeaponPair(ITEM_DATA* slots, const uint8_t* pairs, const CRandRef& random);
// The equipment of a character built from owned unique numbers (uidCount
// of them; at least eight are read), else its growth items. Always true.
bool buildChrEquipment(ITEM_DATA* out, const uint32_t* uids, int32_t uidCount, uint16_t charaId, int32_t level,
                       bool checkStyle, bool unarmed, const CRandRef& random, bool usePair, const uint8_t* pairs);
// Gives the record's character its growth items as owned, equipped items;
// false when its entry names none.
bool equipChrInitialItems(CHR_PROGRESS_DATA* record);

// Whether a general window is closed (state below 2, or 7).
bool isGeneralWindowClosed(const CGeneralWindow* window);
// Hands an item back to the party with a notice; waits for the notice.
void returnChrItemWithNotice(uint16_t charaId, ITEM_DATA* item, bool unequipFirst);
// A leaving character keeps its own weapon and slot-2 item and hands the
// rest back; nothing for chara id 1 and ids above 99.
void returnChrItemsOnLeave(uint16_t charaId);
// Clears the character's costume selections whose unlock flag is unset
// (every matching one without keepUnlocked).
void validateChrCostumes(uint16_t charaId, bool keepUnlocked);

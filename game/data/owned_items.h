// The party's possessions: item instances (ITEM_DATA) in fixed stores of the
// game state, key items as bits, unique numbers, money, and the equipment
// slots of characters' progress records.
//
// The stores live in the saved game's progress block; the block binds them
// here (bindOwnedItemStores). Until it does, the stores are this module's own
// arrays. Every store is kept packed: scans stop at the first slot whose
// instance is not a known item. No operation locks: the stores belong to the
// game-main thread.
#pragma once

#include <cstdint>

struct ITEM_DATA;
struct CHR_PROGRESS_DATA;

constexpr int32_t kMainBagSlots = 5000;
constexpr int32_t kStore1Slots = 1024;
constexpr int32_t kOverflowSlots = 7;
constexpr int32_t kSpecialOfferSlots = 300;
constexpr int32_t kItemList7Slots = 2400;
constexpr int32_t kKeyItemBytes = 19;
constexpr int32_t kOnlineItemCounterCount = 10;
constexpr int32_t kMainBagCapacity = 4000;
constexpr int32_t kCarriedCapacity = 1000;
constexpr uint32_t kItemUidMax = 0xFFFFFF;
constexpr int32_t kMoneyMax = 99999999;
constexpr int32_t kMoneyAfterReset = 2000;
constexpr int32_t kEquipSlotCount = 8;
constexpr int32_t kNoWeaponSlot = 8;

// canAddItem results.
enum : int32_t { kCanAddOk = 0, kCanAddNoRoom = 3, kCanAddOverMaximum = 4, kCanAddInvalid = 5 };
// changeOwnedItemCount results.
enum : int32_t { kChangeCountDone = 0, kChangeCountOverflow = 2, kChangeCountInvalid = 5 };

// Where the stores are.
struct OwnedItemStores {
  ITEM_DATA* mainBag = nullptr;       // kMainBagSlots
  ITEM_DATA* store1 = nullptr;        // kStore1Slots: items the online services hold
  ITEM_DATA* overflow = nullptr;      // kOverflowSlots, newest first
  ITEM_DATA* specialOffers = nullptr; // kSpecialOfferSlots (store 4)
  int32_t* money = nullptr;
  uint8_t* keyBits = nullptr;         // kKeyItemBytes
  uint32_t* uidCounter = nullptr;
  uint8_t* onlineItemCounters = nullptr; // kOnlineItemCounterCount little-endian uint64, any alignment
};
// Binds the stores (a member left null keeps this module's own storage).
void bindOwnedItemStores(const OwnedItemStores& stores);
const OwnedItemStores& ownedItemStores();

// Change marks the item screens watch: set to 3 on every change, counted down
// by the game loop once per frame.
extern uint8_t itemChangeFrames;
extern uint8_t moneyChangeFrames;

// ---- instances
// Empties an instance: all zero except the appearance id and both sockets (0xFFFF).
void initItemRecord(ITEM_DATA* item);
// An empty instance of (category, number) holding count, with a new unique
// number when asked. Category above 255 and number above 10000 are clamped.
void initItemDataAs(ITEM_DATA* item, int32_t category, int32_t number, int32_t count, bool withUid);
// Copies a valid src whole; an invalid src empties dst only when asked.
void copyItemData(ITEM_DATA* dst, const ITEM_DATA* src, bool clearWhenInvalid);
// 0 invalid, 1 equipment, else the count.
int32_t getItemDataCount(const ITEM_DATA* item);
// 1 for equipment, else the count within 0-9999.
void setItemDataCount(ITEM_DATA* item, int32_t count);
// How many one stack holds: 1 for equipment, unknown and non-stackable items;
// else 9999, but 999 for categories 103-110 and, in categories 100 and 101,
// 999 for numbers 7000-7999 and 9 for the rest, unless force9999.
int32_t getItemMaxCount(int32_t category, int32_t number, bool force9999);
bool isSameItemData(const ITEM_DATA* a, const ITEM_DATA* b, bool bothInvalidMatch, bool compareParameters,
                    bool compareIdentity);
int32_t getItemEquippedBy(const ITEM_DATA* item);
// The plus value of weapons and categories 45 and 52, else 0.
int32_t getItemPlusValue(const ITEM_DATA* item);
// Category 52 only: 0-2 sockets.
void setItemSocketCount(ITEM_DATA* item, int32_t count);
int32_t getItemSocketCount(const ITEM_DATA* item);
// Weapons only: a new owner clears the proficiency.
void setItemProficiencyOwner(ITEM_DATA* item, int32_t charaId);
// Categories 100-102 whose first ability word is not 0.
bool itemHasFirstAbilityWord(const ITEM_DATA* item);

// ---- any array of instances with its slot count
int32_t findItemDataInArray(const ITEM_DATA* array, int32_t count, const ITEM_DATA* item, bool compareParameters,
                            bool compareIdentity, bool skipEquipped);
// Known instances; with onlyBagOccupying not those worn by characters 2 and
// up nor exclusive equipment (they take no bag room).
int32_t countItemsInArray(const ITEM_DATA* array, int32_t count, bool onlyBagOccupying);
// kCanAdd*: whether n of item fit (capacity 0 or less: 5000). Key items fit always.
int32_t canAddItem(const ITEM_DATA* array, int32_t count, const ITEM_DATA* item, int32_t n, int32_t capacity);
// Adds n of item (it needs a unique number); the count not added. outIndex
// (may be null) gets the slot used.
int32_t addItemToArray(ITEM_DATA* array, int32_t count, const ITEM_DATA* item, int32_t n, int32_t* outIndex,
                       bool onlyBagOccupying, int32_t capacity);
// Removes slot index (unequipping and palette marks for equipment) and closes the gap.
void removeItemAt(ITEM_DATA* array, int32_t count, int32_t index, bool clearPalette, bool notifyRemoval);
// Removes n of item; the count not removed.
int32_t removeFromArray(ITEM_DATA* array, int32_t count, const ITEM_DATA* item, int32_t n, bool clearPalette,
                        bool notifyRemoval, bool requireIdentity);
int32_t removeFromArrayByUid(ITEM_DATA* array, int32_t count, uint32_t uid, int32_t n, bool clearPalette,
                             bool notifyRemoval);
// The count of item's stack, or for equipment the number of identical instances.
int32_t countInArray(const ITEM_DATA* array, int32_t count, const ITEM_DATA* item);
// index >= 0: closes the gap at index; negative: drops every invalid slot, keeping order.
void compactItems(ITEM_DATA* array, int32_t count, int32_t index);

// ---- the party
// The next unique number not in use (1 to 0xFFFFFF, then 1 again).
uint32_t newItemUid();
void resetOwnedItems();
// Adds to the main bag (capacity 4000, or 1000 in carried mode); the count
// not added. Key items set their bit.
int32_t addOwnedItem(const ITEM_DATA* item, int32_t n, bool carriedMode, bool checkTrophy, int32_t* outIndex,
                     bool withCostume);
int32_t removeOwnedItem(const ITEM_DATA* item, int32_t n, bool requireIdentity);
int32_t removeOwnedItemById(int32_t category, int32_t number, int32_t n);
int32_t removeOwnedItemByUid(uint32_t uid, int32_t n);
// kChangeCount*: adds or removes delta, the overflow store taking what the
// main bag cannot.
int32_t changeOwnedItemCount(const ITEM_DATA* item, int32_t delta, bool carriedMode);
// 0 for key items, else canAddItem on the main bag with capacity 1000.
int32_t canAddOwnedItem(const ITEM_DATA* item, int32_t n);
int32_t getOwnedItemCount(int32_t category, int32_t number);
int32_t getOwnedCountOfItem(const ITEM_DATA* item);
int32_t getStore1CountOfItem(int32_t category, int32_t number);
int32_t getOverflowCountOfItem(const ITEM_DATA* item);
int32_t countPaidItemsInStore1();
int32_t countOverflowItems();
int32_t findInMainBag(const ITEM_DATA* item, bool skipEquipped);
ITEM_DATA* getMainBagItem(int32_t index);
ITEM_DATA* getOverflowItem(int32_t index);
bool isUidInUse(uint32_t uid);
// Store mask bits: 0 main bag, 1 store 1 (without strict only paid items
// 7000-7999), 2 overflow, 5/6/7 lists 5/6/7.
constexpr uint32_t kFindEquipment = 139;
constexpr uint32_t kFindEverywhere = 255;
ITEM_DATA* findOwnedItem(uint32_t uid, uint32_t storeMask, bool strict);
// The first usable weapon (weaponsOnly), category 45/52 item (group45And52)
// or other equipment, in the main bag, store 1, then the overflow store.
ITEM_DATA* findFirstUsableItem(int32_t charaId, bool weaponsOnly, bool group45And52, int32_t* outIndex,
                               bool skipEquipped);
// Equipment only: the count of main-bag instances of (category, number); the
// first max unique numbers go to out.
int32_t collectItemUids(uint32_t* out, int32_t max, int32_t category, int32_t number, bool unwornOnly);
bool replaceOwnedItem(uint32_t uid, const ITEM_DATA* src);
bool addToOverflow(const ITEM_DATA* item, int32_t n);
int32_t removeFromOverflow(const ITEM_DATA* item, int32_t n);
int32_t removeFromStore1(const ITEM_DATA* item);
// Key items: category 112 items 0-49 are bits 0-49, 113 items 0-99 bits 50-149.
int32_t getKeyItemBitIndex(int32_t category, int32_t number);
bool setKeyItemBit(int32_t category, int32_t number, bool owned);
bool getKeyItemBit(int32_t category, int32_t number);
// Lists 5 and 6 (inventory screens) and 7 (character code), from the general heap.
bool createItemList(int32_t kind, int32_t count);
void freeItemList(int32_t kind);
bool copyIntoItemList(const ITEM_DATA* src, int32_t count, int32_t kind);
int32_t countItemList(int32_t kind);
bool createItemList7();
ITEM_DATA* itemList(int32_t kind);
int32_t itemListCount(int32_t kind);
// money = clamp(money + delta, 0, 99999999); achievement 37 past 999999.
void addMoney(int32_t delta, bool notify);
int32_t getMoney();
// value with "," between groups of three digits ("-2,147,483,648"); needs
// size 16 or more, else dst is left empty and null returned.
char* formatThousands(char* dst, int32_t size, int32_t value);

// ---- equipment
// Slot of a category (1 -> 1, or 0 for the second hand); -1 when it has none.
int32_t getEquipSlotsOfCategory(int32_t category, bool secondHand);
// Slot 8 or more means slot 0.
void equipItemToSlot(CHR_PROGRESS_DATA* record, int32_t slot, ITEM_DATA* item, int32_t charaId);
bool equipItem(ITEM_DATA* item, int32_t slot, int32_t charaId);
bool equipItemByCategory(ITEM_DATA* item, int32_t hand, int32_t charaId);
bool equipMainBagItem(int32_t index, int32_t slot, int32_t charaId);
void unequipItem(ITEM_DATA* item, int32_t charaId, bool clearPalette);
ITEM_DATA* getEquippedItem(int32_t slot, int32_t charaId);
ITEM_DATA* getEquippedWeaponByKind(int32_t kind, int32_t charaId);
// 0, 1 or kNoWeaponSlot.
int32_t chooseWeaponSlot(const ITEM_DATA* slot0Item, const ITEM_DATA* slot1Item, int32_t kind);
void initItemArray8(ITEM_DATA* array);
bool replaceStoryWeapon();

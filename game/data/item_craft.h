// Crafting: recipes, per-character recipe lists and paid materials, read on
// demand into a holder (CItemCraftData) by the craft screen, the quest-order
// window and the event commands; crafting an item, enhancing an owned one,
// spending paid materials through the back end and unlocking recipes.
//
// Files (little-endian):
//   "/item/item_craft.dat"            OFS3; entry 0 recipes (136 bytes each),
//                                     entry 1 craft skill parameters (28 bytes)
//   "/item/item_craft_chr_recipe.dat" 56-byte rows grouped by character
//   "/ui/billing_mat.dat"             24-byte rows: kind, five item numbers
// A character's group starts at a row in use with its chara id; rows in use
// with chara id 0 continue it; the next row with another chara id ends it.
// The last row with the chara id is the head: it names the craft variable
// and the base points.
//
// Crafting builds its items with a zeroed random source, so every craft of a
// recipe gives the same parameters. It removes the materials without checking
// that they are owned: the craft screen checks first.
//
// Game-main thread only (micro-threads of screens and scripts).
#pragma once

#include <cstddef>
#include <cstdint>

struct ITEM_DATA;

constexpr int32_t kCraftRecipeSize = 136;
constexpr int32_t kCraftSkillParamSize = 28;
constexpr int32_t kChrRecipeRowSize = 56;
constexpr int32_t kBillingMatRowSize = 24;
constexpr int32_t kPaidMaterialCategory = 105;
constexpr int32_t kChrRecipeMaxIds = 24;

constexpr const char* kItemCraftPath = "/item/item_craft.dat";
constexpr const char* kChrRecipePath = "/item/item_craft_chr_recipe.dat";
constexpr const char* kBillingMatPath = "/ui/billing_mat.dat";

// One material of a recipe.
struct CRAFT_MATERIAL {
  uint8_t category; // 0: none
  uint8_t pad1;
  uint16_t number;
  uint8_t count;
  uint8_t pad5;
};
static_assert(sizeof(CRAFT_MATERIAL) == 6);

struct CRAFT_RECIPE {
  int32_t id;                  // 0
  uint8_t skillNumber;         // 4: 1-based craft skill
  uint8_t pad5[3];
  int32_t requiredLevel;       // 8
  uint8_t materialKind;        // 12: paid-material kind 1-10; the equipment class of the lookup by kind
  uint8_t pad13[3];
  int32_t grade;               // 16: 1-5
  uint8_t displayValue;        // 20
  uint8_t pad21;
  CRAFT_MATERIAL materials[4]; // 22
  uint8_t unread46[10];        // 46
  int32_t price;               // 56: negative pays out
  uint8_t resultCategory;      // 60
  uint8_t pad61;
  uint16_t resultNumber;       // 62
  int32_t resultBonus;         // 64: -1 none
  uint8_t altCategory;         // 68
  uint8_t pad69;
  int16_t altNumber;           // 70
  int32_t altBonus;            // 72: -1 none
  uint32_t flagIndex;          // 76: script flag 2000 + index unlocked, 2500 + index discovered
  uint8_t unread80[56];        // 80
};
static_assert(sizeof(CRAFT_RECIPE) == kCraftRecipeSize);
static_assert(offsetof(CRAFT_RECIPE, requiredLevel) == 8 && offsetof(CRAFT_RECIPE, materialKind) == 12 &&
              offsetof(CRAFT_RECIPE, grade) == 16 && offsetof(CRAFT_RECIPE, materials) == 22 &&
              offsetof(CRAFT_RECIPE, price) == 56 && offsetof(CRAFT_RECIPE, resultCategory) == 60 &&
              offsetof(CRAFT_RECIPE, resultNumber) == 62 && offsetof(CRAFT_RECIPE, resultBonus) == 64 &&
              offsetof(CRAFT_RECIPE, altCategory) == 68 && offsetof(CRAFT_RECIPE, altNumber) == 70 &&
              offsetof(CRAFT_RECIPE, altBonus) == 72 && offsetof(CRAFT_RECIPE, flagIndex) == 76);

struct CRAFT_SKILL_PARAM {
  int16_t levelDivisor;   // 0
  int16_t minimumExp;     // 2: also the offset of calcCraftSkillExp
  int32_t expUnit;        // 4
  float exponent;         // 8
  uint8_t unread12[16];   // 12
};
static_assert(sizeof(CRAFT_SKILL_PARAM) == kCraftSkillParamSize);

struct CHR_RECIPE_ROW {
  int16_t inUse;          // 0
  uint16_t charaId;       // 2: 0 continues the group above
  int32_t recipeId;       // 4
  uint16_t required;      // 8: craft variable needed
  uint16_t points;        // 10: added by crafting the recipe
  int16_t variable;       // 12: script integer variable (value + 100), read from the head
  int16_t discoveryFlag;  // 14: -1 the recipe's own (2500 + index), else script flag 3000 + value
  uint8_t unread16[40];   // 16
};
static_assert(sizeof(CHR_RECIPE_ROW) == kChrRecipeRowSize);

struct BILLING_MAT_ROW {
  uint32_t kind;       // 0: 1-10
  int32_t numbers[5];  // 4: category-105 item number per grade 1-5; negative none
};
static_assert(sizeof(BILLING_MAT_ROW) == kBillingMatRowSize);

// Outcome of the last craftRecipe: 0 added, 2 added through the overflow
// store, 5 the result has no master record.
enum : int32_t { kCraftAdded = 0, kCraftOverflow = 2, kCraftNoRecord = 5 };
extern int32_t craftResultCode;

class CItemCraftData {
public:
  enum : int32_t { kEmpty = 0, kLoading = 1, kReady = 2, kReleasePending = 3 };

  CItemCraftData() = default;
  ~CItemCraftData() { releaseItemCraftData(); }
  CItemCraftData(const CItemCraftData&) = delete;
  CItemCraftData& operator=(const CItemCraftData&) = delete;

  // Starts the three reads (state 1), unless the recipe buffer is held.
  void loadItemCraftData();
  // Advances a loading holder (once per frame): ready (2) when all three
  // reads finished with data, empty (0, everything freed) when one failed.
  void updateItemCraftData();
  // Forgets the requests, the arrays and the counts and frees the buffers; the
  // state stays.
  void releaseItemCraftData();
  int32_t state() const { return m_state; }
  void setState(int32_t state) { m_state = state; }

  int32_t recipeCount() const { return m_recipeCount; }
  const CRAFT_RECIPE* recipes() const { return m_recipes; }
  int32_t paramCount() const { return m_paramCount; }
  const CRAFT_SKILL_PARAM* params() const { return m_params; }
  int32_t chrRecipeCount() const { return m_chrRecipeCount; }
  int32_t billingCount() const { return m_billingCount; }

  const CRAFT_RECIPE* findCraftRecipe(int32_t recipeId) const;
  // The recipe of an item's equipment class (by category) and grade
  // (itemNumber / 1000 + 1 below tier 5, else tier + 1); null when none.
  const CRAFT_RECIPE* findCraftRecipeByItemKind(int32_t itemCategory, int32_t itemNumber, int32_t tier) const;
  const CRAFT_RECIPE* findCraftRecipeByResult(int32_t category, int32_t itemNumber) const;

  // Crafts the recipe into the main bag (key items set their bit; what does
  // not fit goes to the overflow store), copies the item to out, removes the
  // materials unless keepMaterials and pays the price after the area discount
  // (nothing when free). areaId -1: the current map. False only for an
  // unknown recipe; a result without record still charges (outcome 5).
  bool craftRecipe(int32_t recipeId, bool useAlternative, bool free, ITEM_DATA* out, int32_t areaId,
                   bool keepMaterials);
  // Re-bases target on the next item number (+1000 below plus value 5),
  // removes the materials unless keepMaterials and pays the price. False for
  // an unknown recipe or a null target.
  bool enhanceWithRecipe(int32_t recipeId, ITEM_DATA* target, bool keepMaterials);

  // The recipe's paid material (kind 1-10, grade 1-5) when the paid store holds it.
  bool getBillingMaterial(const CRAFT_RECIPE* recipe, int32_t* outCategory, int32_t* outItemNumber) const;
  // The paid material that the recipe's result category and rank call for, when held.
  bool getResultBillingMaterial(const CRAFT_RECIPE* recipe, int32_t* outCategory, int32_t* outItemNumber) const;
  ITEM_DATA* findBillingMaterialItem(int32_t recipeId) const;
  // Spend the recipe's paid material through the back end. False when the
  // recipe or its material is missing; otherwise true, and outFailed tells
  // whether the consumption could not be started (see consumePaidItem).
  bool consumeEnhanceBillingMaterial(int32_t recipeId, bool* outFailed) const;
  bool consumeCraftBillingMaterial(int32_t recipeId, bool* outFailed) const;

  // The head row of the character's group and its length (null, 0 when none).
  const CHR_RECIPE_ROW* findChrRecipeGroup(int32_t charaId, int32_t* outCount) const;
  bool unlockChrRecipe(int32_t charaId, int32_t recipeId) const;
  int32_t getChrRecipePoints(int32_t charaId, int32_t recipeId, bool bonus) const;
  // Adds the recipe's points to the character's craft variable (at most
  // 1000) and unlocks each discovered recipe whose required value is reached
  // (at most 24 ids); true when one was unlocked.
  bool advanceChrRecipes(int32_t charaId, int32_t recipeId, bool bonus, int32_t* outLevel, int32_t* outIds,
                         int32_t* outCount) const;
  float getChrRecipeProgress(int32_t charaId, int32_t recipeId) const;

private:
  // Pays price (0 when free) after the area discount.
  static void pay(bool free, int32_t areaId, int32_t price);
  static void removeMaterials(const CRAFT_RECIPE* recipe);
  // The group's length and its head's row index (-1 when none).
  int32_t findGroup(int32_t charaId, int32_t* outHead) const;
  // The row in use at or after *cursor, moving the cursor past it (null at the end).
  const CHR_RECIPE_ROW* groupRow(int32_t* cursor) const;

  int32_t m_state = kEmpty;
  int32_t m_recipeRequest = -1;
  void* m_recipeBuffer = nullptr;
  const CRAFT_RECIPE* m_recipes = nullptr;
  int32_t m_recipeCount = 0;
  const CRAFT_SKILL_PARAM* m_params = nullptr;
  int32_t m_paramCount = 0;
  int32_t m_chrRecipeRequest = -1;
  void* m_chrRecipeBuffer = nullptr;
  const CHR_RECIPE_ROW* m_chrRecipes = nullptr;
  int32_t m_chrRecipeCount = 0;
  int32_t m_billingRequest = -1;
  void* m_billingBuffer = nullptr;
  const BILLING_MAT_ROW* m_billing = nullptr;
  int32_t m_billingCount = 0;
  int32_t m_recipeSize = 0, m_chrRecipeSize = 0, m_billingSize = 0;
};

// ---- paid-item consumption through the back end

// Results of consumePaidItem.
enum : int32_t { kPaidConsumeStarted = 0, kPaidConsumePostFailed = 1, kPaidConsumeNotHeld = 3, kPaidConsumeBusy = 4 };
// Spends one of the paid item key (category 105, numbers 7000-7999): 4 while
// the back end has no user id or a consumption is pending; 3 when the key is
// not such an item or no held entry of the paid store with a count matches;
// else posts command 1814 with the held entry: 1 when the post failed, 0
// when it went out (the consumption is then pending with the entry's
// category, number and unique number).
int32_t consumePaidItem(const ITEM_DATA* key);
// The pending consumption (pending false when none).
struct PaidItemConsumption {
  bool pending = false;
  int32_t category = 0;
  int32_t number = 0;
  uint32_t uniqueNumber = 0;
};
const PaidItemConsumption& pendingPaidItemConsumption();
// The back end's completion: the pending consumption ends.
void finishPaidItemConsumption();

// The back end as the consumption uses it; installed by the online services.
struct PaidItemBackend {
  // The session's user id text ("" or null: no session).
  const char* (*userId)() = nullptr;
  // Posts command 1814 for the held entry; a status with any of its low three
  // bits set means the post failed.
  uint32_t (*postConsume)(int32_t command, const ITEM_DATA* held) = nullptr;
};
// Installs the back end (null members: no session, every post fails).
void setPaidItemBackend(const PaidItemBackend& backend);
constexpr int32_t kPaidConsumeCommand = 1814;

// Stores min(value, 99999) into script integer variable 42; the previous value.
int32_t setScriptVar42Capped(int32_t value);

// The save dummy: substitute copies of the character records, skill lists
// and palette records, built from the game's own data, for the guest
// companions whose records carry another player's data. While a dummy
// exists, its active mask decides per guest id whether the record accessors
// (chr_records.h) answer the copies; the real records stay untouched and
// come back when the dummy is destroyed.
//
// Guest companions: chara ids 2001-2150 and 2501-2650, personal slots 1-300
// (slot n: id 2000 + n up to 150, id 2350 + n above), guest index slot - 1.
//
// Also here: choosing a free or replaceable guest slot and filling the local
// player's own guest-companion record. Game-main thread; progress flag 4060
// (whether a dummy exists) is written atomically.
#pragma once

#include <cstdint>
#include <memory>

#include "game/character/chr_progress_data.h"
#include "game/character/chr_records.h"
#include "system/thread/singleton_destroy_list.h"

struct ITEM_DATA;

namespace ChrSaveCtrl::Fake {

class _SaveDummy {
public:
  virtual ~_SaveDummy() = default;
};

class CSaveDummy final : public _SaveDummy {
public:
  static constexpr int32_t kProgressCopies = CHR_SECTION::kProgressCount;  // 420
  static constexpr int32_t kPersonalCopies = CHR_SECTION::kPersonalCount;  // 301
  static constexpr int32_t kSkillListCopies = 850;
  static constexpr int32_t kSkillListBytes = 780;  // 12-byte head, 48 entries of 16 bytes
  static constexpr int32_t kPaletteCopies = 680;
  static constexpr int32_t kPaletteBytes = 244;
  static constexpr int32_t kGuestCount = 300;

  // The current dummy, created (copies at their reset values, mask clear,
  // registered in the singleton destroy list) when none exists; null when
  // it cannot be allocated.
  static CSaveDummy* instance();
  // The current dummy or null (never creates).
  static CSaveDummy* current();
  // Deletes the current dummy (nothing without one).
  static void destroy();
  // Clears the instance pointer when it is this one and unlinks the node.
  ~CSaveDummy() override;
  CSaveDummy(const CSaveDummy&) = delete;
  CSaveDummy& operator=(const CSaveDummy&) = delete;

  // Copies by slot; null outside the ranges.
  CHR_PROGRESS_DATA* getProgressCopy(uint32_t progressSlot);
  CHR_PERSONAL_DATA* getPersonalCopy(uint32_t personalSlot);
  CHR_PERSONAL_EX_DATA* getPersonalExData(uint32_t personalSlot);
  uint8_t* getSkillListCopy(uint32_t n);
  uint8_t* getPaletteCopy(uint32_t n);

  bool isActive(int32_t guestIndex) const;
  void setActiveMask(const uint64_t (&mask)[5]);

private:
  CSaveDummy();
  void resetCopies();

  // The copies live in one heap block: 1.2 MB does not belong on a stack
  // or in the object header.
  struct Copies {
    CHR_PROGRESS_DATA progress[kProgressCopies];
    CHR_PERSONAL_DATA personal[kPersonalCopies];
    CHR_PERSONAL_EX_DATA personalEx[kPersonalCopies];
    uint8_t skillLists[kSkillListCopies][kSkillListBytes];
    uint8_t palettes[kPaletteCopies][kPaletteBytes];
  };
  std::unique_ptr<Copies> m_copies;
  uint64_t m_activeMask[5] = {};
  ChrRecordDetail::DummyRecords m_view{};
  _CSingletonDestroyNode m_destroyNode;
};

} // namespace ChrSaveCtrl::Fake

// What the rebuild asks of modules outside the character records; null
// members do nothing.
struct ChrSaveDummyLinks {
  // Fills the dummy's skill-list and palette copies from the skill system.
  void (*fillSkillCopies)(ChrSaveCtrl::Fake::CSaveDummy* dummy) = nullptr;
  // Refreshes the item store after the rebuild.
  void (*refreshItemStore)() = nullptr;
};
void setChrSaveDummyLinks(const ChrSaveDummyLinks& links);

// The dummy's extra item buffer: equipment updates of dummy-backed
// characters put items here; freed and zeroed by every rebuild.
struct ChrSaveDummyItems {
  ITEM_DATA* items = nullptr;
  int32_t count = 0;
};
ChrSaveDummyItems& chrSaveDummyItems();

constexpr int32_t kProgressFlagSaveDummy = 4060;

// Destroys the dummy and builds a new one when some guest's personal extra
// record carries another player's user id; the number of such guests (0: no
// dummy is left).
int32_t rebuildChrSaveDummy();
// Brings progress flag 4060 in line with whether a dummy exists; on a
// change, party members backed by foreign data leave the party first.
void syncChrSaveDummyFlag();
// Replaces a track of the copy by the snapshot's (18 bytes: {i32 experience,
// i16 level} of tracks 0 and 2 at 0 and 8, i16 friend points at 16) when its
// level is higher, or equal with more experience; the friend points become
// the larger.
void mergeArchivedLevels(CHR_PROGRESS_DATA* copy, const uint8_t* snapshot);
// The chara id of guest personal slot 1-300 (0 outside).
uint16_t guestCharaIdOfSlot(int32_t slot);
// The first guest slot (1-300) whose character is not marked (flag 0x10) and
// not in the party; with requireEmpty its record must also be empty (no user
// id, and no platform id or kind). -1 when none.
int32_t findFreeGuestSlot(bool requireEmpty);
// The candidate slot with the highest score (matching value, empty record,
// foreign record, friend rank and level weigh in); -1 without candidates.
int32_t chooseGuestSlotToReplace(uint32_t value);
// Fills out (a 100-byte record) and name (33 bytes) with the local player's
// own guest-companion record of charaId: persona name, user and platform ids
// from their texts. False without the persona name, without a record, or
// when neither id could be set.
bool fillOwnGuestCompanionRecord(uint16_t charaId, CHR_PERSONAL_EX_DATA* out, char* name);
// Reads a user id text: fewer than 22 characters, all decimal digits, non-zero.
bool parseGuestUserId(const char* text, uint64_t* out);

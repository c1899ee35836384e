// Test characters: characters registered in the character table, with a
// holder cell (cleared when the character is destroyed), a velocity the move
// phase applies and a test skeleton of known joint matrices for the posture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "game/battle/atk_obj_base.h"
#include "game/battle/attach_table.h"
#include "game/battle/trajectory_preview.h"
#include "game/battle/util_handle.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_progress_data.h"

// Joints with fixed model-space matrices; a bone entry names joint N by its
// first byte, the digit N.
class CTestSkeleton final : public IAttachSkeleton {
public:
  int32_t findJoint(const uint8_t* boneEntry) const override;
  void updateJoint(int32_t joint) const override;
  bool getJointMatrix(int32_t joint, mat44* out) const override;
  // Appends a joint translated by offset; returns its index.
  int32_t addJoint(const float4& offset);

  std::vector<mat44> joints;
  mutable int32_t updates = 0;
};

class CTestChr final : public CChrBase {
public:
  // Sets the cell to this and registers the character in the character table
  // when one exists (the handle serial then comes from its slot).
  CTestChr(CChrBase** cell, uint32_t key, int32_t ownerPeer = 0);
  // Joins a job in flight, frees the table slot; the cell is cleared.
  ~CTestChr() override;

  // A handle of this character (empty without a table slot).
  ChrHandle handle() const;
  // A reference that resolves to this character (handle and pointer).
  ChrRef ref() const { return ChrRef{handle(), const_cast<CTestChr*>(this)}; }
  uint32_t key() const { return m_key; }
  int32_t slotIndex() const { return m_slot; }
  // Binds the posture to set setId of the table and finds its joints.
  bool bindPosture(const CAttachTable& table, uint32_t setId);

  // Phase bodies, for the manager's jobs and the attack-object jobs alike:
  // 2 moves by the velocity, 3 advances the posture; the others count. With
  // ownMotionBodies, 1 applies the motion requests and advances the models. With
  // ownMoveBodies, 2 and 3 are the character's own move step and push-out;
  // with ownFrameBodies also, 4 and 5 are its own commit and late update.
  void updateMain() override;
  void updateMove() override;
  void updateMapCollision() override;
  void updateChrCollision() override;
  void updateLate() override;

  // Builder steps for battle tests (each returns the character).
  CTestChr& withLevel(uint16_t level, uint16_t subLevel = 0);
  CTestChr& withHp(int64_t hp, int64_t hpMax);
  CTestChr& withGaugePair(int32_t current, int32_t maximum);
  CTestChr& withStats(std::initializer_list<int32_t> stats);
  // Entry id of layer 0 of the live revision set.
  CTestChr& withRevision(int32_t id, const CHR_PARAM_REVISE_ENTRY& entry, int32_t layer = 0);
  CTestChr& withSettingByte(std::size_t offset, uint8_t value);
  CTestChr& withCondition(int32_t id);
  CTestChr& withEquipment(int32_t slot, const ITEM_DATA& item);
  CTestChr& withSide(int32_t s);
  // The answer of the co-op agreement walk.
  int32_t isSyncPending(uint32_t /*memberBit*/) const override { return syncAnswer; }
  int32_t syncAnswer = 0;

  float4 velocity{};
  bool ownMoveBodies = false;
  bool ownFrameBodies = false;
  // Phase 1 runs the motion part of the main update: the motion requests
  // are applied and the models advance.
  bool ownMotionBodies = false;
  // The setting record `setting` points at (all zero at construction).
  CHR_PARAM_SETTING settingRecord{};
  CTestSkeleton skeleton;
  int32_t bodyRuns[5] = {};

private:
  uint32_t m_key;
  int32_t m_slot = -1;
};

// A character outside any character table: it holds its own cell, takes the
// chara id's key and the chara id as its serial, and its main status idles
// in state 0. Tests derive from it to answer later topics' operations.
class CSelfHeldTestChr : public CChrBase {
public:
  explicit CSelfHeldTestChr(uint16_t charaId);
  ~CSelfHeldTestChr() override { joinJob(); }
  ChrHandle handle() const { return ChrHandle{holderCell, {serial}}; }

private:
  CChrBase* m_cell = nullptr;
};

// The preview's character search: the manager's characters whose key flag
// bit 6 equals flagSet, other than the owner, in list order (a plain filter),
// as preview targets with their postures.
std::vector<CPreviewTarget> filterChrList(const CChrManagerCm& manager, const CChrBase* owner, bool flagSet);

// A character section whose party lists the given chara ids (slots 0..6),
// bound for the scope: those charas count as the local player's characters.
class ScopedPlayerParty {
public:
  explicit ScopedPlayerParty(std::initializer_list<uint16_t> charaIds);
  ~ScopedPlayerParty();
  ScopedPlayerParty(const ScopedPlayerParty&) = delete;
  ScopedPlayerParty& operator=(const ScopedPlayerParty&) = delete;
  CHR_PARTY_DATA& party();
  CHR_SECTION& section() { return *m_section; }

private:
  std::unique_ptr<CHR_SECTION> m_section;
  CHR_SECTION* m_previous;
};

// A controller that records the hooks the character calls (kind settable).
class CTestController final : public CChrControllerBase {
public:
  explicit CTestController(int32_t kind = kKindNpc) : CChrControllerBase(kind) {}
  void update(CChrBase&) override { ++updates; }
  void updateChrCollision(CChrBase&) override { ++collisionUpdates; }
  void onBattleReset(CChrBase&) override { ++battleResets; }
  void onState3Leave(CChrBase&) override { ++state3Leaves; }
  void resetForPlacement(CChrBase&) override { ++placementResets; }
  bool hasQueuedStep() const override { return queuedStep; }
  bool isBusy() const override { return busy; }
  CChrBase* getCurrentTarget() const override { return currentTarget; }
  void onSkillUsed(const SKILL_DATA*, CChrBase&, int32_t value) override { usedValues.push_back(value); }
  void onChargeStarted(CChrBase&) override { ++chargeStarts; }
  bool keepsStance(const CChrBase&) const override { return keepStance; }
  bool isStanceHeld() const override { return stanceHeld; }
  bool followsStance() const override { return followStance; }
  void onStanceFollow(CChrBase&) override { ++stanceFollows; }
  void onFlow(CChrBase&) override { ++flows; }

  std::vector<int32_t> usedValues;
  int32_t chargeStarts = 0;
  bool keepStance = false;
  bool stanceHeld = false;
  bool followStance = false;
  int32_t stanceFollows = 0;
  int32_t flows = 0;
  int32_t updates = 0;
  int32_t collisionUpdates = 0;
  int32_t battleResets = 0;
  int32_t state3Leaves = 0;
  int32_t placementResets = 0;
  bool queuedStep = false;
  bool busy = false;
  CChrBase* currentTarget = nullptr;
};

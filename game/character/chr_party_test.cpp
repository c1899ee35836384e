#include "game/character/chr_party.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/character/chr_manager.h"
#include "game/character/chr_records.h"
#include "game/character/chr_vitals.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/event/script_globals.h"
#include "game/online/coop_host_copy.h"

namespace {

struct PartyChange {
  uint16_t oldId, newId;
  int32_t slot;
  bool operator==(const PartyChange&) const = default;
};
std::vector<PartyChange> g_changes;
void notePartyChange(uint16_t o, uint16_t n, int32_t s) { g_changes.push_back({o, n, s}); }

class ChrPartyTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_changes.clear();
    addPartyChangeListener(notePartyChange);
    world.tables().set(74, chrFriendRankTable({0, 1, 21}));
    std::vector<LeRecord> params = {chrParamRecord(1, 0, 0)};
    for (uint16_t id = 2; id <= 9; ++id)
      params.push_back(chrParamRecord(id, id, id).u8(26, 1));
    params.push_back(chrParamRecord(100, 100, 100).u8(26, 1).u8(33, 2));
    world.install(params);
    resetChrProgressSection(&world.section());
    g_changes.clear();
  }
  void TearDown() override {
    removePartyChangeListener(notePartyChange);
    setConditionChangeNotice(nullptr);
  }
  CHR_PARTY_DATA& party() { return world.section().party; }

  ChrWorldScope world;
};

TEST_F(ChrPartyTest, MembersJoinLeaveAndTheOperatedSlotFollows) {
  EXPECT_EQ(getReadPartyOperatedChrId(), 0); // fresh: no members
  ASSERT_TRUE(addPartyMember(2));
  EXPECT_EQ(getReadPartyOperatedChrId(), 2);
  ASSERT_TRUE(addPartyMember(3));
  ASSERT_TRUE(setPartyMember(4, 4));
  EXPECT_FALSE(addPartyMember(3)); // already in slot 1
  EXPECT_FALSE(setPartyMember(1, 5)); // the main chara id
  EXPECT_FALSE(setPartyMember(5, 7));
  EXPECT_EQ(countPartyMembers(), 3);
  EXPECT_EQ(getPartySlotOfChr(4), 4);
  EXPECT_EQ(getPartySlotOfChr(9), -1);

  uint16_t ids[8] = {};
  EXPECT_EQ(getPartyMemberIds(ids, 8), 4);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[3], 4);
  EXPECT_EQ(getPartyMemberIds(ids, 2), 2); // main and slot 0 only

  // The operated member leaves: the next filled slot that is not the main slot.
  party().operatedSlot = 1;
  ASSERT_TRUE(party().setMainSlot(0));
  EXPECT_EQ(party().mainSlot, 0);
  EXPECT_FALSE(isPartyMember(2)); // standing in the main slot
  EXPECT_EQ(getPartySlotOfChr(1), 0);
  ASSERT_TRUE(removePartyMember(3));
  EXPECT_EQ(party().operatedSlot, 4);
  EXPECT_EQ(getReadPartyOperatedChrId(), 4);
  const std::vector<PartyChange> expected = {{0, 2, 0}, {0, 3, 1}, {0, 4, 4}, {3, 0, 1}};
  EXPECT_EQ(g_changes, expected);

  uint16_t order[7] = {};
  EXPECT_EQ(getPartyOrder(order, 7), 7);
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(order[4], 4);
  clearParty();
  EXPECT_EQ(countPartyMembers(), 0);
  EXPECT_EQ(party().mainSlot, -1);
  EXPECT_EQ(party().operatedSlot, 0);
}

TEST_F(ChrPartyTest, MainSlotMovesAndComesBack) {
  addPartyMember(2);
  addPartyMember(3);
  EXPECT_FALSE(party().setMainSlot(5)); // empty slot
  EXPECT_FALSE(party().setMainSlot(7));
  // Moving the main character onto the operated slot hands it the old main slot.
  party().operatedSlot = 1;
  ASSERT_TRUE(party().setMainSlot(0));
  ASSERT_TRUE(party().setMainSlot(1));
  EXPECT_EQ(party().operatedSlot, 0);
  EXPECT_EQ(getPartyMainSlotChrId(), 3);
  EXPECT_EQ(swapMainAndOperatedChrId(3), 2);
  EXPECT_EQ(swapMainAndOperatedChrId(2), 3);
  EXPECT_EQ(swapMainAndOperatedChrId(9), 0);

  // flag set: the operated slot goes back to the main slot.
  EXPECT_TRUE(party().restoreMainSlot(true));
  EXPECT_EQ(party().operatedSlot, 1);
  EXPECT_FALSE(party().restoreMainSlot(true));
  // flag clear: nothing while the player drives the main character; then
  // the main character leaves its slot.
  EXPECT_FALSE(party().restoreMainSlot(false));
  party().operatedSlot = 0;
  EXPECT_TRUE(party().restoreMainSlot(false));
  EXPECT_EQ(party().mainSlot, -1);
  EXPECT_EQ(getPartyMainSlotChrId(), 1);
  EXPECT_FALSE(party().restoreMainSlot(false));
  EXPECT_TRUE(movePartyMainSlotToChr(3));
  EXPECT_EQ(party().mainSlot, 1);
  EXPECT_TRUE(movePartyMainSlotToChr(1));
  EXPECT_EQ(party().mainSlot, -1);
}

TEST_F(ChrPartyTest, SidesStatesAndFlags) {
  setChrSide(1, 0);
  EXPECT_EQ(party().side, 1);
  EXPECT_EQ(getChrProgressData(1)->side, 0);
  EXPECT_EQ(getChrSide(1), 1);
  setChrSide(5, 200);
  EXPECT_EQ(getChrSide(5), 110);

  std::vector<uint16_t> notices;
  static std::vector<uint16_t>* sink;
  sink = &notices;
  setConditionChangeNotice([](uint16_t id) { sink->push_back(id); });
  setChrConditionState(5, 200);
  EXPECT_EQ(getChrConditionState(5), 127);
  setChrConditionState(5, 3);
  EXPECT_EQ(getChrConditionState(5), 3);
  setChrConditionState(55, 3); // no record
  EXPECT_EQ(notices, (std::vector<uint16_t>{5, 5}));
  EXPECT_FALSE(isChrSpecialListFlagSet(5));

  getChrProgressData(6)->flags |= kChrFlagAltName;
  EXPECT_TRUE(isChrAltNameFlagged(6));
  EXPECT_FALSE(isChrAltNameFlagged(7));
}

TEST_F(ChrPartyTest, GuestsReadTheHostsCopies) {
  CoopHostCopy host;
  CHR_PARTY_DATA hostParty{};
  resetChrPartyRecord(&hostParty);
  hostParty.members[0] = 8;
  hostParty.side = 2;
  std::memcpy(host.partyRecord, &hostParty, sizeof hostParty);
  host.chrEntries[5 - 2][3] = 2;  // chara 5's side
  host.chrEntries[5 - 2][2] = 6;  // its condition state
  getChrProgressData(100)->side = 2;
  CoopSessionState guest;
  guest.inSession = true;
  guest.coopFlag = true;
  guest.hostCopy = &host;
  {
    CoopGuestScope scope(guest);
    EXPECT_EQ(getPartyMemberId(0), 8);
    EXPECT_EQ(getChrSide(5), 2);
    EXPECT_EQ(getChrConditionState(5), 6);
    EXPECT_EQ(getChrSide(100), 2); // beyond 99: the local record
    setChrSide(5, 3);
    EXPECT_EQ(host.chrEntries[3][3], 3); // lands in the guest's copy
    EXPECT_EQ(getChrProgressData(5)->side, 1);
  }
  EXPECT_EQ(getPartyMemberId(0), 0);
  EXPECT_EQ(getChrSide(5), 1);
  // A guest without the host's copy has no party record to read.
  guest.hostCopy = nullptr;
  CoopGuestScope scope(guest);
  EXPECT_EQ(getReadPartyData(), nullptr);
  EXPECT_FALSE(addPartyMember(2));
  EXPECT_EQ(getChrConditionStateByte(5), nullptr);
}

TEST_F(ChrPartyTest, Availability) {
  struct Case {
    const char* name;
    void (*change)(CHR_SECTION&);
    bool available;
  } cases[] = {
      {"fresh", [](CHR_SECTION&) {}, true},
      {"rank 0", [](CHR_SECTION& s) { s.progress[5].friendPoints = 0; }, false},
      {"flag 4", [](CHR_SECTION& s) { s.progress[5].flags |= kChrFlagUnavailable; }, false},
      {"condition", [](CHR_SECTION& s) { s.progress[5].conditionState = 2; }, false},
      {"side", [](CHR_SECTION& s) { s.progress[5].side = 2; }, false},
      {"party side", [](CHR_SECTION& s) { s.party.side = 2; }, false},
  };
  for (const Case& c : cases) {
    resetChrProgressSection(&world.section());
    c.change(world.section());
    EXPECT_EQ(isChrAvailable(5), c.available) << c.name;
  }
  resetChrProgressSection(&world.section());
  EXPECT_FALSE(isChrAvailable(55));
  EXPECT_FALSE(isChrAvailable(100)); // side 2
  EXPECT_TRUE(isChrRecruitable(5));

  // Another player's character joins only while script work byte 33 is set.
  getChrPersonalExDataEx(5)->setUserId(77);
  setScriptWorkByte(33, 0);
  EXPECT_FALSE(isChrRecruitable(5));
  setScriptWorkByte(33, 1);
  EXPECT_TRUE(isChrRecruitable(5));
  setScriptWorkByte(33, 0);

  world.install({chrParamRecord(1, 0, 0), chrParamRecord(5, 5, 5).u8(26, 1).u8(45, 1)});
  resetChrProgressSection(&world.section());
  EXPECT_FALSE(isChrAvailable(5));
  EXPECT_FALSE(isChrRecruitable(5));
}

// Characters the vitals find through the manager's list.
class VitalsChr final : public CChrBase {
public:
  VitalsChr(uint16_t id, int64_t hp, int64_t hpMax, int32_t points, int32_t pointsMax) {
    chrKey = static_cast<uint32_t>(id) << 16;
    param.param.hp = hp;
    param.param.hpMax = hpMax;
    param.param.hp2 = points;
    param.param.hp2Max = pointsMax;
  }
  void updateMain() override {}
  void updateMove() override {}
  void updateMapCollision() override {}
  void updateChrCollision() override {}
  void updateLate() override {}
};

class ChrVitalsTest : public ChrPartyTest {
protected:
  void SetUp() override {
    ChrPartyTest::SetUp();
    resetScriptGlobalsForTest();
    addPartyMember(2);
    addPartyMember(3);
    addPartyMember(4);
  }
  void TearDown() override {
    for (CChrBase* chr = manager.first(); chr != nullptr; chr = manager.first())
      manager.removeChr(chr);
    ChrPartyTest::TearDown();
  }
  int32_t global(int32_t n) { return readSharedScriptGlobal(n); }

  CChrManagerCm manager;
};

TEST_F(ChrVitalsTest, SaveAndRestoreAcrossAMapChange) {
  VitalsChr hero(1, 100, 100, 50, 50);   // full: saves 0 and 0
  VitalsChr a(2, 0, 200, 40, 100);       // down: HP saved as 1
  VitalsChr b(3, 0x1'0000'0005LL, 0x2'0000'0000LL, 0, 10); // HP cut to 32 bits, 0 points saved as 1
  manager.insertChr(&hero);
  manager.insertChr(&a);
  manager.insertChr(&b);
  setScriptVar(31, 1234);
  saveVitalsToGlobals(&manager);
  const std::vector<int32_t> saved = {global(30), global(32), global(33), global(35),
                                      global(36), global(38), global(39), global(41)};
  EXPECT_EQ(saved, (std::vector<int32_t>{0, 0, 1, 40, 5, 1, 0, 0}));
  EXPECT_EQ(global(31), 1234); // not touched

  // The next map's characters start full with a smaller points maximum.
  VitalsChr hero2(1, 300, 300, 90, 90);
  VitalsChr a2(2, 200, 200, 30, 30);
  manager.removeChr(&hero);
  manager.removeChr(&a);
  manager.removeChr(&b);
  manager.insertChr(&hero2);
  manager.insertChr(&a2);
  restoreVitalsFromGlobals(&manager, false);
  EXPECT_EQ(hero2.param.param.hp, 300);
  EXPECT_EQ(a2.param.param.hp, 1);
  EXPECT_EQ(a2.param.param.hp2, 30); // 40 cut to the maximum
  for (int32_t n : {30, 32, 33, 35, 36, 38, 39, 41})
    EXPECT_EQ(global(n), 0) << n;
}

TEST_F(ChrVitalsTest, MapsThatSkipTheRestoreStillClearAndFullRestoreRefills) {
  VitalsChr hero(1, 10, 100, 5, 50);
  manager.insertChr(&hero);
  saveVitalsToGlobals(&manager);
  EXPECT_EQ(global(30), 10);
  hero.param.param.hp = 100;
  restoreVitalsFromGlobals(&manager, true);
  EXPECT_EQ(hero.param.param.hp, 100);
  EXPECT_EQ(global(30), 0);
  EXPECT_EQ(global(32), 0);

  // A negative saved HP refills fully.
  hero.param.param.hp = 3;
  writeSharedScriptGlobal(30, -7);
  restoreVitalsFromGlobals(&manager, false);
  EXPECT_EQ(hero.param.param.hp, 100);

  setChrTimedEffect(1, 4, 30);
  setChrTimedEffect(3, 4, 30);
  hero.param.param.hp = 1;
  hero.param.param.hp2 = 0;
  writeSharedScriptGlobal(33, 9);
  restoreVitalsFull(&manager);
  EXPECT_EQ(hero.param.param.hp, 100);
  EXPECT_EQ(hero.param.param.hp2, 50);
  EXPECT_EQ(getChrProgressData(1)->timedMinutes, 0);
  EXPECT_EQ(getChrProgressData(3)->timedMinutes, 0); // no character, still cleared
  EXPECT_EQ(global(33), 0);
}

TEST_F(ChrVitalsTest, GuestsUseTheHostsGlobals) {
  CoopHostCopy host;
  CHR_PARTY_DATA hostParty{};
  resetChrPartyRecord(&hostParty);
  std::memcpy(host.partyRecord, &hostParty, sizeof hostParty);
  CoopSessionState guest;
  guest.inSession = true;
  guest.hostCopy = &host;
  VitalsChr hero(1, 20, 100, 50, 50);
  manager.insertChr(&hero);
  CoopGuestScope scope(guest);
  setScriptVar(30, 555);
  saveVitalsToGlobals(&manager);
  EXPECT_EQ(host.scriptGlobals[30], 20);
  EXPECT_EQ(getScriptVar(30), 555);
  EXPECT_EQ(readSharedScriptGlobal(300), 0);
  writeSharedScriptGlobal(300, 5); // ignored
}

} // namespace

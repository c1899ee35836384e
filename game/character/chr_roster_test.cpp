#include "game/character/chr_roster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "game/battle/chr_key.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_party.h"
#include "game/character/chr_records.h"
#include "game/character/chr_team.h"
#include "game/character/opc_manager.h"
#include "game/character/testsupport/chr_cmd_fixture.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/character/testsupport/test_chr.h"
#include "game/event/script_contexts.h"
#include "game/online/coop_host_copy.h"
#include "system/mt/mt.h"
#include "system/testsupport/proc_fixture.h"

namespace {

uint32_t keyOf(uint16_t charaId) { return CChrKey::make(0, 0, charaId).value; }


// The party record, a world of plain characters (chara id 1 the player),
// the command manager and recorders for what the roster reaches outside.
class RosterTest : public ::testing::Test, public ChrCmdFixture {
protected:
  void SetUp() override {
    MtInit();
    previousTeams = CTeamManager::install(&teams);
    resetChrGameView();
    chrGameView().gameMainMode = 3;
    chrRosterRecord() = ChrRosterRecord{};
    created.clear();
    insideBoxes = false;
    onlinePlay = false;
    ChrRosterLinks links;
    links.requestCharaCreate = [](const CChrCreateInfo& info) {
      created.push_back(CChrKey{info.key}.charaId());
      return true;
    };
    links.isInsideAreaBoxes = [](const float4&) { return insideBoxes; };
    links.isOnlinePlay = [] { return onlinePlay; };
    setChrRosterLinks(links);
    player = addChr(keyOf(1));
    world->setPlayer(player);
  }
  void TearDown() override {
    for (CChrBase* chr : driven)
      chr->controller = nullptr;
    setChrRosterLinks(ChrRosterLinks{});
    CTeamManager::install(previousTeams);
    resetChrGameView();
    sysTestReleaseMicroThreads();
  }
  void setParty(std::initializer_list<uint16_t> members, uint8_t operatedSlot) {
    CHR_PARTY_DATA& p = party.party();
    p = CHR_PARTY_DATA{};
    p.side = CChrBase::kSideParty;
    p.mainId = 1;
    p.mainSlot = -1;
    int32_t slot = 0;
    for (uint16_t id : members)
      p.members[slot++] = id;
    p.operatedSlot = operatedSlot;
  }
  std::vector<uint16_t> members() {
    std::vector<uint16_t> out;
    for (uint16_t id : party.party().members)
      out.push_back(id);
    return out;
  }
  // A listed character whose main status stands in state 0 (it may leave the field).
  CChrBase* addMember(uint16_t id) {
    CChrBase* chr = addChr(keyOf(id));
    chr->mainStatus.forceStatus(0, 0, *chr);
    return chr;
  }
  CChrBase* chrOf(uint16_t id) const { return world->findChrById(keyOf(id)); }
  // Releases the characters of the ids still listed (commands may have removed some).
  void releaseIds(const std::vector<uint16_t>& ids) {
    for (uint16_t id : ids)
      while (CChrBase* chr = chrOf(id))
        world->releaseChr(chr);
  }
  void drive(CChrBase* chr) {
    chr->controller = &playerInput;
    driven.push_back(chr);
  }
  void runCommands() {
    commands->drainRequests();
    commands->runLists();
  }
  // setPartyMemberSlot run to its end on a micro-thread (no waits expected).
  bool setSlot(uint16_t id, int32_t slot, bool replace = false) {
    bool result = false;
    MtTestRun run;
    run.body = [&] { result = world->setPartyMemberSlot(keyOf(id), slot, replace); };
    EXPECT_TRUE(run.start());
    EXPECT_TRUE(run.done);
    return result;
  }

  static inline std::vector<uint16_t> created;
  static inline bool insideBoxes = false;
  static inline bool onlinePlay = false;
  ScopedPlayerParty party{{}};
  CTeamManager teams;
  CTeamManager* previousTeams = nullptr;
  CTestController playerInput{CChrControllerBase::kKindPlayer};
  std::vector<CChrBase*> driven;
  CChrBase* player = nullptr;
};

TEST_F(RosterTest, RemovingTheDrivenMemberWaitsForTheOperatedChange) {
  setParty({2, 3}, 0);
  drive(addChr(keyOf(2)));
  addChr(keyOf(3));
  bool result = false;
  MtTestRun run;
  run.body = [&] { result = world->setPartyMemberSlot(0, 0, true); };
  ASSERT_TRUE(run.start());
  // Control goes back to the main character before the slot is emptied.
  ASSERT_FALSE(run.done);
  EXPECT_TRUE(commands->isOperatedChangePending());
  EXPECT_EQ(party.party().members[0], 2);
  run.frame();
  run.frame();
  EXPECT_FALSE(run.done);
  EXPECT_EQ(party.party().members[0], 2);

  runCommands();
  EXPECT_EQ(chrCmdLinkRecord().operatedChanges, 1);
  EXPECT_EQ(CChrKey{chrCmdLinkRecord().lastOperatedKey}.charaId(), 1);
  run.frame();
  ASSERT_TRUE(run.done);
  EXPECT_TRUE(result);
  EXPECT_FALSE(isPartyMember(2));
  EXPECT_TRUE(isPartyMember(3));
  // The leaving member's character goes (a kind-2 command), its slot is reset.
  EXPECT_TRUE(commands->broadcastHandle(CChrManagerCm::handleOf(chrOf(2))));
  EXPECT_EQ(chrRosterRecord().lastSlotResetKey, keyOf(2));
  EXPECT_EQ(chrRosterRecord().cameraHandoffs, 1);
  EXPECT_TRUE(chrRosterRecord().lastCameraReplace);
}

TEST_F(RosterTest, RemovalWaitsWhileACommandConcernsTheMember) {
  setParty({2, 3}, 0);
  // A creation of the member is still pending.
  CChrCreateInfo info;
  info.key = keyOf(3);
  ChrCmdDesc pending;
  pending.kind = 1;
  pending.flags = ChrCmdDesc::kFlagFluid | ChrCmdDesc::kFlagDirect | ChrCmdDesc::kFlagKeep;
  pending.createInfo = &info;
  ASSERT_TRUE(executeChrCmdNow(pending, CChrCmdManager::kModeQueue));
  ASSERT_TRUE(commands->broadcastKey(keyOf(3)));
  bool result = false;
  MtTestRun run;
  run.body = [&] { result = world->setPartyMemberSlot(0, 1, false); };
  ASSERT_TRUE(run.start());
  run.frame();
  EXPECT_FALSE(run.done);
  EXPECT_EQ(party.party().members[1], 3);
  runCommands(); // the creation runs
  run.frame();
  ASSERT_TRUE(run.done);
  EXPECT_TRUE(result);
  EXPECT_FALSE(isPartyMember(3));
  // The character just created leaves again.
  ASSERT_NE(chrOf(3), nullptr);
  EXPECT_TRUE(commands->broadcastHandle(CChrManagerCm::handleOf(chrOf(3))));
}

TEST_F(RosterTest, AdditionAndReplacement) {
  struct Case {
    const char* name;
    std::vector<uint16_t> members;
    uint8_t operatedSlot;
    uint8_t away;
    std::vector<uint16_t> present; // members with a character
    uint16_t id;
    int32_t slot;
    bool result;
    std::vector<uint16_t> after;   // slots 0-2 afterwards
    std::vector<uint16_t> spawned;
    uint16_t removed;              // a kind-2 command for its character (0: none)
    bool onField;                  // spawned or re-enlisted
  };
  const Case cases[] = {
      {"already in the party elsewhere", {2, 3}, 0, 0, {}, 3, 0, false, {2, 3, 0}, {}, 0, false},
      {"the main character", {2, 3}, 0, 0, {}, 1, 2, false, {2, 3, 0}, {}, 0, false},
      {"first free slot", {2, 0, 4}, 0, 0, {}, 5, 7, true, {2, 5, 4}, {5}, 0, true},
      {"party full", {2, 3, 4, 5, 6, 7, 8}, 0, 0, {}, 9, 7, false, {2, 3, 4}, {}, 0, false},
      {"replacement removes the old member", {2, 3}, 0, 0, {3}, 6, 1, true, {2, 6, 0}, {6}, 3, true},
      {"same member in its slot", {2, 3}, 0, 0, {}, 3, 1, false, {2, 3, 0}, {}, 0, false},
      {"same member while away", {2, 3}, 0, 1, {}, 3, 1, true, {2, 3, 0}, {}, 0, false},
      {"added while away", {2}, 0, 1, {}, 5, 7, true, {2, 5, 0}, {}, 0, false},
      {"added while away as the operated member", {2, 3}, 1, 1, {}, 5, 1, true, {2, 5, 0}, {5}, 0, true},
      {"an existing character is re-enlisted", {2}, 0, 0, {5}, 5, 7, true, {2, 5, 0}, {}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setParty({}, c.operatedSlot);
    std::copy(c.members.begin(), c.members.end(), party.party().members);
    world->companionsAway = c.away;
    for (uint16_t id : c.present)
      addChr(keyOf(id));
    created.clear();
    chrRosterRecord() = ChrRosterRecord{};

    EXPECT_EQ(setSlot(c.id, c.slot), c.result);
    const std::vector<uint16_t> now = members();
    EXPECT_EQ(std::vector<uint16_t>(now.begin(), now.begin() + 3), c.after);
    EXPECT_EQ(created, c.spawned);
    if (c.removed != 0) {
      EXPECT_TRUE(commands->broadcastHandle(CChrManagerCm::handleOf(chrOf(c.removed))));
      EXPECT_EQ(chrRosterRecord().lastSlotResetKey, keyOf(c.removed));
    }
    EXPECT_EQ(chrRosterRecord().arrangementResets, c.onField ? 1 : 0);
    EXPECT_EQ(chrRosterRecord().cameraHandoffs, 1);

    runCommands();
    releaseIds(c.present);
  }
}

TEST_F(RosterTest, RemovingTheOperatedMemberWhileAwayBringsTheNextOneOnField) {
  setParty({2, 3, 4}, 0);
  world->companionsAway = 1;
  MtTestRun run;
  bool result = false;
  run.body = [&] { result = world->setPartyMemberSlot(0, 0, false); };
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(run.done);
  EXPECT_TRUE(result);
  const uint16_t next = getReadPartyOperatedChrId();
  ASSERT_NE(next, 0);
  ASSERT_NE(next, 1);
  // Only the new operated member takes the field.
  EXPECT_EQ(created, std::vector<uint16_t>{next});
  EXPECT_EQ(chrRosterRecord().lastArrangementReset, next);
}

TEST_F(RosterTest, InASessionThePeersHearOfTheOperatedMember) {
  CoopSessionState host;
  host.inSession = true;
  host.isHost = true;
  host.memberMask = 1;
  CoopGuestScope session(host);
  struct Case {
    const char* name;
    std::vector<uint16_t> members;
    uint8_t operatedSlot;
    uint16_t id;     // 0: removal
    int32_t slot;
    int32_t sends;
    bool toOperated; // the id sent is the operated member's after the change (else 0)
  };
  const Case cases[] = {
      {"the operated member leaves", {2, 3}, 0, 0, 0, 1, true},
      {"the last member leaves", {2}, 0, 0, 0, 1, false},
      {"another member leaves", {2, 3}, 0, 0, 1, 0, false},
      {"the operated slot gets a new member", {2, 3}, 1, 5, 1, 1, true},
      {"another slot gets a new member", {2, 3}, 1, 5, 7, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setParty({}, c.operatedSlot);
    std::copy(c.members.begin(), c.members.end(), party.party().members);
    chrRosterRecord() = ChrRosterRecord{};
    setSlot(c.id, c.slot);
    EXPECT_EQ(chrRosterRecord().partnerSends, c.sends);
    if (c.sends > 0) {
      EXPECT_EQ(chrRosterRecord().lastPartnerId, c.toOperated ? getReadPartyOperatedChrId() : 0);
    }
  }
  // During a session the companions-away wish holds without any area box.
  setParty({2, 3}, 0);
  world->companionsAway = 0;
  world->partyUpkeepTimer = 0.0f;
  world->updateCompanionsAway(1.0f);
  EXPECT_EQ(world->partyUpkeepTimer, kCompanionsAwayDelay);
}

TEST_F(RosterTest, TheCameraStepRunsOnlyOnTheField) {
  setParty({2}, 0);
  chrGameView().gameMainMode = 4;
  EXPECT_TRUE(setSlot(5, 7));
  EXPECT_EQ(chrRosterRecord().cameraHandoffs, 0);
  chrGameView().gameMainMode = 2;
  EXPECT_FALSE(setSlot(0, 7)); // only the camera step
  EXPECT_EQ(chrRosterRecord().cameraHandoffs, 1);
}

TEST_F(RosterTest, ReenlistingMovesTheCharacterIntoThePartnerTeam) {
  CChrBase* chr = addChr(keyOf(4));
  CTeamBase other, partner;
  other.id = 10;
  partner.id = 20;
  partner.kind = CTeamBase::kKindPartner;
  partner.ownerIndex = 0;
  ASSERT_TRUE(teams.registerTeam(&other));
  ASSERT_TRUE(teams.registerTeam(&partner));
  other.addMember(CChrManagerCm::handleOf(player));
  other.addMember(CChrManagerCm::handleOf(chr));
  other.leaderIndex = 1;
  chr->hideTimers[0] = 30.0f;
  chr->hideTimers[1] = -1.0f;

  world->reenlistPartyChr(chr, chr->isAlwaysActive());
  EXPECT_EQ(other.memberCount, 1);
  EXPECT_EQ(other.memberAt(0), player);
  EXPECT_EQ(other.leaderIndex, -1);
  ASSERT_EQ(partner.memberCount, 1);
  EXPECT_EQ(partner.memberAt(0), chr);
  EXPECT_EQ(chr->hideTimers[0], -1.0f);
  EXPECT_EQ(chr->hideTimerDone[0], 1);
  EXPECT_EQ(chr->hideTimerDone[1], 0); // was not running
  world->reenlistPartyChr(nullptr, false);
  teams.unregisterTeam(&other);
  teams.unregisterTeam(&partner);
}

class CoopCapTest : public RosterTest {
protected:
  void SetUp() override {
    RosterTest::SetUp();
    previousOthers = COpcManager::install(&others);
    // Progress records (for their flags) for chara ids 2-6, in the party's section.
    scope = std::make_unique<ChrWorldScope>();
    std::vector<LeRecord> params;
    for (uint16_t id = 2; id <= 6; ++id)
      params.push_back(chrParamRecord(id, static_cast<uint16_t>(id + 10)));
    scope->install(std::move(params));
    bindChrSection(&party.section());
  }
  void TearDown() override {
    for (int32_t i = 0; i < COpcManager::kOthers; ++i)
      others.operatedChrs[i] = others.partnerChrs[i] = nullptr;
    COpcManager::install(previousOthers);
    scope.reset();
    RosterTest::TearDown();
  }
  void setRemote(int32_t n) {
    for (int32_t i = 0; i < COpcManager::kOthers; ++i) {
      others.operatedChrs[i] = i < n ? &remote[i] : nullptr;
      others.partnerChrs[i] = i + 3 < n ? &remote[i + 3] : nullptr;
    }
  }
  std::unique_ptr<ChrWorldScope> scope;
  COpcManager others;
  COpcManager* previousOthers = nullptr;
  CChrBase remote[6];
};

TEST_F(CoopCapTest, DismissesTheHighestEligibleMember) {
  struct Case {
    const char* name;
    int32_t remote;
    std::vector<uint16_t> members;
    uint8_t operatedSlot;
    uint8_t single;
    std::vector<uint16_t> kept; // members carrying progress flag bit 5
    uint16_t dismissed;         // 0: none
  };
  const Case cases[] = {
      {"3 remote and 5 members", 3, {2, 3, 4, 5, 6}, 0, 0, {}, 6},
      {"the operated slot is skipped", 3, {2, 3, 4, 5, 6}, 4, 0, {}, 5},
      {"kept members are skipped", 3, {2, 3, 4, 5, 6}, 0, 0, {6, 5}, 4},
      {"only the operated member is left", 3, {2, 3, 4, 5, 6}, 0, 0, {3, 4, 5, 6}, 2},
      {"eight exactly", 2, {2, 3, 4, 5, 6}, 0, 0, {}, 0},
      {"single companion counts two", 6, {2, 3, 4, 5, 6}, 0, 1, {}, 0},
      {"without the single-companion flag", 6, {2, 3}, 0, 0, {}, 3},
      {"no members", 6, {}, 0, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setParty({}, c.operatedSlot);
    std::copy(c.members.begin(), c.members.end(), party.party().members);
    for (uint16_t id : c.members)
      addChr(keyOf(id));
    for (uint16_t id : c.members)
      if (uint8_t* flags = getChrProgressFlags(id))
        *flags = 0;
    bool flagsKept = true;
    for (uint16_t id : c.kept) {
      uint8_t* flags = getChrProgressFlags(id);
      flagsKept = flagsKept && flags != nullptr;
      if (flags != nullptr)
        *flags = kProgressFlagKeptMember;
    }
    ASSERT_TRUE(flagsKept) << "the fixture has no progress record";
    setRemote(c.remote);
    world->singleCompanion = c.single;
    world->setKeptHandle(CChrManagerCm::kHandleDismissed, ChrHandle{});

    world->checkDismissalPending();
    EXPECT_EQ(world->dismissalPending, 0);
    const CChrBase* kept = world->keptHandle(CChrManagerCm::kHandleDismissed).get();
    if (c.dismissed == 0) {
      EXPECT_EQ(kept, nullptr);
    } else {
      EXPECT_EQ(kept, chrOf(c.dismissed));
      // While the dismissed member is still there nothing more is dismissed.
      const int32_t active = commands->activePoolNodes();
      world->checkDismissalPending();
      EXPECT_EQ(world->dismissalPending, 1);
      EXPECT_EQ(commands->activePoolNodes(), active);
    }

    const int32_t partyCommands = chrCmdLinkRecord().partyCommands;
    runCommands();
    // The kind-6 command names the dismissed member's slot.
    if (c.dismissed != 0) {
      EXPECT_EQ(chrCmdLinkRecord().partyCommands, partyCommands + 1);
      EXPECT_EQ(chrCmdLinkRecord().lastPartySlot, static_cast<uint32_t>(getPartySlotOfChr(c.dismissed)));
    } else {
      EXPECT_EQ(chrCmdLinkRecord().partyCommands, partyCommands);
    }
    releaseIds(c.members);
    world->singleCompanion = 0;
  }
}

TEST_F(RosterTest, CompanionsGoAwayAfter120Frames) {
  struct Case {
    const char* name;
    bool online;
    bool pending;   // a command concerns member 3 when the delay ends
    bool flipped;
    float timer;
  };
  const Case cases[] = {
      {"inside the area boxes", false, false, true, 0.0f},
      {"a pending command delays the switch", false, true, false, kCompanionsAwayDelay},
      {"online play", true, false, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setParty({2, 3}, 0);
    CChrBase* two = addMember(2);
    CChrBase* three = addMember(3);
    world->companionsAway = 0;
    world->partyUpkeepTimer = 0.0f;
    insideBoxes = true;
    onlinePlay = c.online;
    chrRosterRecord() = ChrRosterRecord{};

    world->updateCompanionsAway(1.0f); // the wish starts the delay
    EXPECT_EQ(world->partyUpkeepTimer, c.online ? 0.0f : kCompanionsAwayDelay);
    for (int32_t i = 0; i < 119; ++i)
      world->updateCompanionsAway(1.0f);
    EXPECT_EQ(world->companionsAway, 0);
    if (c.pending) {
      ChrCmdDesc request;
      request.kind = 2;
      request.flags = ChrCmdDesc::kFlagDirect | ChrCmdDesc::kFlagKeep;
      request.handle = CChrManagerCm::handleOf(three);
      request.key = keyOf(3);
      ASSERT_TRUE(executeChrCmdNow(request, CChrCmdManager::kModeQueue));
    }
    world->updateCompanionsAway(1.0f);
    EXPECT_EQ(world->companionsAway, c.flipped ? 1 : 0);
    EXPECT_EQ(world->partyUpkeepTimer, c.timer);
    // The companions other than the operated member leave the field.
    EXPECT_EQ(three->leaveFieldRequested, c.flipped ? 1 : 0);
    EXPECT_EQ(two->leaveFieldRequested, 0);
    EXPECT_EQ(chrRosterRecord().prizeRefreshes, c.flipped ? 1 : 0);

    runCommands();
    releaseIds({2, 3});
  }
}

TEST_F(RosterTest, CompanionsComeBackWhenThePlayerLeavesTheBoxes) {
  setParty({2, 3, 4}, 0);
  addChr(keyOf(2));
  addChr(keyOf(3));
  world->companionsAway = 1;
  insideBoxes = false;
  for (int32_t i = 0; i < 120; ++i)
    world->updateCompanionsAway(1.0f);
  EXPECT_EQ(world->companionsAway, 1);
  world->updateCompanionsAway(1.0f);
  EXPECT_EQ(world->companionsAway, 0);
  // 3 is re-enlisted, 4 spawned beside the player; the camera is re-placed.
  EXPECT_EQ(created, std::vector<uint16_t>{4});
  EXPECT_EQ(chrRosterRecord().arrangementResets, 2);
  EXPECT_EQ(chrRosterRecord().cameraHandoffs, 1);
  EXPECT_TRUE(chrRosterRecord().lastCameraReplace);
  EXPECT_EQ(chrRosterRecord().prizeRefreshes, 0);
}

TEST_F(RosterTest, TheUpkeepRestsDuringEventScenes) {
  setParty({2, 3}, 0);
  insideBoxes = true;
  ScriptVmContextStore::holding.store(1);
  world->updateCompanionsAway(1.0f);
  ScriptVmContextStore::holding.store(0);
  EXPECT_EQ(world->partyUpkeepTimer, 0.0f);
  world->updateCompanionsAway(1.0f);
  EXPECT_EQ(world->partyUpkeepTimer, kCompanionsAwayDelay);
  // Once started, the delay runs out whatever the wish.
  insideBoxes = false;
  world->updateCompanionsAway(1.0f);
  EXPECT_EQ(world->partyUpkeepTimer, kCompanionsAwayDelay - 1.0f);
}

TEST_F(RosterTest, TheAwayFlagMakesTheMainSlotOperated) {
  setParty({2, 3, 4}, 2);
  party.party().mainSlot = 0;
  party.party().members[0] = 1;
  CChrBase* three = addMember(3);
  CChrBase* four = addMember(4);
  world->companionsAway = 1;
  world->applyCompanionsAway();
  EXPECT_EQ(party.party().operatedSlot, 0);
  EXPECT_EQ(three->leaveFieldRequested, 1);
  EXPECT_EQ(four->leaveFieldRequested, 1);

  // Fewer than two members: nothing.
  setParty({3}, 0);
  three->leaveFieldRequested = 0;
  world->applyCompanionsAway();
  EXPECT_EQ(three->leaveFieldRequested, 0);
}

} // namespace

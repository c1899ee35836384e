// The member-level character commands as they leave this machine: every
// packet equals the bytes built independently at their offsets, the shared
// state is stored only for a command that went out, and the status codes of
// what could not be sent.
#include "game/character/chr_chara_cm_cmd_obj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/character/chr_cm_apply.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_roster.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/online/testsupport/cm_chr_cmd_fixtures.h"
#include "game/online/testsupport/coop_fixture.h"

namespace {

using cmfix::Bytes;
using namespace ChrCommu;

constexpr uint32_t kHere = 0x40000007;

Bytes defaultBlockA(uint16_t charaId) {
  Bytes b(184);
  initCharaProfileBlockA(b.data());
  cmfix::put<uint16_t>(b, 0, charaId);
  return b;
}
Bytes defaultBlockB(uint16_t charaId) {
  Bytes b(680);
  initCharaProfileBlockB(b.data());
  cmfix::put<uint16_t>(b, 20, charaId);
  return b;
}

// The sent packet with the serial the manager assigned put back to 0xFFFF.
Bytes unserialised(Bytes bytes) {
  if (bytes.size() >= 6)
    cmfix::put<uint16_t>(bytes, 4, 0xFFFF);
  return bytes;
}

// This machine is member 1 of members 0 and 1 (host 0); member 0 plays chara
// id 12 on this map.
class CharaCmCmdTest : public ::testing::Test {
protected:
  void SetUp() override {
    world.install({chrParamRecord(1), chrParamRecord(12), chrParamRecord(30)});
    coop.joinMember(0, 12, 0, kHere);
    coop.manager();
  }
  void TearDown() override { resetChrGameView(); }

  // The packets sent, each to member 0.
  std::vector<Bytes> sentToHost() const {
    std::vector<Bytes> out;
    for (const CoopRecordingWire::Packet& p : coop.wire.packets) {
      EXPECT_EQ(p.member, 0);
      out.push_back(unserialised(p.bytes));
    }
    return out;
  }

  ChrWorldScope world;
  CoopFixture coop{1, 0b011};
};

TEST_F(CharaCmCmdTest, ProfileCommandsEqualTheFixtureBytesAndAreStoredWhenSent) {
  struct Case {
    const char* name;
    bool memberData; // 80, else 55
    uint16_t charaId;
    uint16_t partnerId;
  };
  const Case cases[] = {
      {"80 with a partner", true, 7, 30},
      {"80 without a partner", true, 7, 0},
      {"55 with a partner", false, 0, 30},
      {"55 without a partner", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    coop.wire.packets.clear();
    coop.share().clearMemberRecord(1);
    // A partner summary is published.
    for (uint32_t i = CmMemberEntry::kPartnerWord; i < CmMemberEntry::kSize; ++i)
      coop.share().memberEntry(1)->bytes[i] = 0x5A;
    coop.share().memberEntry(1)->bytes[16] = 0x77;

    const uint8_t status = c.memberData ? sendMemberCharacterData(c.charaId, c.partnerId) : sendPartnerData(c.partnerId);
    EXPECT_EQ(status, kCmResultDone);
    const std::vector<Bytes> sent = sentToHost();
    ASSERT_EQ(sent.size(), 1u);
    const Bytes expected = c.memberData ? cmfix::cmd80(1, defaultBlockA(c.charaId), defaultBlockB(c.partnerId))
                                        : cmfix::cmd55(1, defaultBlockB(c.partnerId));
    EXPECT_EQ(sent[0], expected);

    const CmPeerRecord* peer = coop.share().peerRecord(1);
    EXPECT_EQ(peer->partnerCharaId(), c.partnerId);
    if (c.memberData) {
      EXPECT_EQ(peer->ownCharaId(), c.charaId);
    }
    const uint8_t* block = coop.share().memberBlock(1);
    EXPECT_EQ(0, std::memcmp(block + 184, defaultBlockB(c.partnerId).data(), 680));
    if (c.memberData) {
      EXPECT_EQ(0, std::memcmp(block, defaultBlockA(c.charaId).data(), 184));
    }

    // Only a send without a partner clears the partner half of the summary.
    const CmMemberEntry* entry = coop.share().memberEntry(1);
    EXPECT_EQ(entry->bytes[16], 0x77);
    for (uint32_t i = CmMemberEntry::kPartnerWord; i < CmMemberEntry::kSize; ++i)
      ASSERT_EQ(entry->bytes[i], c.partnerId == 0 ? 0 : 0x5A) << "byte " << i;
  }
}

TEST_F(CharaCmCmdTest, ProfilesNotSentAreNotStored) {
  struct Case {
    const char* name;
    bool offline;
    bool refuse;
    bool drainFluid;
    uint8_t status;
  };
  const Case cases[] = {
      {"offline", true, false, false, kCmResultNoSession},
      {"the wire refuses", false, true, false, kCmResultRefused},
      {"no fluid node", false, false, true, kCmResultNoNode},
  };
  CCmCmdManager& manager = coop.manager();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    coop.state.inSession = !c.offline;
    coop.apply();
    coop.wire.refuse = c.refuse;
    std::vector<CCmCmdFluid*> taken;
    while (c.drainFluid && manager.freeFluidCount() != 0)
      taken.push_back(manager.allocFluid());
    coop.share().clearMemberRecord(1);

    EXPECT_EQ(sendMemberCharacterData(7, 30), c.status);
    EXPECT_EQ(sendPartnerData(30), c.status);
    const CmPeerRecord* peer = coop.share().peerRecord(1);
    EXPECT_EQ(peer->ownCharaId(), 0);
    EXPECT_EQ(peer->partnerCharaId(), 0);
    for (CCmCmdFluid* node : taken)
      node->process();
    EXPECT_EQ(manager.freeFluidCount(), CCmCmdManager::kFluidPoolSize);
    coop.wire.refuse = false;
  }
}

TEST_F(CharaCmCmdTest, RaidSyncCommands) {
  struct Case {
    const char* name;
    int32_t kind; // 0 value, 1 byte, 2 member bytes
    uint16_t value;
    std::vector<RaidSyncMemberByte> pairs;
    bool sent;
    Bytes record;
  };
  const Case cases[] = {
      {"value", 0, 0xBEEF, {}, true, cmfix::raidValue(0xBEEF)},
      {"byte", 1, 0x42, {}, true, cmfix::raidByte(0x42)},
      {"present members only", 2, 0, {{0, 5}, {1, 6}, {2, 9}, {3, 4}}, true, cmfix::raidMemberBytes(5, 6, 0, 0)},
      {"a zero value is left out", 2, 0, {{0, 0}, {1, 3}}, true, cmfix::raidMemberBytes(0, 3, 0, 0)},
      {"the last pair of a member wins", 2, 0, {{0, 1}, {0, 2}}, true, cmfix::raidMemberBytes(2, 0, 0, 0)},
      {"only absent members", 2, 0, {{2, 9}, {3, 4}}, false, {}},
      {"indices outside 0-3", 2, 0, {{-1, 9}, {4, 4}, {31, 1}}, false, {}},
      {"only zero values", 2, 0, {{0, 0}, {1, 0}}, false, {}},
      {"no pairs", 2, 0, {}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    coop.wire.packets.clear();
    bool ran = false;
    if (c.kind == 0)
      ran = sendRaidSyncValue(c.value);
    else if (c.kind == 1)
      ran = sendRaidSyncByte(static_cast<uint8_t>(c.value));
    else
      ran = sendRaidSyncMemberBytes(c.pairs.data(), static_cast<int32_t>(c.pairs.size()));
    EXPECT_EQ(ran, c.sent);
    const std::vector<Bytes> sent = sentToHost();
    if (!c.sent) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], cmfix::cmd54(1, c.record));
  }
  EXPECT_EQ(coop.manager().freeFixedCount(), CCmCmdManager::kFixedPoolSize);
}

TEST_F(CharaCmCmdTest, CharaEventReachesOnlyAPresentPeer) {
  struct Case {
    const char* name;
    uint32_t key;
    bool refuse;
    bool sent;
    uint8_t answer;
  };
  const Case cases[] = {
      {"member 0's character", cmfix::key(0, 0, 12), false, true, kCharaEventHandled},
      {"flag bits of the key travel", cmfix::key(0, 0x40, 12), false, true, kCharaEventHandled},
      {"a character member 0 does not play", cmfix::key(0, 0, 30), false, false, kCharaEventHandled},
      {"this machine's own character", cmfix::key(1, 0, 1), false, false, kCharaEventHandled},
      {"a member not in the session", cmfix::key(2, 0, 12), false, false, kCharaEventHandled},
      {"the wire refuses", cmfix::key(0, 0, 12), true, false, 0}, // nothing recorded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    coop.wire.packets.clear();
    coop.wire.refuse = c.refuse;
    uint8_t record[12];
    std::memset(record, 0xCC, sizeof record);
    EXPECT_EQ(sendCharaEventToPeer(record, 0x0321, 0x0654, 0x0987, c.key, 0x11223344u), c.answer);
    const Bytes data = cmfix::charaEventData(0x11223344u, 0x0321, 0x0654, 0x0987);
    EXPECT_EQ(Bytes(record, record + 12), data);
    const std::vector<Bytes> sent = sentToHost();
    ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
    if (!c.sent)
      continue;
    const cmfix::Head h = cmfix::makeHead(1, c.key, kPlacementNone, cmfix::kFlagCharaEvent);
    EXPECT_EQ(sent[0], cmfix::cmd69(h, cmfix::payload(9, 0, data)));
  }
  coop.wire.refuse = false;
  EXPECT_EQ(coop.manager().freeFluidCount(), CCmCmdManager::kFluidPoolSize);
}

TEST_F(CharaCmCmdTest, BuilderRefusesWhatItCannotBuild) {
  alignas(4) uint8_t shortRecord[8] = {0, 0, 3, 0};   // length 3
  alignas(4) uint8_t eventZero[16] = {0, 0, 16, 0};   // sub-kind 0
  alignas(4) uint8_t longRecord[8] = {0, 0, 0xFF, 0x0F}; // reaches past one packet
  alignas(4) uint8_t fine[8] = {1, 0, 5, 0, 7};
  struct Case {
    const char* name;
    uint8_t id;
    uint8_t mode;
    const uint8_t* data;
    uint8_t status;
  };
  const Case cases[] = {
      {"unknown id", 4, kCmModeFixedOnce, fine, kCmResultBadRequest},
      {"54 length below 4", kCmdRaidSync, kCmModeFixedOnce, shortRecord, kCmResultBadRequest},
      {"54 longer than a packet", kCmdRaidSync, kCmModeFluidOnce, longRecord, kCmResultBadRequest},
      {"54 without data", kCmdRaidSync, kCmModeFixedOnce, nullptr, kCmResultBadRequest},
      {"69 of sub-kind 0", kCmdCharaEvent, kCmModeFluidOnce, eventZero, kCmResultBadRequest},
      {"80 without data", kCmdMemberData, kCmModeFluidKept, nullptr, kCmResultBadRequest},
      {"80 in a fixed node", kCmdMemberData, kCmModeFixedKept, fine, kCmResultNoNode},
      {"54 fine", kCmdRaidSync, kCmModeFixedOnce, fine, kCmResultDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCharaCmCmdObj command;
    CmCmdRequest request;
    request.id = c.id;
    request.mode = c.mode;
    request.payload = reinterpret_cast<const CmCmdPayload*>(c.data);
    EXPECT_EQ(command.run(request), c.status);
  }
  EXPECT_EQ(coop.manager().freeFixedCount(), CCmCmdManager::kFixedPoolSize);
  EXPECT_EQ(coop.manager().freeFluidCount(), CCmCmdManager::kFluidPoolSize);
}

TEST_F(CharaCmCmdTest, CharaEventFlagByteFollowsTheMode) {
  struct Case {
    uint8_t mode;
    uint8_t flags;
  };
  const Case cases[] = {{kCmModeFixedOnce, 0x80}, {kCmModeFixedKept, 0x81}, {kCmModeFluidOnce, 0x80},
                        {kCmModeFluidKept, 0x81}};
  alignas(4) uint8_t event[16] = {9, 0, 16, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.mode});
    coop.wire.packets.clear();
    CCharaCmCmdObj command;
    command.targetCharaId = cmfix::key(0, 0, 12);
    command.targetPlacement = kHere;
    CmCmdRequest request;
    request.id = kCmdCharaEvent;
    request.mode = c.mode;
    request.payload = reinterpret_cast<const CmCmdPayload*>(event);
    EXPECT_EQ(command.run(request), kCmResultDone);
    const std::vector<Bytes> sent = sentToHost();
    ASSERT_EQ(sent.size(), 1u);
    const cmfix::Head h = cmfix::makeHead(1, cmfix::key(0, 0, 12), kHere, c.flags);
    EXPECT_EQ(sent[0], cmfix::cmd69(h, Bytes(event, event + 16)));
  }
}

TEST(ResetArrangedOperatedChr, OnlyAGuestOnTheFieldResetsTheOperatedCharacter) {
  struct Case {
    const char* name;
    int32_t local; // 0: host
    uint8_t mode;
    uint16_t operatedId;
    bool reset;
  };
  const Case cases[] = {
      {"guest in mode 2", 1, 2, 5, true},   {"guest in mode 3", 1, 3, 5, true},
      {"guest in mode 1", 1, 1, 5, false},  {"guest in mode 4", 1, 4, 5, false},
      {"host in mode 2", 0, 2, 5, false},   {"no operated character", 1, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoopHostCopy host;
    CHR_PARTY_DATA party{};
    party.members[0] = c.operatedId;
    party.mainId = c.operatedId;
    party.mainSlot = -1;
    party.operatedSlot = 0;
    std::memcpy(host.partyRecord, &party, sizeof party);
    CoopFixture coop(c.local, 0b011);
    coop.state.hostCopy = &host;
    coop.apply();
    chrGameView().gameMainMode = c.mode;
    const int32_t before = chrRosterRecord().arrangementResets;
    ChrCommu::resetArrangedOperatedChr();
    EXPECT_EQ(chrRosterRecord().arrangementResets - before, c.reset ? 1 : 0);
    if (c.reset) {
      EXPECT_EQ(chrRosterRecord().lastArrangementReset, c.operatedId);
    }
    resetChrGameView();
  }
}

} // namespace

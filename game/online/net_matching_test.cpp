#include "game/online/net_matching.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "game/online/coop_host_copy.h"
#include "game/online/testsupport/coop_fixture.h"

namespace {

TEST(NetMatching, SessionQueriesByMember) {
  struct Case {
    int32_t local;
    uint32_t mask;
    uint32_t others;
    int32_t otherIndex[4];
    int32_t countWith;
    int32_t countWithout;
  };
  const Case cases[] = {
      {0, 0b0111, 0b0110, {-1, 0, 1, 2}, 3, 2},
      {2, 0b1101, 0b1001, {0, 1, -1, 2}, 3, 2},
      {3, 0b1000, 0b0000, {0, 1, 2, -1}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local);
    CoopFixture coop(c.local, c.mask);
    EXPECT_TRUE(NetMatching::isInSession());
    EXPECT_EQ(c.local == 0, NetMatching::isHost());
    EXPECT_EQ(c.local == 0, NetMatching::isAuthority());
    EXPECT_EQ(c.local, NetMatching::getLocalIndex());
    EXPECT_EQ(c.mask, NetMatching::getMemberMask());
    EXPECT_EQ(c.others, NetMatching::getOtherMemberMask());
    EXPECT_EQ(c.others, NetMatching::getOtherMemberMaskOnline());
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(c.otherIndex[i], NetMatching::toOtherIndex(i)) << i;
    EXPECT_EQ(-1, NetMatching::toOtherIndex(4));
    EXPECT_EQ(c.countWith, NetMatching::countMembers(true));
    EXPECT_EQ(c.countWithout, NetMatching::countMembers(false));
  }
}

TEST(NetMatching, OfflineAnswersComeFromTheCachedValues) {
  CoopFixture coop;
  EXPECT_FALSE(NetMatching::isInSession());
  EXPECT_EQ(0u, NetMatching::getMemberMask());
  EXPECT_EQ(0, NetMatching::countMembers(true));
  EXPECT_TRUE(NetMatching::isAuthority());
  coop.state.cachedOwnIndex = 2;
  coop.state.cachedHostIndex = 1;
  coop.state.cachedMemberMask = 0b0110;
  coop.apply();
  EXPECT_FALSE(NetMatching::isAuthority());
  EXPECT_EQ(2, NetMatching::getLocalIndex());
  EXPECT_EQ(1, NetMatching::getHostIndex());
  EXPECT_EQ(0b0110u, NetMatching::getSessionMemberMask());
  EXPECT_EQ(0b0010u, NetMatching::getOtherMemberMask());
  EXPECT_EQ(0u, NetMatching::getOtherMemberMaskOnline());
  coop.state.cachedOwnIndex = -1;
  coop.apply();
  EXPECT_EQ(0, NetMatching::getLocalIndex());
}

TEST(NetMatching, MemberInfoAndJoinOrder) {
  CoopFixture coop(0, 0b0011);
  std::snprintf(coop.state.memberInfo[1].name, sizeof coop.state.memberInfo[1].name, "guest one");
  coop.state.memberInfo[1].value = 7;
  coop.state.joinOrder[1] = 0x100000002ull;
  coop.apply();
  const NetMatching::MemberInfo* info = NetMatching::getMemberInfo(1);
  ASSERT_NE(nullptr, info);
  EXPECT_STREQ("guest one", info->name);
  EXPECT_EQ(7u, info->value);
  EXPECT_EQ(nullptr, NetMatching::getMemberInfo(2)); // not a member
  EXPECT_EQ(nullptr, NetMatching::getMemberInfo(-1));
  EXPECT_EQ(0x100000002ull, NetMatching::getMemberJoinOrder(1));
  EXPECT_EQ(0u, NetMatching::getMemberJoinOrder(5));
}

TEST(CmShareData, MemberEntriesPastTheCountReadEntryZero) {
  CoopFixture coop(0, 0b0111);
  CCmShareData& share = coop.share();
  for (int32_t i = 0; i < 4; ++i)
    coop.writeEntry<uint32_t>(i, CmMemberEntry::kPlacement, 100u + static_cast<uint32_t>(i));
  share.setMemberEntryCount(2);
  struct Case {
    int32_t index;
    uint32_t placement;
  };
  for (const Case c : {Case{0, 100}, Case{1, 101}, Case{2, 100}, Case{3, 100}, Case{-1, 100}, Case{9, 100}})
    EXPECT_EQ(c.placement, share.memberEntry(c.index)->placement()) << c.index;
  share.setMemberEntryCount(4);
  EXPECT_EQ(103u, share.memberEntry(3)->placement());
  EXPECT_EQ(nullptr, share.peerRecord(4));
}

TEST(CmShareData, FieldsSitAtTheirOffsets) {
  CoopFixture coop(0, 0b0011);
  coop.joinMember(1, 12, 34, 0x40000005);
  const CmPeerRecord* peer = coop.share().peerRecord(1);
  EXPECT_EQ(12, peer->bytes[20]);
  EXPECT_EQ(34, peer->bytes[204]);
  EXPECT_EQ(3, peer->bytes[864]);
  EXPECT_TRUE(peer->isReceived());
  const CmMemberEntry* entry = coop.share().memberEntry(1);
  EXPECT_EQ(0x05, entry->bytes[8]);
  EXPECT_EQ(0x40, entry->bytes[11]);
  EXPECT_EQ(12, entry->bytes[16]);
  EXPECT_EQ(1, entry->bytes[64]);
  EXPECT_EQ(34, entry->bytes[78]); // partner id: upper half of the word at 76
  EXPECT_EQ(34, entry->partnerCharaId());
  EXPECT_TRUE(entry->valuesUsable());
  coop.writeEntry<uint32_t>(1, CmMemberEntry::kState, 1u << 14);
  EXPECT_FALSE(entry->valuesUsable());
}

TEST(CmShareData, MembersOnMapAndSlots) {
  CoopFixture coop(0, 0b1111);
  CCmShareData& share = coop.share();
  coop.joinMember(0, 1, 0, 0x40000010);
  coop.joinMember(1, 2, 0, 0x40000011);
  coop.writeEntry<uint32_t>(2, CmMemberEntry::kPlacement, 0x40000010); // not joined
  share.setAlternateMapValue(3, 0x40000010);
  EXPECT_EQ(0b1001u, share.getMembersOnMap(0x40000010, false));
  EXPECT_EQ(0b1001u, share.getMembersOnMap(0x40000010, true));
  EXPECT_EQ(CCmShareData::kSlotEmpty, share.memberSlot(2));
  share.setMemberSlot(2, 77);
  EXPECT_EQ(77u, share.memberSlot(2));
  share.setMemberSlot(4, 1);
  EXPECT_EQ(CCmShareData::kSlotEmpty, share.memberSlot(4));
}

TEST(CmShareData, ReadBlockIsTheHostCopyForAGuest) {
  CoopHostCopy host;
  host.partyRecord[14] = 55; // the host's player chara id
  struct Case {
    bool inSession;
    bool isHost;
    bool coopFlag;
    int8_t cachedOwn;
    bool shareData;
    bool hostCopy;
  };
  const Case cases[] = {
      {true, false, true, 1, true, true},    // guest: host copy
      {true, true, true, 0, true, false},    // host: local
      {true, false, false, 1, true, false},  // co-op flag off: local
      {false, false, true, 1, true, true},   // offline guest by the cached indices
      {false, false, true, 0, true, false},  // offline, own = host
      {false, false, false, 1, true, false}, // offline with the co-op flag off
      {true, false, true, 1, false, false},  // no shared state
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inSession << c.isHost << c.coopFlag << int{c.cachedOwn} << c.shareData);
    CoopFixture coop;
    coop.state.inSession = c.inSession;
    coop.state.isHost = c.isHost;
    coop.state.localIndex = c.cachedOwn;
    coop.state.coopFlag = c.coopFlag;
    coop.state.cachedOwnIndex = c.cachedOwn;
    coop.state.shareData = c.shareData;
    coop.state.hostCopy = &host;
    coop.apply();
    const CmShareReadBlock* block = getCmShareDataForRead();
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(c.hostCopy, isReadingHostCopy());
    EXPECT_EQ(c.hostCopy, block->playerCharaId == 55);
    EXPECT_EQ(c.shareData, GetCmShareData() != nullptr);
  }
}

TEST(NetMatching, MemberLocksKeepOneWriterPerRecord) {
  CoopFixture coop(0, 0b0011);
  CCmShareData& share = coop.share();
  // Two threads each add to member 1's entry word under member 1's lock.
  std::atomic<bool> go{false};
  auto writer = [&share, &go] {
    while (!go.load()) {
    }
    for (int32_t i = 0; i < 2000; ++i) {
      NetMatching::lockMember(1);
      CmMemberEntry* entry = share.memberEntry(1);
      entry->write<uint32_t>(0, entry->read<uint32_t>(0) + 1);
      NetMatching::unlockMember(1);
    }
  };
  std::thread a(writer);
  std::thread b(writer);
  go = true;
  a.join();
  b.join();
  EXPECT_EQ(4000u, share.memberEntry(1)->read<uint32_t>(0));
  NetMatching::lockMember(7); // no such member: nothing
  NetMatching::unlockMember(7);
  NetMatching::lockSession();
  NetMatching::lockSession();
  EXPECT_TRUE(NetMatching::isSessionLocked());
  NetMatching::unlockSession();
  EXPECT_TRUE(NetMatching::isSessionLocked());
  NetMatching::unlockSession();
  EXPECT_FALSE(NetMatching::isSessionLocked());
}

} // namespace

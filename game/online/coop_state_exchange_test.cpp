#include "game/online/coop_state_exchange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/event/script_globals.h"
#include "game/online/testsupport/coop_fixture.h"

namespace {

using Platform::Store::InMemoryP2PHub;
using Platform::Store::P2PFaults;
using Platform::Store::P2PPacket;

std::vector<uint8_t> pattern(uint32_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>(seed + i * 7u);
  return bytes;
}

std::vector<P2PPacket> drain(InMemoryP2PHub& hub, int32_t member) {
  std::vector<P2PPacket> out;
  P2PPacket packet;
  while (hub.endpoint(member)->pollPacket(&packet))
    out.push_back(packet);
  return out;
}

uint8_t kindOf(const P2PPacket& p) { return p.bytes.empty() ? 0xFF : p.bytes[0]; }

void feed(CCoopStateExchange& exchange, const P2PPacket& p) {
  exchange.receive(p.sender, p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
}

// The host's party record fixture.
void hostParty(CoopHostCopy* out) {
  out->partyRecord[0] = 1;
  out->partyRecord[2] = 2;
  out->chrEntries[0][3] = 5;
}

TEST(CoopStateExchange, ProfileStoresSetTheChangedMark) {
  CoopFixture coop(1, 0b11);
  CCmShareData& share = coop.share();
  const std::vector<uint8_t> a = pattern(CCmShareData::kProfileASize, 3);
  const std::vector<uint8_t> b = pattern(CCmShareData::kProfileBSize, 9);
  struct Case {
    const char* name;
    void (*store)(CCmShareData&, const uint8_t*, const uint8_t*);
    bool marked;
  };
  const Case cases[] = {
      {"nothing stored", [](CCmShareData&, const uint8_t*, const uint8_t*) {}, false},
      {"profile A", [](CCmShareData& s, const uint8_t* pa, const uint8_t*) { s.storeMemberProfileA(1, pa); }, true},
      {"profile B", [](CCmShareData& s, const uint8_t*, const uint8_t* pb) { s.storeMemberProfileB(1, pb); }, true},
      {"null block", [](CCmShareData& s, const uint8_t*, const uint8_t*) { s.storeMemberProfileB(1, nullptr); }, false},
      {"record cleared after a store",
       [](CCmShareData& s, const uint8_t* pa, const uint8_t*) {
         s.storeMemberProfileA(1, pa);
         s.clearMemberRecord(1);
       },
       false},
      {"another member's store", [](CCmShareData& s, const uint8_t* pa, const uint8_t*) { s.storeMemberProfileA(2, pa); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    share.clear();
    c.store(share, a.data(), b.data());
    EXPECT_EQ(c.marked, share.takeMemberBlockChanged(1));
    EXPECT_FALSE(share.takeMemberBlockChanged(1)) << "taking clears the mark";
  }
  EXPECT_FALSE(share.takeMemberBlockChanged(-1));
  EXPECT_FALSE(share.takeMemberBlockChanged(4));
}

TEST(CoopStateExchange, CompleteIncomingBlockBecomesThePeerRecordOnce) {
  CoopFixture coop(0, 0b11);
  CCmShareData& share = coop.share();
  EXPECT_FALSE(share.copyIncomingBlockToPeer(1)) << "nothing arrived";
  std::vector<uint8_t> block = pattern(CCmShareData::kMemberBlockSize, 1);
  const uint16_t own = 100, partner = 5;
  std::memcpy(block.data(), &own, 2);
  std::memcpy(block.data() + CCmShareData::kProfileASize + 20, &partner, 2);
  share.storeIncomingMemberBlock(1, block.data());
  EXPECT_TRUE(share.isIncomingBlockComplete(1));
  EXPECT_FALSE(share.isIncomingBlockComplete(2));
  EXPECT_FALSE(share.takeMemberBlockChanged(1)) << "a received block is not this machine's to send";
  ASSERT_TRUE(share.copyIncomingBlockToPeer(1));
  const CmPeerRecord* peer = share.peerRecord(1);
  EXPECT_TRUE(peer->isReceived());
  EXPECT_EQ(own, peer->ownCharaId());
  EXPECT_EQ(partner, peer->partnerCharaId());
  EXPECT_EQ(0, std::memcmp(peer->bytes + CmPeerRecord::kOwnCharaId, block.data(), CCmShareData::kProfileASize));
  EXPECT_EQ(0, std::memcmp(share.memberBlock(1), block.data(), block.size()));
  EXPECT_FALSE(share.copyIncomingBlockToPeer(1)) << "copied once";
  share.storeIncomingMemberBlock(7, block.data());
  EXPECT_FALSE(share.copyIncomingBlockToPeer(7));
  share.storeIncomingMemberBlock(2, block.data());
  share.clearMemberRecord(2);
  EXPECT_FALSE(share.isIncomingBlockComplete(2));
}

// What member 0 (the host) sends in one frame reaches member 1 whatever the
// wire does to the packets' order and count.
TEST(CoopStateExchange, HostFrameRoundTrip) {
  struct Case {
    const char* name;
    P2PFaults faults;
  };
  const Case cases[] = {
      {"clean wire", {}},
      {"duplicated and reordered", {0, 40, 50}},
      {"everything reordered", {0, 0, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoopFixture coop(0, 0b11);
    resetScriptGlobalsForTest();
    setScriptVar(3, 77);
    setScriptFlag(40, true);
    setScriptWorkByte(5, 9);
    InMemoryP2PHub hub;
    hub.endpoint(1);
    hub.setFaults(c.faults, 11);
    CCoopStateExchange host(hub.endpoint(0));
    host.setGameStateSource(hostParty);
    CCmShareData& share = coop.share();
    const std::vector<uint8_t> entry = pattern(CmMemberEntry::kSize, 40);
    std::memcpy(share.memberEntry(0)->bytes, entry.data(), entry.size());
    const std::vector<uint8_t> a = pattern(CCmShareData::kProfileASize, 2);
    share.storeMemberProfileA(0, a.data());
    const std::vector<uint8_t> block(share.memberBlock(0), share.memberBlock(0) + CCmShareData::kMemberBlockSize);
    CoopHostCopy expected;
    host.gatherGameState(&expected);
    EXPECT_EQ(77, expected.scriptGlobals[3]);
    EXPECT_EQ(1u << 8, expected.scriptFlags[1]);
    EXPECT_EQ(9, expected.scriptWork[5]);
    EXPECT_EQ(5, expected.chrEntries[0][3]);

    host.startSession();
    host.sendFrame();
    const std::vector<P2PPacket> packets = drain(hub, 1);
    EXPECT_EQ(1u, host.counters().sent[0]);
    EXPECT_EQ(1u, host.counters().sent[1]);
    EXPECT_EQ(1u, host.counters().sent[2]);

    // The guest's side of the same process: its own view of the shared state.
    share.clear();
    coop.state.localIndex = 1;
    coop.state.isHost = false;
    coop.state.cachedOwnIndex = 1;
    coop.apply();
    CCoopStateExchange guest(hub.endpoint(1));
    for (const P2PPacket& p : packets) {
      EXPECT_EQ(0, p.sender);
      EXPECT_EQ(Platform::Store::kP2PKindState, p.kind);
      feed(guest, p);
    }
    const CCoopStateExchange::Counters got = guest.counters();
    EXPECT_EQ(1u, got.received[0]);
    EXPECT_EQ(1u, got.received[1]);
    EXPECT_EQ(1u, got.received[2]);
    EXPECT_EQ(0u, got.malformed);
    EXPECT_EQ(0, std::memcmp(share.memberEntry(0)->bytes, entry.data(), entry.size()));
    EXPECT_TRUE(share.isIncomingBlockComplete(0));
    EXPECT_EQ(0, std::memcmp(share.memberBlock(0), block.data(), block.size()));
    CoopHostCopy copy;
    EXPECT_TRUE(guest.applyReceived(&copy));
    EXPECT_EQ(0, std::memcmp(&copy, &expected, sizeof expected));
    EXPECT_FALSE(guest.applyReceived(&copy)) << "applied once";
  }
  resetScriptGlobalsForTest();
}

// Later frames: the entry always, the block only when stored again, the game
// state only from the host and only when its bytes changed.
TEST(CoopStateExchange, LaterFramesSendWhatChanged) {
  struct Case {
    const char* name;
    int32_t local;
    void (*between)(CCmShareData&);
    uint32_t entries, blocks, states; // messages of the second frame
  };
  const Case cases[] = {
      {"host, nothing changed", 0, [](CCmShareData&) {}, 1, 0, 0},
      {"host, block stored", 0,
       [](CCmShareData& s) {
         const std::vector<uint8_t> b = pattern(CCmShareData::kProfileBSize, 4);
         s.storeMemberProfileB(0, b.data());
       },
       1, 1, 0},
      {"host, script variable changed", 0, [](CCmShareData&) { setScriptVar(9, 123); }, 1, 0, 1},
      {"guest, script variable changed", 1, [](CCmShareData&) { setScriptVar(9, 123); }, 1, 0, 0},
      {"guest, block stored", 1,
       [](CCmShareData& s) {
         const std::vector<uint8_t> a = pattern(CCmShareData::kProfileASize, 4);
         s.storeMemberProfileA(1, a.data());
       },
       1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoopFixture coop(c.local, 0b11);
    resetScriptGlobalsForTest();
    InMemoryP2PHub hub;
    hub.endpoint(1 - c.local);
    CCoopStateExchange exchange(hub.endpoint(c.local));
    exchange.startSession();
    exchange.sendFrame();
    const std::vector<P2PPacket> first = drain(hub, 1 - c.local);
    const CCoopStateExchange::Counters before = exchange.counters();
    EXPECT_EQ(c.local == 0 ? 1u : 0u, before.sent[2]) << "only the host sends its game state";
    c.between(coop.share());
    exchange.sendFrame();
    const CCoopStateExchange::Counters after = exchange.counters();
    EXPECT_EQ(c.entries, after.sent[0] - before.sent[0]);
    EXPECT_EQ(c.blocks, after.sent[1] - before.sent[1]);
    EXPECT_EQ(c.states, after.sent[2] - before.sent[2]);
    uint32_t kinds[3] = {};
    for (const P2PPacket& p : drain(hub, 1 - c.local))
      if (kindOf(p) < 3)
        ++kinds[kindOf(p)];
    EXPECT_EQ(c.entries, kinds[0]);
    EXPECT_EQ(c.blocks, kinds[1]);
    EXPECT_EQ(c.states, kinds[2]);
  }
  resetScriptGlobalsForTest();
}

TEST(CoopStateExchange, NothingIsSentWithoutOtherMembers) {
  CoopFixture offline;
  InMemoryP2PHub hub;
  hub.endpoint(1);
  CCoopStateExchange exchange(hub.endpoint(0));
  exchange.startSession();
  exchange.sendFrame();
  CoopFixture alone(0, 0b01);
  exchange.sendFrame();
  EXPECT_EQ(0u, hub.pending(1));
  EXPECT_EQ(0u, exchange.counters().sent[0]);
}

// A packet of kind with a whole message of payload bytes.
std::vector<uint8_t> packetOf(CoopStateKind kind, uint32_t generation, uint32_t payload, uint8_t fill = 0x5A) {
  CoopStateHead head;
  head.kind = static_cast<uint8_t>(kind);
  head.generation = generation;
  std::vector<uint8_t> bytes(sizeof head + payload, fill);
  std::memcpy(bytes.data(), &head, sizeof head);
  return bytes;
}

void feed(CCoopStateExchange& exchange, int32_t sender, const std::vector<uint8_t>& bytes) {
  exchange.receive(sender, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

TEST(CoopStateExchange, MalformedPacketsAreDroppedAndCounted) {
  CoopFixture coop(0, 0b11);
  CCoopStateExchange exchange(nullptr);
  struct Case {
    const char* name;
    int32_t sender;
    std::vector<uint8_t> bytes;
  };
  auto edit = [](std::vector<uint8_t> b, uint32_t offset, uint8_t v) {
    b[offset] = v;
    return b;
  };
  const std::vector<uint8_t> entry = packetOf(CoopStateKind::Entry, 1, CmMemberEntry::kSize);
  std::vector<uint8_t> longer = entry;
  longer.push_back(0);
  const Case cases[] = {
      {"empty", 1, {}},
      {"head cut short", 1, std::vector<uint8_t>(entry.begin(), entry.begin() + 7)},
      {"unknown kind", 1, edit(entry, 0, 3)},
      {"reserved byte set", 1, edit(entry, 2, 1)},
      {"generation 0", 1, edit(entry, 4, 0)},
      {"one byte too long", 1, longer},
      {"one byte short", 1, std::vector<uint8_t>(entry.begin(), entry.end() - 1)},
      {"a block the size of an entry", 1, edit(entry, 0, 1)},
      {"from this machine", 0, entry},
      {"sender out of range", 4, entry},
      {"negative sender", -1, entry},
  };
  uint32_t malformed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(coop.share().memberEntry(1)->bytes, 0, CmMemberEntry::kSize);
    feed(exchange, c.sender, c.bytes);
    EXPECT_EQ(++malformed, exchange.counters().malformed);
    const CCoopStateExchange::Counters got = exchange.counters();
    EXPECT_EQ(0u, got.received[0] + got.received[1] + got.received[2]);
    EXPECT_EQ(0, coop.share().memberEntry(1)->bytes[0]);
    EXPECT_FALSE(coop.share().isIncomingBlockComplete(1));
  }
  exchange.receive(1, nullptr, 12);
  EXPECT_EQ(malformed + 1, exchange.counters().malformed);
}

TEST(CoopStateExchange, LateOrRepeatedMessagesAreDropped) {
  CoopFixture coop(0, 0b11);
  CCoopStateExchange exchange(nullptr);
  feed(exchange, 1, packetOf(CoopStateKind::Entry, 5, CmMemberEntry::kSize, 2));
  feed(exchange, 1, packetOf(CoopStateKind::Entry, 4, CmMemberEntry::kSize, 1));
  feed(exchange, 1, packetOf(CoopStateKind::Entry, 5, CmMemberEntry::kSize, 3));
  EXPECT_EQ(2, coop.share().memberEntry(1)->bytes[0]);
  EXPECT_EQ(1u, exchange.counters().received[0]);
  // Generations count per kind: a block of generation 1 still counts.
  feed(exchange, 1, packetOf(CoopStateKind::MemberBlock, 1, CCmShareData::kMemberBlockSize, 7));
  EXPECT_TRUE(coop.share().isIncomingBlockComplete(1));
  EXPECT_EQ(7, coop.share().memberBlock(1)[0]);
}

TEST(CoopStateExchange, GameStateCountsOnlyFromTheHost) {
  CoopFixture coop(2, 0b111);
  CCoopStateExchange exchange(nullptr);
  CoopHostCopy copy;
  feed(exchange, 1, packetOf(CoopStateKind::GameState, 1, sizeof(CoopHostCopy), 0x11));
  EXPECT_FALSE(exchange.applyReceived(&copy));
  EXPECT_EQ(1u, exchange.counters().received[2]);
  feed(exchange, 0, packetOf(CoopStateKind::GameState, 1, sizeof(CoopHostCopy), 0x22));
  EXPECT_FALSE(exchange.applyReceived(nullptr));
  EXPECT_TRUE(exchange.applyReceived(&copy));
  EXPECT_EQ(0x22, copy.partyRecord[0]);
}

} // namespace

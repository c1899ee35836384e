// The command kinds: argument bytes of the packers, the process steps
// against a world of plain characters (creation through the spawner, removal,
// companion spawns with and without a list holder, removal by condition),
// the handle and key callbacks, and the creation record's defaults.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "game/character/chr_spawner.h"
#include "game/character/testsupport/chr_cmd_fixture.h"

namespace {

constexpr uint8_t kQueue = CChrCmdManager::kModeQueue;

class ChrCmdKindsTest : public ::testing::Test, public ChrCmdFixture {
protected:
  // Issues a direct command (fluid when asked) and runs it to its end.
  bool issueAndRun(const ChrCmdDesc& request) {
    if (!executeChrCmdNow(request, kQueue))
      return false;
    commands->drainRequests();
    commands->runLists();
    return true;
  }
  static ChrCmdDesc keyRequest(uint8_t kind, uint32_t key) {
    ChrCmdDesc r;
    r.kind = kind;
    r.flags = ChrCmdDesc::kFlagDirect;
    r.key = key;
    return r;
  }
  static uint32_t key(uint16_t id, bool flag = false, uint8_t owner = 0) {
    return CChrKey::make(owner, flag ? CChrKey::kIdentityFlag : 0, id).value;
  }
};

std::vector<uint32_t> words(const CChrCmdNode& node) {
  std::vector<uint32_t> out(node.argLength / 4);
  std::memcpy(out.data(), node.args, out.size() * 4);
  return out;
}

TEST_F(ChrCmdKindsTest, PackedArgumentBytes) {
  CChrBase* a = addChr(key(21));
  struct Case {
    const char* name;
    ChrCmdDesc request;
    std::vector<uint32_t> words;
  };
  ChrCmdDesc byHandle = keyRequest(2, key(5));
  byHandle.handle = a->selfHandle; // a resolving handle wins over the key
  ChrCmdDesc party = keyRequest(6, key(5));
  party.value = 3;
  party.keyB = key(6);
  party.handleB = a->selfHandle;
  ChrCmdDesc empty;
  empty.kind = 14;
  const Case cases[] = {
      {"kind 2 by key", keyRequest(2, key(5)), {0x201, key(5)}},
      {"kind 2 by handle", byHandle, {0x201, key(21)}},
      {"kind 3", keyRequest(3, 0), {0x301}},
      {"kind 5", keyRequest(5, key(1)), {0x501, key(1)}},
      {"kind 6", party, {0x601, key(5), 3, key(21)}},
      {"kind 12", keyRequest(12, key(9)), {0xC01, key(9)}},
      {"kind 14 of length 0", empty, {0xE01, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChrCmdFluid node;
    EXPECT_EQ(packChrCmd(node, c.request), 0);
    EXPECT_EQ(words(node), c.words);
  }
  {
    SCOPED_TRACE("kind 1 needs a fluid node");
    CChrCreateInfo info;
    info.key = key(44);
    ChrCmdDesc r;
    r.kind = 1;
    r.createInfo = &info;
    CChrCmdFixed fixed;
    EXPECT_EQ(packChrCmd(fixed, r), ChrCmd::kNoMemory);
    CChrCmdFluid fluid;
    ASSERT_EQ(packChrCmd(fluid, r), 0);
    EXPECT_EQ(fluid.argLength, 16 + sizeof(CChrCreateInfo));
    CChrCreateInfo copy;
    std::memcpy(&copy, fluid.args + 16, sizeof copy);
    EXPECT_EQ(copy.key, key(44));
    EXPECT_EQ(std::memcmp(fluid.args + 4, std::vector<uint8_t>(12).data(), 12), 0);
  }
  {
    SCOPED_TRACE("kind 14 longer than a fixed node holds");
    std::vector<uint8_t> data(57, 0xAB);
    ChrCmdDesc r;
    r.kind = 14;
    r.data = data.data();
    r.dataLength = 57;
    CChrCmdFixed fixed;
    EXPECT_EQ(packChrCmd(fixed, r), ChrCmd::kNoMemory);
    CChrCmdFluid fluid;
    EXPECT_EQ(packChrCmd(fluid, r), 0);
    EXPECT_EQ(fluid.argLength, 65u);
  }
}

TEST_F(ChrCmdKindsTest, Kind14CarriesEveryPayloadLengthExactly) {
  // Every length a fixed node holds, and longer ones in a fluid node: the
  // header, the length and the bytes, nothing written past them.
  std::vector<uint8_t> data(300);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(i * 7 + 3);
  for (uint32_t length = 0; length <= 300; length += length < 64 ? 1 : 59) {
    SCOPED_TRACE(length);
    ChrCmdDesc r;
    r.kind = 14;
    r.data = data.data();
    r.dataLength = length;
    std::vector<uint8_t> expected(8 + length);
    const uint32_t prefix[2] = {0xE01, length};
    std::memcpy(expected.data(), prefix, 8);
    std::memcpy(expected.data() + 8, data.data(), length);
    CChrCmdFluid fluid;
    ASSERT_EQ(packChrCmd(fluid, r), 0);
    EXPECT_EQ(std::vector<uint8_t>(fluid.args, fluid.args + fluid.argLength), expected);
    CChrCmdFixed fixed;
    std::memset(fixed.inlineArgs, 0xEE, sizeof fixed.inlineArgs);
    if (length > CChrCmdFixed::kCapacity - 8) {
      EXPECT_EQ(packChrCmd(fixed, r), ChrCmd::kNoMemory);
      continue;
    }
    ASSERT_EQ(packChrCmd(fixed, r), 0);
    EXPECT_EQ(std::vector<uint8_t>(fixed.args, fixed.args + fixed.argLength), expected);
    for (uint32_t i = 8 + length; i < CChrCmdFixed::kCapacity; ++i)
      ASSERT_EQ(fixed.inlineArgs[i], 0xEE) << i;
  }
}

TEST_F(ChrCmdKindsTest, LengthsWhoseTotalWrapsAreRefused) {
  // A length near 2^32 would wrap the packed total to a few bytes and copy
  // the length itself past them.
  uint8_t byte = 0;
  struct Case {
    const char* name;
    uint8_t kind;
    uint32_t length;
  };
  const Case cases[] = {
      {"kind 14, total 0", 14, UINT32_MAX - 7},
      {"kind 14, total 7", 14, UINT32_MAX},
      {"kind 10, total 0", 10, UINT32_MAX - 15},
      {"kind 10, total 15", 10, UINT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChrCmdDesc r;
    r.kind = c.kind;
    r.data = &byte;
    r.dataLength = c.length;
    r.bulletRecord = &byte;
    r.bulletRecordSize = c.length;
    CChrCmdFixed fixed;
    EXPECT_EQ(packChrCmd(fixed, r), ChrCmd::kNoMemory);
    EXPECT_EQ(fixed.argLength, 0u);
    CChrCmdFluid fluid;
    EXPECT_EQ(packChrCmd(fluid, r), ChrCmd::kNoMemory);
    EXPECT_EQ(fluid.args, nullptr);
  }
}

TEST_F(ChrCmdKindsTest, CreateAndRemoveThroughTheSpawner) {
  CChrCreateInfo info;
  info.key = key(50);
  TChrCmdResult<ChrCmdResChara> result;
  CChrCmdHandler handler(nullptr, &result);
  ChrCmdDesc create;
  create.kind = 1;
  create.flags = ChrCmdDesc::kFlagDirect | ChrCmdDesc::kFlagFluid;
  create.createInfo = &info;
  ASSERT_TRUE(handler.execute(create, kQueue));
  EXPECT_FALSE(result.hasResult);
  commands->drainRequests();
  commands->runLists();
  ASSERT_TRUE(result.hasResult);
  CChrBase* made = result.value.handle.get();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getKey(), key(50));
  EXPECT_EQ(world->count(), 1);
  {
    SCOPED_TRACE("the same key again is refused: no result");
    result.hasResult = false;
    ASSERT_TRUE(handler.execute(create, kQueue));
    commands->drainRequests();
    commands->runLists();
    EXPECT_FALSE(result.hasResult);
    EXPECT_EQ(world->count(), 1);
  }
  {
    SCOPED_TRACE("unless the key flag or a chain controller allows it");
    info.keyFlag = 1;
    EXPECT_TRUE(CChrSpawner::create(world.get(), info).get() != nullptr);
    info.keyFlag = 0;
    info.controllerKind = 7;
    EXPECT_TRUE(CChrSpawner::create(world.get(), info).get() != nullptr);
    EXPECT_EQ(world->count(), 3);
  }
  {
    SCOPED_TRACE("removing a missing key answers 58; an existing one goes with what it carries");
    CChrCmdFixed node;
    ASSERT_EQ(packChrCmd(node, keyRequest(2, key(77))), 0);
    EXPECT_EQ(processChrCmd(node), ChrCmd::kNotFound);
    CChrBase* carrier = addChr(key(60));
    CChrBase* carried = addChr(key(61));
    carrier->carriedChrs.set(2, carried->selfHandle);
    carrier->carriedChrs.count = 1;
    const int32_t before = world->count();
    ASSERT_EQ(packChrCmd(node, keyRequest(2, key(60))), 0);
    EXPECT_EQ(processChrCmd(node), 0);
    EXPECT_EQ(world->count(), before - 2);
  }
  {
    SCOPED_TRACE("kind 3 removes every listed character");
    EXPECT_TRUE(issueAndRun(keyRequest(3, 0)));
    EXPECT_EQ(world->count(), 0);
  }
  {
    SCOPED_TRACE("without a world");
    std::unique_ptr<CChrManagerCm> gone = std::move(world);
    CChrCmdFixed node;
    packChrCmd(node, keyRequest(2, key(1)));
    EXPECT_EQ(processChrCmd(node), ChrCmd::kNoManager);
    packChrCmd(node, keyRequest(7, key(1)));
    EXPECT_EQ(processChrCmd(node), ChrCmd::kBadRequest);
    world = std::move(gone);
  }
}

TEST_F(ChrCmdKindsTest, UnsupportedKindsAreReleasedOnTheirFirstRun) {
  std::vector<uint8_t> bullet(400, 1);
  ChrCmdDesc r;
  r.kind = 10;
  r.flags = ChrCmdDesc::kFlagDirect | ChrCmdDesc::kFlagFluid;
  r.bulletRecord = bullet.data();
  r.bulletRecordSize = 400;
  ASSERT_TRUE(executeChrCmdNow(r, kQueue));
  commands->drainRequests();
  commands->runLists();
  EXPECT_EQ(commands->list(0).count(), 0);
  EXPECT_EQ(commands->activePoolNodes(), 0);
  CChrCmdFluid node;
  ASSERT_EQ(packChrCmd(node, r), 0);
  EXPECT_EQ(processChrCmd(node), ChrCmd::kBadRequest);
  r.kind = 11;
  EXPECT_EQ(packChrCmd(node, r), ChrCmd::kBadRequest);
}

TEST_F(ChrCmdKindsTest, CompanionSpawnsDeliverAListOnlyToAListHolder) {
  CChrBase* source = addChr(key(70));
  const int32_t runs = CChrSpawner::companionRuns[0];
  {
    SCOPED_TRACE("with a list holder");
    TChrCmdResult<ChrCmdResCharaList> list;
    CChrCmdHandler handler(nullptr, &list);
    ASSERT_TRUE(handler.execute(keyRequest(7, source->getKey()), kQueue));
    commands->drainRequests();
    commands->runLists();
    EXPECT_TRUE(list.hasResult);
    EXPECT_TRUE(list.value.handles.empty());
  }
  {
    SCOPED_TRACE("without one it still spawns");
    EXPECT_TRUE(issueAndRun(keyRequest(7, source->getKey())));
    EXPECT_EQ(CChrSpawner::companionRuns[0], runs + 2);
  }
  {
    SCOPED_TRACE("a single-character holder takes no list");
    TChrCmdResult<ChrCmdResChara> single;
    CChrCmdHandler handler(nullptr, &single);
    ASSERT_TRUE(handler.execute(keyRequest(12, source->getKey()), kQueue));
    commands->drainRequests();
    commands->runLists();
    EXPECT_FALSE(single.hasResult);
  }
  {
    SCOPED_TRACE("a missing source answers 10");
    CChrCmdFixed node;
    packChrCmd(node, keyRequest(8, key(71)));
    EXPECT_EQ(processChrCmd(node), ChrCmd::kBadRequest);
  }
}

TEST_F(ChrCmdKindsTest, Kind13SparesThePlayer) {
  CChrBase* player = addChr(key(1, true));
  CChrBase* ally = addChr(key(2, true));
  CChrBase* enemy = addChr(key(20000, true));
  enemy->side = CChrBase::kSideEnemy;
  CChrBase* unflagged = addChr(key(3));
  world->setPlayer(player);
  EXPECT_TRUE(issueAndRun(keyRequest(13, 0)));
  EXPECT_TRUE(world->isListed(player));
  EXPECT_TRUE(world->isListed(enemy));
  EXPECT_TRUE(world->isListed(unflagged));
  EXPECT_EQ(world->count(), 3);
  (void)ally; // removed
}

TEST_F(ChrCmdKindsTest, HandleAndKeyCallbacks) {
  CChrBase* a = addChr(key(30));
  CChrBase* linked = addChr(key(31));
  CChrBase* holder = addChr(key(32));
  CChrBase* other = addChr(key(33));
  a->linkedChrHandle = linked->selfHandle;
  other->linkedChrHandle = a->selfHandle; // the carrier test needs a valid link
  holder->carriedChrs.set(0, other->selfHandle);
  const auto removal = [&](uint32_t k) {
    auto node = std::make_unique<CChrCmdFixed>();
    packChrCmd(*node, keyRequest(2, k));
    return node;
  };
  struct Case {
    const char* name;
    uint32_t commandKey;
    CChrBase* chr;
    bool concerned;
  };
  const Case cases[] = {
      {"its own key", key(30), a, true},
      {"another owner", key(30, false, 1), a, false},
      {"its linked character's key", key(31), a, true},
      {"carried by the key's character", key(32), other, true},
      {"no link", key(32), linked, false},
      {"a link, but not carried", key(32), a, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chrCmdConcernsHandle(*removal(c.commandKey), c.chr->selfHandle), c.concerned);
  }
  {
    SCOPED_TRACE("kind 3: characters without a player controller");
    CChrCmdFixed node;
    packChrCmd(node, keyRequest(3, 0));
    EXPECT_TRUE(chrCmdConcernsHandle(node, a->selfHandle));
  }
  {
    SCOPED_TRACE("key equality needs bit 14");
    CChrCmdFixed node;
    packChrCmd(node, keyRequest(8, key(40, true)));
    EXPECT_TRUE(chrCmdConcernsKey(node, key(40, true)));
    EXPECT_FALSE(chrCmdConcernsKey(node, key(40, false)));
    EXPECT_FALSE(chrCmdConcernsKey(node, key(40, true, 2)));
    EXPECT_TRUE(chrCmdConcernsKey(node, key(40, true) | 0x8000u)); // flag bit 7 is not identity
    EXPECT_FALSE(chrCmdConcernsHandle(node, a->selfHandle));       // no handle callback
  }
}

TEST_F(ChrCmdKindsTest, PartyAndPlayerStepsReachTheirLinks) {
  CChrBase* b = addChr(key(4));
  ChrCmdDesc party = keyRequest(6, key(3));
  party.value = 2;
  party.keyB = key(4);
  EXPECT_TRUE(issueAndRun(party));
  const ChrCmdLinkRecord& seen = chrCmdLinkRecord();
  EXPECT_EQ(seen.partyEntries, 1);
  EXPECT_EQ(seen.lastPartyEntry, 4);
  EXPECT_EQ(seen.operatedChanges, 1);
  EXPECT_EQ(seen.lastOperatedKey, b->getKey());
  EXPECT_EQ(seen.partyCommands, 1);
  EXPECT_EQ(seen.lastPartySlot, 2u);
  EXPECT_TRUE(issueAndRun(keyRequest(5, key(1))));
  EXPECT_EQ(seen.playerCreations, 1);
  EXPECT_EQ(seen.lastPlayerKey, key(1));
  CChrCmdFixed node;
  packChrCmd(node, keyRequest(4, key(99)));
  EXPECT_EQ(processChrCmd(node), ChrCmd::kNotFound);
}

TEST(ChrCreateInfo, Defaults) {
  const CChrCreateInfo info;
  EXPECT_EQ(info.key, 0u);
  EXPECT_EQ(info.motionId, -1);
  EXPECT_EQ(info.motionStart, -1);
  EXPECT_EQ(info.category, 1u);
  EXPECT_EQ(info.dataIdA, -1);
  EXPECT_EQ(info.controllerKind, 0xFF);
  EXPECT_EQ(info.valuePair[1], 0xFFFF);
  EXPECT_EQ(info.modelVariants[0], 0xFFFF);
  EXPECT_EQ(info.colour[2], 0xFF);
  EXPECT_EQ(info.enabled, 1);
  EXPECT_EQ(info.transform[2][2], 1.0f);
  EXPECT_EQ(info.transform[3][3], 0.0f);
  EXPECT_EQ(info.reference, -1);
  EXPECT_EQ(info.teamId, -1);
  EXPECT_EQ(info.value7, 0xC0001u);
}

TEST(ChrCmdResult, HoldersTakeOnlyTheirType) {
  TChrCmdResult<ChrCmdResCharaList> list;
  ChrCmdResCharaList record;
  record.handles.resize(3);
  list.takeFrom(record);
  EXPECT_TRUE(list.hasResult);
  EXPECT_EQ(list.value.handles.size(), 3u);
  EXPECT_TRUE(record.handles.empty()); // moved out
  ChrCmdResChara single;
  list.setFromRecord(single);
  EXPECT_FALSE(list.hasResult);
  std::vector<ChrHandle> target;
  ChrCreator::_CChrBuf sink(&target);
  EXPECT_TRUE(sink.reserve(1));
  EXPECT_TRUE(sink.append(ChrHandle{}));
  EXPECT_FALSE(sink.append(ChrHandle{}));
}


TEST(ChrCmdResult, CharaRecordFromBytesAndFromRecord) {
  CChrBase* cell = nullptr;
  ChrCmdResChara sent;
  sent.reserved[0] = 0x5A;
  sent.handle.slot = &cell;
  sent.handle.serial.value = 77;
  uint8_t bytes[sizeof(ChrCmdResChara)];
  std::memcpy(bytes, &sent, sizeof bytes);
  struct Case {
    const char* name;
    uint8_t type;
    uint8_t length;
    bool valid;
    int32_t serial; // of the holder's record afterwards
  };
  const Case cases[] = {
      {"kind 1, length 24: the whole record", 1, 24, true, 77},
      {"kind 1, length 8: the head only", 1, 8, true, -1},
      {"kind 2: refused", 2, 24, false, -1},
      {"kind 0: refused", 0, 24, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TChrCmdResult<ChrCmdResChara> holder;
    holder.hasResult = true;
    bytes[0] = c.type;
    bytes[1] = c.length;
    EXPECT_EQ(holder.setFromBytes(bytes), c.valid ? 1 : 0);
    EXPECT_EQ(holder.hasResult, c.valid);
    EXPECT_EQ(holder.value.handle.serial.value, c.serial);
    if (c.valid) {
      EXPECT_EQ(holder.value.reserved[0], 0x5A);
    }
  }
  {
    SCOPED_TRACE("a list holder takes no bytes");
    TChrCmdResult<ChrCmdResCharaList> list;
    bytes[0] = ChrCmdResCharaList::kType;
    bytes[1] = 24;
    EXPECT_EQ(list.setFromBytes(bytes), 0);
    EXPECT_FALSE(list.hasResult);
  }
  {
    SCOPED_TRACE("record: kind 1 copies, another kind clears");
    TChrCmdResult<ChrCmdResChara> holder;
    holder.setFromRecord(sent);
    EXPECT_TRUE(holder.hasResult);
    EXPECT_EQ(holder.value.handle.slot, &cell);
    ChrCmdResCharaList other;
    holder.setFromRecord(other);
    EXPECT_FALSE(holder.hasResult);
  }
}

} // namespace

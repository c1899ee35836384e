// Received co-op character commands through the command manager's receive
// stage: hate commands reach the received hate list, everything else is left
// to the manager.
#include "game/character/chr_cm_cmd_route.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/ai/hate_commu.h"
#include "game/ai/testsupport/hate_sync_world.h"
#include "game/online/cm_cmd_manager.h"

namespace {

// A guest (member 1) of a session hosted by member 0, with the player, an
// enemy and a hate manager; the handler registered.
class CharaCommandRouteTest : public ::testing::Test, protected HateSyncWorld {
protected:
  CharaCommandRouteTest() : HateSyncWorld({{"player", 1, 0, 0, 0, 1, 1}, {"wolf", 20001, 0, 0, 0, 2, 1}}) {}
  void SetUp() override { ASSERT_TRUE(registerCharaCommandHandler()); }
  void TearDown() override {
    releaseCharaCommandHandler();
    HateCommu::processReceived();
  }

  // A hate command of kind 0 from the player on the wolf, as the host sends it.
  std::vector<uint8_t> hateCommand() const {
    HATE_REQUEST r;
    r.kind = 0;
    r.first = scene->get("player")->selfHandle.copyWithKey();
    r.second = scene->get("wolf")->selfHandle.copyWithKey();
    r.values[0] = 6.0f;
    HateSyncRecord slot = HateCommu::defaultRecord();
    EXPECT_TRUE(HateCommu::packRequest(&slot, r, r.kind));
    std::vector<uint8_t> record(slot.length);
    std::memcpy(record.data(), &slot, record.size());
    return makeCmCommand(HateCommu::kHateCommandId, kPlainRelayed, 0, record);
  }

  static constexpr uint8_t kPlainRelayed = 0x81; // category 4, reliable
};

TEST_F(CharaCommandRouteTest, ReceivedCommandsAreTakenOnlyWhenTheyAreHateCommands) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t received; // nodes in the received hate list after the stage
    int32_t requests;  // hate requests queued after processReceived
  };
  const std::vector<uint8_t> hate21 = hateCommand();
  std::vector<uint8_t> truncated = hate21;
  truncated.resize(14); // the record's length field says 24
  const Case cases[] = {
      {"hate command", hate21, 1, 1},
      {"hate command, short record", truncated, 1, 0},
      {"another command", makeCmCommand(30, kPlainRelayed, 0, {1, 2, 3, 4}), 0, 0},
  };
  CCmCmdManager& manager = coop.manager();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t freeBefore = manager.freeFixedCount();
    ASSERT_TRUE(coop.inject(0, c.bytes));
    manager.receive();
    EXPECT_EQ(c.received, HateCommu::receivedCount());
    EXPECT_EQ(freeBefore - c.received, manager.freeFixedCount());
    EXPECT_EQ(c.received != 0, HateCommu::processReceived());
    EXPECT_EQ(c.requests, hate.requestCount());
    hate.clearRequests();
    // Every node is back in its pool.
    EXPECT_EQ(freeBefore, manager.freeFixedCount());
  }
}

TEST_F(CharaCommandRouteTest, WithoutTheHandlerAHateCommandIsReleased) {
  releaseCharaCommandHandler();
  EXPECT_FALSE(isCharaCommandHandlerLinked());
  CCmCmdManager& manager = coop.manager();
  const uint32_t freeBefore = manager.freeFixedCount();
  ASSERT_TRUE(coop.inject(0, hateCommand()));
  manager.receive();
  EXPECT_EQ(0u, HateCommu::receivedCount());
  EXPECT_EQ(freeBefore, manager.freeFixedCount());
  // Registering again links it once more and it takes the next one.
  ASSERT_TRUE(registerCharaCommandHandler());
  ASSERT_TRUE(registerCharaCommandHandler());
  EXPECT_TRUE(isCharaCommandHandlerLinked());
  ASSERT_TRUE(coop.inject(0, hateCommand()));
  manager.receive();
  EXPECT_EQ(1u, HateCommu::receivedCount());
}

TEST_F(CharaCommandRouteTest, NodesWithoutACommandAreNotTaken) {
  EXPECT_EQ(0, receiveCharaCommand(nullptr));
  CCmCmdFixed empty;
  empty.payload = nullptr;
  EXPECT_EQ(0, receiveCharaCommand(&empty));
}

TEST(CharaCommandRouteOffline, RegisteringNeedsTheCommandManager) {
  CCmCmdManager::destroyInstance();
  EXPECT_FALSE(registerCharaCommandHandler());
  EXPECT_FALSE(isCharaCommandHandlerLinked());
}

} // namespace

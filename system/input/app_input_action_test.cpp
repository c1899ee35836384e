#include "system/input/app_input_action.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "system/file/cri_fs.h"
#include "system/file/sys_file.h"
#include "system/input/input_action.h"
#include "system/input/input_action_fixture.h"
#include "system/input/input_hooks.h"
#include "system/input/input_test_support.h"
#include "system/testsupport/data_folder.h"

namespace {
using namespace Platform::Input;

constexpr uint8_t kCross = 6, kCircle = 5, kHeld = 1, kPressed = 3;

// A game with a local state, local flags and, when set, co-op shared data.
class FakeGame final : public AppInputGameLink {
public:
  bool gameMainExists() override { return exists; }
  int32_t gameMode() override { return mode; }
  float timeRate(uint32_t categoryMask) override {
    lastRateMask = categoryMask;
    return rate;
  }
  bool gashaProcRunning() override { return gasha; }
  const AppInputGameState* localGameState() override { return &local; }
  AppInputFlagStore localFlags() override { return AppInputFlagStore{localFlagWords, 2048}; }
  const AppInputCoopShare* coopShare() override { return coopActive ? &coop : nullptr; }
  void updatePlayerActionConditions() override { ++conditionUpdates; }

  bool flag(const uint32_t* words, int32_t n) const { return (words[n >> 5] >> (n & 31)) & 1u; }

  bool exists = true;
  int32_t mode = 3;
  float rate = 1.0f;
  uint32_t lastRateMask = 0;
  bool gasha = false;
  AppInputGameState local;
  uint32_t localFlagWords[64] = {};
  bool coopActive = false;
  AppInputCoopShare coop;
  AppInputGameState shared;
  uint32_t sharedFlagWords[64] = {};
  int32_t conditionUpdates = 0;
};

void setBit(uint32_t* words, int32_t n) { words[n >> 5] |= 1u << (n & 31); }

class AppInputActionTest : public ::testing::Test {
protected:
  void SetUp() override {
    sysStartInput();
    CSysKeyboard::instance()->stop();
    AppInputAction::setGameLink(&game);
    game.coop.sharedState = &game.shared;
    game.coop.ownFlags = AppInputFlagStore{game.sharedFlagWords, 2048};
  }
  void TearDown() override {
    AppInputAction::release();
    AppInputAction::setGameLink(nullptr);
  }
  // Loads the files from memory and starts the layer.
  void start(const TestActionFile& file, int32_t nameCount = 2) {
    actionBytes = file.build();
    std::vector<uint8_t> names = testNameFile(nameCount, nameCount);
    ASSERT_TRUE(AppInputAction::loadBuffers(actionBytes.data(), static_cast<int64_t>(actionBytes.size()), names.data(),
                                            static_cast<int64_t>(names.size())));
    ASSERT_TRUE(AppInputAction::start());
    CSysInputAction::instance()->setActionSet(0);
  }
  void frame() {
    CSysKeyboard::instance()->pollOnce();
    sysUpdateInput();  // runs the action update after the devices
  }
  void pad(uint32_t buttons) {
    PadSnapshot state;
    state.connected = true;
    state.buttons = buttons;
    modules.input().setPad(0, state);
  }
  // Actions 0..count-1 in set 0, all on Cross held from any device; set 0 does
  // not claim its inputs, so all of them hold together.
  static TestActionFile crossActions(int32_t count) {
    TestActionFile file;
    for (int32_t a = 0; a < count; ++a)
      file.rows.push_back({0, static_cast<uint16_t>(a)});
    file.bindings.assign(count, padBinding(kCross, kHeld, 1));
    return file;
  }
  void shareInputs() { CSysInputAction::instance()->setSetEnabled(0, false); }

  InputModulesScope modules;
  FakeGame game;
  std::vector<uint8_t> actionBytes;
};

TEST_F(AppInputActionTest, StartBuildsTheMappingWorkingCopyAndJob) {
  TestActionFile file;
  for (uint16_t s = 0; s < 40; ++s)
    file.rows.push_back({s, s});
  file.bindings.assign(40, padBinding(kCross, kHeld));
  start(file, 3);
  CSysInputAction* mapping = CSysInputAction::instance();
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(mapping->getNameCount(0), 3);
  int32_t count = 0;
  ASSERT_NE(AppInputAction::getWorkingCopy(&count), nullptr);
  EXPECT_EQ(count, 40);
  for (int32_t s = 0; s < 40; ++s)
    EXPECT_EQ(mapping->isSetEnabled(s), s != 1 && s != 4 && s != 12 && s != 37) << s;
  EXPECT_NE(AppInputAction::getJob(), nullptr);

  // A file that does not load: start fails and the game runs without actions.
  std::vector<uint8_t> bad = offs3Bytes("broken");
  std::vector<uint8_t> names = testNameFile(1, 1);
  ASSERT_TRUE(AppInputAction::loadBuffers(bad.data(), 6, names.data(), static_cast<int64_t>(names.size())));
  EXPECT_FALSE(AppInputAction::start());
  EXPECT_FALSE(AppInputAction::getAction(0, false, false));
  AppInputAction::release();
  EXPECT_FALSE(AppInputAction::start());
  EXPECT_EQ(CSysInputAction::instance(), nullptr);
  EXPECT_FALSE(AppInputAction::getAnalog(0, nullptr, nullptr));
}

TEST_F(AppInputActionTest, LoadFilesReadsBothFilesOrNothing) {
  sysTestDataFolder folder;
  ASSERT_TRUE(folder.write("data/sys/input_action.sia", crossActions(2).build()));
  CSysFile::createInstance();
  ASSERT_NE(CCriFs::instance()->bindDirectoryNormalised(folder.file("data").c_str(), 0), 0);
  EXPECT_FALSE(AppInputAction::loadFiles()); // no name file
  EXPECT_FALSE(AppInputAction::start());
  ASSERT_TRUE(folder.write("data/sys/input_action.str", testNameFile(4, 2)));
  EXPECT_TRUE(AppInputAction::loadFiles());
  EXPECT_TRUE(AppInputAction::start());
  EXPECT_EQ(CSysInputAction::instance()->getActionCount(), 2);
  EXPECT_EQ(CSysInputAction::instance()->getNameCount(1), 2);
  CSysFile::shutdown();
}

TEST_F(AppInputActionTest, GameModeTimeRateAndPresenceGateEveryAction) {
  start(crossActions(1));
  shareInputs();
  pad(kPadCross);
  frame();
  struct Case {
    bool exists;
    float rate;
    int32_t mode;
    bool gasha, inMenu, force, expected;
  };
  const Case cases[] = {
      {true, 1.0f, 3, false, false, false, true},  {true, 1.0f, 2, false, false, false, true},
      {true, 1.0f, 1, false, false, false, false}, {true, 1.0f, 4, false, false, false, false},
      {true, 1.0f, 5, true, false, false, true},   {true, 1.0f, 4, false, true, false, false},
      {true, 1.0f, 0, false, true, false, true},   {true, 1.0f, 6, false, true, false, true},
      {true, 0.0f, 3, false, false, false, false}, {true, -1.0f, 3, false, false, false, false},
      {true, 0.0f, 3, false, false, true, true},   {false, 1.0f, 3, false, false, true, false},
  };
  for (const Case& c : cases) {
    game.exists = c.exists;
    game.rate = c.rate;
    game.mode = c.mode;
    game.gasha = c.gasha;
    EXPECT_EQ(AppInputAction::getAction(0, c.inMenu, c.force), c.expected)
        << "mode " << c.mode << " rate " << c.rate << " inMenu " << c.inMenu << " force " << c.force;
  }
  EXPECT_EQ(game.lastRateMask, AppInputAction::kTimeRateCategory);
  AppInputAction::setGameLink(nullptr);
  EXPECT_FALSE(AppInputAction::getAction(0, true, true));
}

TEST_F(AppInputActionTest, DisabledBitsLockByteAndProgress) {
  TestActionFile file = crossActions(2200);
  start(file);
  shareInputs();
  pad(kPadCross);
  frame();
  ASSERT_TRUE(AppInputAction::getAction(33, false, false));
  setBit(game.local.disabledActions, 5);
  setBit(game.local.disabledActions, 33);
  setBit(game.local.disabledActions, 2105); // beyond the 2104 disabled bits: ignored
  EXPECT_FALSE(AppInputAction::getAction(5, false, false));
  EXPECT_TRUE(AppInputAction::getAction(6, false, false));
  EXPECT_TRUE(AppInputAction::getAction(2105, false, false));
  game.local.progress = 75;
  EXPECT_FALSE(AppInputAction::getAction(33, false, false));
  game.local.progress = 76;
  EXPECT_TRUE(AppInputAction::getAction(33, false, false));
  EXPECT_TRUE(AppInputAction::getAction(172, false, false));
  game.local.action172Lock = 1;
  EXPECT_FALSE(AppInputAction::getAction(172, false, false));
  game.local.action172Lock = 2;
  EXPECT_TRUE(AppInputAction::getAction(172, false, false));
  EXPECT_FALSE(AppInputAction::getAction(2200, false, false));
  EXPECT_FALSE(AppInputAction::getAction(-1, false, false));
}

TEST_F(AppInputActionTest, CoopSessionsReadTheHostsState) {
  start(crossActions(8));
  shareInputs();
  pad(kPadCross);
  frame();
  setBit(game.shared.disabledActions, 7);
  game.coopActive = true;
  struct Case {
    bool inSession, isHost;
    uint8_t owner0, owner1;
    bool readsShared;
  };
  const Case cases[] = {
      {true, false, 0, 0, true},  // a guest reads the host's copy
      {true, true, 0, 1, false},  // the host reads its own
      {false, false, 1, 2, true}, // outside a session, owners differ: the shared copy
      {false, false, 3, 3, false},
  };
  for (const Case& c : cases) {
    game.coop.inSession = c.inSession;
    game.coop.isHost = c.isHost;
    game.coop.owners[0] = c.owner0;
    game.coop.owners[1] = c.owner1;
    EXPECT_EQ(AppInputAction::getAction(7, false, false), !c.readsShared) << c.inSession << c.isHost;
    std::fill(std::begin(game.localFlagWords), std::end(game.localFlagWords), 0u);
    std::fill(std::begin(game.sharedFlagWords), std::end(game.sharedFlagWords), 0u);
    AppInputAction::publishActionFlags();
    const uint32_t* written = c.readsShared ? game.sharedFlagWords : game.localFlagWords;
    const uint32_t* untouched = c.readsShared ? game.localFlagWords : game.sharedFlagWords;
    EXPECT_TRUE(game.flag(written, 1400));
    EXPECT_FALSE(game.flag(untouched, 1400));
  }
}

TEST_F(AppInputActionTest, JobMirrorsActionStatesIntoFlags) {
  TestActionFile file = crossActions(600);
  file.bindings[3] = padBinding(kCross, kPressed, 1);
  file.bindings[511] = padBinding(kCircle, kHeld, 1);
  file.bindings[512] = padBinding(kCircle, kHeld, 1);
  start(file);
  shareInputs();
  setBit(game.localFlagWords, 1399); // neighbours in the same words stay
  setBit(game.localFlagWords, 1912);
  setBit(game.localFlagWords, 1400 + 200); // stale: cleared by the job
  AppInputAction::CInputActionJob* job = AppInputAction::getJob();
  ASSERT_NE(job, nullptr);
  frame();
  job->execute(nullptr, 0, 0);
  EXPECT_FALSE(game.flag(game.localFlagWords, 1400 + 200));
  EXPECT_EQ(game.conditionUpdates, 1);

  pad(kPadCross | kPadCircle);
  frame();
  job->run();
  EXPECT_TRUE(game.flag(game.localFlagWords, 1400));
  EXPECT_TRUE(game.flag(game.localFlagWords, 1403));
  EXPECT_TRUE(game.flag(game.localFlagWords, 1911));
  EXPECT_TRUE(game.flag(game.localFlagWords, 1399));
  EXPECT_TRUE(game.flag(game.localFlagWords, 1912)); // flag of action 512 is not ours: still the old bit
  frame();                                            // Cross still held, no longer pressed
  job->run();
  EXPECT_TRUE(game.flag(game.localFlagWords, 1400));
  EXPECT_FALSE(game.flag(game.localFlagWords, 1403));
  setBit(game.local.disabledActions, 0);
  pad(0);
  frame();
  job->run();
  EXPECT_FALSE(game.flag(game.localFlagWords, 1400));
  EXPECT_FALSE(game.flag(game.localFlagWords, 1911));
  EXPECT_EQ(game.conditionUpdates, 4);
}

TEST_F(AppInputActionTest, ConcurrentWritersOfNeighbouringFlagsAreNotLost) {
  start(crossActions(8));
  shareInputs();
  pad(kPadCross);
  frame();
  // Another thread sets flags 1376..1399 and 1912..1919, which share words
  // with the action flags, while the job clears and sets its range.
  std::atomic<bool> go{false};
  std::thread writer([&] {
    while (!go.load(std::memory_order_acquire)) {
    }
    for (int32_t f = 1376; f < 1400; ++f)
      std::atomic_ref<uint32_t>(game.localFlagWords[f >> 5]).fetch_or(1u << (f & 31));
    for (int32_t f = 1912; f < 1920; ++f)
      std::atomic_ref<uint32_t>(game.localFlagWords[f >> 5]).fetch_or(1u << (f & 31));
  });
  go.store(true, std::memory_order_release);
  for (int32_t i = 0; i < 200; ++i)
    AppInputAction::getJob()->run();
  writer.join();
  for (int32_t f = 1376; f < 1400; ++f)
    EXPECT_TRUE(game.flag(game.localFlagWords, f)) << f;
  for (int32_t f = 1912; f < 1920; ++f)
    EXPECT_TRUE(game.flag(game.localFlagWords, f)) << f;
  for (int32_t f = 1400; f < 1408; ++f)
    EXPECT_TRUE(game.flag(game.localFlagWords, f)) << f;
  EXPECT_FALSE(game.flag(game.localFlagWords, 1408));
}

TEST_F(AppInputActionTest, KeyConfigurationExportApplyAndSetters) {
  TestActionFile file;
  file.rows = {{0, 0}, {0, 1}, {0, 2}, {0, 3}};
  file.bindings = {bothBinding(padBinding(kCross, kHeld), keyBinding(75, kPressed)), padBinding(kCircle, kHeld),
                   padBinding(7, kHeld), padBinding(8, kHeld)};
  file.bindings[0].slot = file.bindings[0].slot2 = 10;
  file.bindings[1].slot = file.bindings[1].slot2 = 1200; // stored as 999
  file.bindings[2].slot = 5, file.bindings[2].slot2 = 6;  // not saved; clears slot 6
  file.bindings[3].slot = file.bindings[3].slot2 = 6;
  start(file);

  AppInputAction::exportKeyConfig();
  AppKeyConfig& config = AppInputAction::savedKeyConfig();
  EXPECT_EQ(config.pad[0].slotId, 10);
  EXPECT_EQ(config.pad[0].id1, kCross);
  EXPECT_EQ(config.pad[0].flags, kAppKeyConfigWhole);
  EXPECT_EQ(config.key[0].id1, 75);
  EXPECT_EQ(config.key[0].query1, kPressed);
  EXPECT_EQ(config.pad[1].slotId, 999);
  EXPECT_EQ(config.pad[2].slotId, -1); // slot 6 cleared by the record whose second slot is 6
  EXPECT_EQ(config.pad[2].id1, 0);
  EXPECT_EQ(config.pad[499].slotId, -1);

  EXPECT_TRUE(AppInputAction::setPadInput(10, 300)); // clamped to 255
  EXPECT_EQ(config.pad[0].id1, 255);
  EXPECT_TRUE(AppInputAction::setKeyInput(1200, -4)); // slot 999, value 0
  EXPECT_EQ(config.key[1].id1, 0);
  EXPECT_TRUE(AppInputAction::isKeyInputChanged(999));
  EXPECT_FALSE(AppInputAction::isKeyInputChanged(10));
  EXPECT_FALSE(AppInputAction::setPadInput(77, 1));

  // Apply: changed entries win over the working copy and reach the mapping;
  // slot 6 finds no entry and takes the first free one.
  config.pad[0].id1 = kCircle; // the player's choice
  AppInputAction::applyKeyConfig();
  int32_t count = 0;
  CSysInputBindingRecord* copy = AppInputAction::getWorkingCopy(&count);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(copy[0].pad.id1, kCircle);
  EXPECT_EQ(copy[1].key.id1, 0);
  EXPECT_EQ(CSysInputAction::instance()->getBinding(0, kSysActionDevicePad)->id1, kCircle);
  // Slot 6 found no entry and took the first free one, which the record whose
  // second slot is 6 then reset.
  EXPECT_EQ(config.pad[2].slotId, 6);
  EXPECT_EQ(config.pad[2].id1, 0);
  EXPECT_EQ(config.pad[2].flags, 0);

  pad(kPadCircle);
  frame();
  EXPECT_TRUE(AppInputAction::getAction(0, false, false));

  // Defaults come back from the action file into the mapping and the copy.
  ASSERT_TRUE(AppInputAction::resetKeyConfig());
  copy = AppInputAction::getWorkingCopy(&count);
  EXPECT_EQ(copy[0].pad.id1, kCross);
  EXPECT_EQ(CSysInputAction::instance()->getBinding(0, kSysActionDevicePad)->id1, kCross);
}

} // namespace

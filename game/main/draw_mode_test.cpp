// Draw-mode requests and the status machine, the two blur objects, game
// speed and the difficulty rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "game/character/chr_manager.h"
#include "game/event/script_globals.h"
#include "game/main/draw_mode_status.h"
#include "game/main/field_fake_world.h"
#include "game/main/field_world.h"
#include "game/main/game_spine.h"
#include "game/main/loop_jobs.h"
#include "system/render/screen_blur.h"

namespace {

class DrawModeTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetScreenBlurSettings();
    setPostEffectFactors(1.125f, 1.2f);
    setGameSpeedHeld(false);
    setDrawModeSerialCounter(0);
    game.setupWorld();
    ASSERT_NE(game.fieldWorld, nullptr);
    ASSERT_NE(game.fieldWorld->mixer, nullptr);
  }
  void TearDown() override {
    resetScreenBlurSettings();
    setGameSpeedHeld(false);
  }
  CTimeScaleMixer& mixer() { return *game.fieldWorld->mixer; }
  // Request and apply a mode.
  void enter(int32_t mode, float value = 0.0f) {
    ASSERT_EQ(game.requestDrawMode(mode, value).code, 0);
    game.stepDrawModeStatus();
    ASSERT_EQ(game.getDrawMode(), mode);
  }

  CFakeFieldWorld fake;
  CGameMain game;
};

TEST_F(DrawModeTest, StatesEightToTenRefuseEveryRequest) {
  for (uint8_t state : {8, 9, 10}) {
    game.drawModeStatus.state = state;
    for (int32_t mode : {0, 1, 4, 5, 6, 7, 8}) {
      const DrawModeResult result = game.requestDrawMode(mode, 1.0f);
      EXPECT_EQ(result.serial, -1) << int(state) << " " << mode;
      EXPECT_EQ(result.code, 26) << int(state) << " " << mode;
    }
    EXPECT_EQ(game.drawModeStatus.pending, CGameDrawModeStatus::kNoPending);
  }
  game.drawModeStatus.state = 0;
  EXPECT_EQ(game.requestDrawMode(11, 0.0f).code, 26); // no such state
}

TEST_F(DrawModeTest, AnAcceptedRequestIsPendingUntilTheLoopStep) {
  const DrawModeResult first = game.requestDrawMode(4, 2.5f);
  EXPECT_EQ(first.code, 0);
  EXPECT_EQ(first.serial, 1);
  EXPECT_EQ(game.drawModeSerial, 1);
  EXPECT_FLOAT_EQ(game.drawModeValue, 2.5f);
  EXPECT_FALSE(game.isDrawMode(4));
  EXPECT_EQ(game.getDrawMode(), 0);
  game.stepDrawModeStatus();
  EXPECT_TRUE(game.isDrawMode(4));
  EXPECT_FALSE(game.isDrawModeOne());
  EXPECT_EQ(game.drawModeStatus.serialInUse, 1);
  EXPECT_EQ(game.drawModeStatus.requestedSerial, -1);
  // A pending change to another mode: no longer "in" mode 4.
  EXPECT_EQ(game.requestDrawMode(8, 0.0f).serial, 2);
  EXPECT_FALSE(game.isDrawMode(4));
  game.stepDrawModeStatus();
  EXPECT_TRUE(game.isDrawModeEight());
}

TEST_F(DrawModeTest, TheSerialAfter0x7FFFFFFFIsZero) {
  setDrawModeSerialCounter(0x7FFFFFFE);
  EXPECT_EQ(game.requestDrawMode(1, 0.0f).serial, 0x7FFFFFFF);
  EXPECT_EQ(game.requestDrawMode(1, 0.0f).serial, 0);
  EXPECT_EQ(game.requestDrawMode(1, 0.0f).serial, 1);
}

TEST_F(DrawModeTest, RequestsFromSeveralThreadsEachGetTheirOwnSerial) {
  constexpr int32_t kThreads = 4, kEach = 400;
  std::vector<std::vector<int32_t>> serials(kThreads);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int32_t i = 0; i < kEach; ++i) {
        serials[static_cast<size_t>(t)].push_back(game.requestDrawMode(t % 2 == 0 ? 1 : 4, static_cast<float>(t)).serial);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::set<int32_t> all;
  for (const std::vector<int32_t>& list : serials) {
    all.insert(list.begin(), list.end());
  }
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), kThreads * kEach);
  // The stored pair is the last request's, the same the status holds.
  EXPECT_EQ(game.drawModeSerial, kThreads * kEach);
  EXPECT_EQ(game.drawModeStatus.requestedSerial, game.drawModeSerial);
  EXPECT_FLOAT_EQ(game.drawModeStatus.requestedValue, game.drawModeValue);
}

TEST_F(DrawModeTest, StateZeroFromStateTwoChangesNothing) {
  game.drawModeStatus.state = 2;
  game.drawModeStatus.serialInUse = 7;
  mixer().setEntry(0, 0.3f, 0.4f);
  setPostEffectFactors(0.5f, 0.5f);
  enter(0);
  EXPECT_EQ(game.drawModeStatus.serialInUse, 7);
  EXPECT_FLOAT_EQ(mixer().factor(0), 0.3f);
  EXPECT_FLOAT_EQ(mixer().second(0), 0.4f);
  EXPECT_FLOAT_EQ(displayPostEffectFactors().first, 0.5f);
}

TEST_F(DrawModeTest, LeavingAModeRestoresTheMixerAndPostEffects) {
  struct Case {
    bool ability;
    float first, second;
  };
  for (const Case& c : {Case{false, 1.125f, 1.2f}, Case{true, 0.9125f, 1.6f}}) {
    fake.abilities = c.ability ? std::vector<int32_t>{148} : std::vector<int32_t>{};
    enter(6);
    EXPECT_FLOAT_EQ(mixer().percentage, 0.5f);
    EXPECT_FLOAT_EQ(displayPostEffectFactors().first, 0.7f);
    enter(0);
    EXPECT_EQ(game.drawModeStatus.serialInUse, -1);
    EXPECT_FLOAT_EQ(mixer().percentage, 1.0f);
    EXPECT_FLOAT_EQ(mixer().factor(0), 1.0f);
    EXPECT_FLOAT_EQ(displayPostEffectFactors().first, c.first);
    EXPECT_FLOAT_EQ(displayPostEffectFactors().second, c.second);
  }
}

TEST_F(DrawModeTest, SlowMotionFollowsTheGameSpeedAndItsHold) {
  CChrBase player;
  // The player is a listed character: the manager keeps its handle.
  ASSERT_TRUE(game.chrManager->insertChr(&player));
  game.chrManager->setPlayer(&player);
  game.gameSpeedFactors[0] = game.gameSpeedFactors[1] = 0.5f;
  game.gameSpeedThird = 0.75f;
  enter(1, 3.0f);
  EXPECT_FLOAT_EQ(game.drawModeStatus.valueInUse, 3.0f);
  EXPECT_FLOAT_EQ(mixer().factor(0), 0.5f);
  EXPECT_FLOAT_EQ(mixer().second(0), 0.75f);
  EXPECT_EQ(fake.playerTimes, (std::vector<float>{0.5f}));
  toggleGameSpeedHold(&game);
  EXPECT_FLOAT_EQ(mixer().factor(0), 0.0f);
  EXPECT_EQ(fake.playerTimes.back(), 0.0f);
  toggleGameSpeedHold(&game);
  EXPECT_FLOAT_EQ(mixer().factor(0), 0.5f);
  // Full speed restarts the player's time instead.
  enter(0);
  game.gameSpeedFactors[0] = game.gameSpeedFactors[1] = 1.0f;
  fake.playerTimes.clear();
  enter(1);
  EXPECT_EQ(fake.playerTimes, (std::vector<float>{-1.0f}));
  // The slow-motion selector 2.0 counts the value down by the frame step.
  fake.slowMotion = 2.0f;
  game.drawModeStatus.valueInUse = 1.5f;
  game.stepDrawModeStatus();
  EXPECT_FLOAT_EQ(game.drawModeStatus.valueInUse, 0.5f);
  game.stepDrawModeStatus();
  EXPECT_FLOAT_EQ(game.drawModeStatus.valueInUse, 0.0f);
  game.chrManager->setPlayer(nullptr);
}

TEST_F(DrawModeTest, TheFinishModesResetTheMixer) {
  enter(4);
  mixer().setEntry(0, 0.2f, 0.2f);
  mixer().percentage = 0.3f;
  enter(8);
  EXPECT_FLOAT_EQ(mixer().factor(0), 1.0f);
  EXPECT_FLOAT_EQ(mixer().percentage, 1.0f);
  EXPECT_FLOAT_EQ(displayPostEffectFactors().first, 1.125f);
  EXPECT_EQ(game.requestDrawMode(0, 0.0f).code, 26);
}

TEST_F(DrawModeTest, ACancelledRequestTakesTheStatusBackToZero) {
  enter(5);
  EXPECT_TRUE(game.cancelDrawModeRequest());
  game.stepDrawModeStatus();
  EXPECT_EQ(game.getDrawMode(), 0);
  EXPECT_EQ(game.drawModeSerial, -1);
  // Nothing stored: nothing to cancel, the status keeps its state.
  enter(4);
  game.drawModeSerial = -1;
  EXPECT_TRUE(game.cancelDrawModeRequest());
  game.stepDrawModeStatus();
  EXPECT_EQ(game.getDrawMode(), 4);
}

TEST_F(DrawModeTest, TheMapLeaveCancelsTheRequestAndResetsTheBlur) {
  enter(5);
  game.blurEnvelope.mode = CScreenBlurEnvelope::kHold;
  ASSERT_GT(game.blurFocus.priority, 0);
  game.leaveMap();
  game.stepDrawModeStatus();
  EXPECT_EQ(game.getDrawMode(), 0);
  EXPECT_EQ(game.blurFocus.priority, 0);
  EXPECT_EQ(game.blurEnvelope.mode, CScreenBlurEnvelope::kOff);
}

TEST_F(DrawModeTest, TheLoopJobsStepTheStatusAndTheBlur) {
  ASSERT_EQ(game.requestDrawMode(5, 0.0f).code, 0);
  CGameMain::setInstance(&game);
  ASSERT_TRUE(game.createLoopJobs());
  game.loopJobs[5]->execute(0, 1);
  EXPECT_EQ(game.getDrawMode(), 5);
  // The blur loop job ages the focus blur: a three-frame blur ends.
  const float at[2] = {1.0f, 1.0f};
  resetScreenBlurSettings();
  ASSERT_EQ(game.blurFocus.startAt(at, 3.0f, 1.0f, 1.0f, 1000), 0);
  for (int32_t i = 0; i < 3; ++i) {
    game.loopJobs[1]->execute(0, 1);
  }
  EXPECT_EQ(game.blurFocus.priority, 0);
  game.releaseLoopJobs();
  CGameMain::setInstance(nullptr);
}

// ---- blur

class ScreenBlurTest : public ::testing::Test {
protected:
  void SetUp() override { resetScreenBlurSettings(); }
  void TearDown() override { resetScreenBlurSettings(); }
  CFakeFieldWorld fake;
};

TEST_F(ScreenBlurTest, ALowerPriorityIsRefusedWhileTheBlurMoves) {
  CScreenBlurFocus focus;
  const float at[2] = {100.0f, 200.0f};
  ASSERT_EQ(focus.startCentred(-1.0f, 30.0f, 30.0f, 400), 0);
  ASSERT_TRUE(isScreenBlurMoving());
  EXPECT_EQ(focus.startAt(at, 10.0f, 5.0f, 5.0f, 300), 26);
  EXPECT_EQ(focus.priority, 400);
  EXPECT_EQ(focus.centred, 1);
  EXPECT_EQ(focus.startAt(at, 10.0f, 5.0f, 5.0f, 500), 0);
  // Once the strength has arrived the lower priority is taken.
  while (isScreenBlurMoving()) {
    stepScreenBlur();
  }
  EXPECT_EQ(focus.startAt(at, 10.0f, 5.0f, 5.0f, 301), 0);
  EXPECT_EQ(focus.priority, 300); // the lowest bit cleared
  EXPECT_FLOAT_EQ(screenBlurSettings().centre[1], (1080.0f - 200.0f) / 1080.0f);
  // Locked: refused at any priority.
  screenBlurSettings().locked = 1;
  EXPECT_EQ(focus.startCentred(1.0f, 1.0f, 1.0f, 1000), 26);
}

class FollowerStub : public CScreenBlurFocus::Follower {
public:
  bool position(float out[2]) override {
    out[0] = at[0];
    out[1] = at[1];
    return true;
  }
  void blurEnded(int32_t frames) override { ended = frames; }
  float at[2] = {10.0f, 20.0f};
  int32_t ended = -1;
};

TEST_F(ScreenBlurTest, AnEndlessBlurStaysAndFollows) {
  CScreenBlurFocus focus;
  FollowerStub follower;
  const float at[2] = {10.0f, 20.0f};
  ASSERT_EQ(focus.startAt(at, -1.0f, 30.0f, 4.0f, 400), 0);
  focus.follower = &follower;
  for (int32_t i = 0; i < 500; ++i) {
    focus.update(1.0f);
  }
  EXPECT_FLOAT_EQ(focus.timeLeft, -1.0f);
  EXPECT_EQ(focus.priority, 400);
  EXPECT_FLOAT_EQ(focus.fadeTime, 0.0f);
  follower.at[0] = 300.0f;
  focus.update(1.0f);
  EXPECT_FLOAT_EQ(focus.position[0], 300.0f);
  EXPECT_FLOAT_EQ(focus.timeLeft, -1.0f);
  EXPECT_EQ(follower.ended, -1);
  focus.stop(10.0f, true);
  EXPECT_EQ(focus.priority, 0);
  EXPECT_FLOAT_EQ(focus.timeLeft, 0.0f);
}

TEST_F(ScreenBlurTest, ATimedBlurEndsAndReleasesItsFollower) {
  CScreenBlurFocus focus;
  FollowerStub follower;
  const float at[2] = {10.0f, 20.0f};
  ASSERT_EQ(focus.startAt(at, 3.0f, 30.0f, 4.0f, 400), 0);
  focus.follower = &follower;
  focus.update(1.0f);
  focus.update(1.0f);
  EXPECT_EQ(follower.ended, -1);
  focus.update(1.0f);
  EXPECT_EQ(follower.ended, 10);
  EXPECT_EQ(focus.follower, nullptr);
  EXPECT_EQ(focus.priority, 0);
  EXPECT_FLOAT_EQ(screenBlurSettings().target, 0.0f);
  // A start with time 0 runs one frame.
  ASSERT_EQ(focus.startCentred(0.0f, 1.0f, 1.0f, 2), 0);
  EXPECT_FLOAT_EQ(focus.timeLeft, 1.0f);
}

TEST_F(ScreenBlurTest, TheEnvelopeRisesHoldsAndFalls) {
  CScreenBlurEnvelope envelope;
  envelope.mode = CScreenBlurEnvelope::kRise;
  envelope.start = 0.0f;
  envelope.peak = 10.0f;
  envelope.timeLeft = envelope.total = 10.0f;
  envelope.holdTime = 3.0f;
  EXPECT_FLOAT_EQ(envelope.value(), 0.0f);
  for (int32_t i = 0; i < 5; ++i) {
    envelope.update(1.0f);
  }
  EXPECT_FLOAT_EQ(envelope.value(), 5.0f);
  EXPECT_EQ(screenBlurSettings().flag, 1);
  EXPECT_FLOAT_EQ(screenBlurSettings().params[0], 5.0f);
  for (int32_t i = 0; i < 5; ++i) {
    envelope.update(1.0f);
  }
  EXPECT_EQ(envelope.mode, CScreenBlurEnvelope::kHold);
  EXPECT_FLOAT_EQ(envelope.value(), 10.0f);
  for (int32_t i = 0; i < 3; ++i) {
    envelope.update(1.0f);
  }
  EXPECT_EQ(envelope.mode, CScreenBlurEnvelope::kFall);
  EXPECT_FLOAT_EQ(envelope.total, 10.0f);
  for (int32_t i = 0; i < 10; ++i) {
    envelope.update(1.0f);
  }
  EXPECT_EQ(envelope.mode, CScreenBlurEnvelope::kOff);
  EXPECT_EQ(screenBlurSettings().flag, 0);
  EXPECT_FLOAT_EQ(screenBlurSettings().params[0], 0.0f);
}

// ---- game speed and difficulty

TEST(GameSpeed, AdjustsInStepsOfFiveWithinZeroToHundred) {
  CFakeFieldWorld fake;
  CGameMain game;
  struct Case {
    int32_t from;
    bool up;
    int32_t to;
  };
  for (const Case& c : {Case{3, false, 0}, Case{98, true, 100}, Case{50, true, 55}, Case{50, false, 45},
                        Case{0, false, 0}, Case{100, true, 100}}) {
    game.gameSpeedPercent = c.from;
    adjustGameSpeed(&game, c.up);
    EXPECT_EQ(game.gameSpeedPercent, c.to) << c.from << " " << c.up;
    EXPECT_FLOAT_EQ(game.gameSpeedFactors[0], static_cast<float>(c.to) / 100.0f);
    EXPECT_FLOAT_EQ(game.gameSpeedFactors[1], static_cast<float>(c.to) / 100.0f);
  }
}

TEST(GameSpeed, TheTimeStopModeTakesThePercentageUnlessHeld) {
  CFakeFieldWorld fake;
  CGameMain game;
  game.setupWorld();
  setGameSpeedHeld(false);
  game.gameSpeedPercent = 60;
  ASSERT_EQ(game.requestDrawMode(4, 0.0f).code, 0);
  game.stepDrawModeStatus();
  CTimeScaleMixer& mixer = *game.fieldWorld->mixer;
  EXPECT_FLOAT_EQ(mixer.percentage, 0.6f);
  adjustGameSpeed(&game, true);
  EXPECT_FLOAT_EQ(mixer.percentage, 0.65f);
  toggleGameSpeedHold(&game);
  EXPECT_FLOAT_EQ(mixer.percentage, 0.0f);
  adjustGameSpeed(&game, true); // held: stored, not applied
  EXPECT_FLOAT_EQ(mixer.percentage, 0.0f);
  toggleGameSpeedHold(&game);
  EXPECT_FLOAT_EQ(mixer.percentage, 0.7f);
  setGameSpeedHeld(false);
}

TEST(Difficulty, ScalesExactlyByTheRule) {
  struct Case {
    int32_t value, difficulty, scaled;
  };
  const Case cases[] = {
      {10, 1, 22},  {10, 2, 45},  {25, 1, 40},  {25, 2, 68},   {50, 1, 70},  {100, 1, 130}, {-7, 1, 2},
      {-7, 2, 20},  {0, 1, 10},   {0, 2, 30},   {1, 1, 12},    {1, 2, 32},   {5, 1, 16},    {77, 0, 77},
      {77, 3, 77},  {-5, 1, 4},   {-1, 2, 29},  {2000000000, 1, 2147483647}, {-2000000000, 2, -2147483648},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scaleByDifficulty(c.value, c.difficulty), c.scaled) << c.value << " at " << c.difficulty;
  }
}

TEST(Difficulty, IsScriptWorkByte4AndRefusesAboveTwo) {
  CGameMain game; // binds the script globals
  const uint8_t kept = getScriptWorkByte(4);
  EXPECT_EQ(setDifficulty(2), 0);
  EXPECT_EQ(getDifficulty(), 2);
  EXPECT_EQ(scaleByDifficulty(10), 45);
  EXPECT_EQ(setDifficulty(3), 10);
  EXPECT_EQ(getDifficulty(), 2);
  setScriptWorkByte(4, kept);
}

} // namespace

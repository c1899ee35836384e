// The status machine's change protocol, reservations, forced changes and the
// step runner, through a status that records every handler it gets.
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/character/status/chr_status_base.h"

namespace {

struct Owner {
  std::vector<std::string> calls;
};

// Records handlers; checks answer what the test sets.
class RecordingStatus final : public TChrStatusBase<Owner> {
public:
  uint8_t checkChangeStatus(StatusSet, Owner& o) override {
    o.calls.push_back("checkChange");
    return changeAnswer;
  }
  uint8_t checkChangeSubStatus(StatusSet, Owner& o) override {
    o.calls.push_back("checkSub");
    return subAnswer;
  }
  uint8_t checkSameStatus(StatusSet, Owner& o) override {
    o.calls.push_back("checkSame");
    return sameAnswer;
  }
  void onStatusChanged(uint8_t s, uint8_t sub, Owner& o) override {
    o.calls.push_back("changed " + std::to_string(s) + "," + std::to_string(sub));
  }
  void onSubStatusChanged(uint8_t sub, Owner& o) override { o.calls.push_back("sub " + std::to_string(sub)); }
  void onSameStatus(uint8_t s, uint8_t sub, Owner& o) override {
    o.calls.push_back("same " + std::to_string(s) + "," + std::to_string(sub));
  }
  void onEnabledChanged(bool old, Owner& o) override { o.calls.push_back(old ? "enabled was 1" : "enabled was 0"); }
  int8_t getStateCount() const override { return stateCount; }
  bool step(Owner& o) override {
    ++steps;
    o.calls.push_back("step");
    if (advanceTo >= 0 && current.state != advanceTo) {
      setStatusSet(StatusSet::make(static_cast<uint8_t>(advanceTo), 0));
      return true;
    }
    return stepAnswer;
  }
  void prepareStep(Owner&) override { ++prepares; }

  uint8_t changeAnswer = 0, subAnswer = 0, sameAnswer = 0;
  int8_t stateCount = 10;
  bool stepAnswer = false;
  int32_t advanceTo = -1;
  int32_t steps = 0, prepares = 0;
};

TEST(StatusSet, IsTwoBytesAndOneWord) {
  StatusSet s = StatusSet::make(0x12, 0x34);
  EXPECT_EQ(s.word, 0x3412);
  EXPECT_EQ(sizeof(StatusSet), 2u);
  RecordingStatus status;
  EXPECT_EQ(status.current.word, 0xFFFF);
  EXPECT_EQ(status.previous.word, 0xFFFF);
  EXPECT_EQ(status.reserved.word, 0xFEFE);
  EXPECT_EQ(status.stepCount, 0);
  EXPECT_TRUE(status.isEnabled());
}

// Which check and which handler a request gets, from a current pair (2, 1).
TEST(StatusProtocol, RequestCallsTheMatchingCheckAndOneHandler) {
  struct Case {
    StatusSet request;
    std::vector<std::string> calls;
    uint16_t previousAfter;
  };
  const Case cases[] = {
      {StatusSet::make(3, 0), {"checkChange", "changed 2,1"}, 0x0102},
      {StatusSet::make(2, 1), {"checkSame", "same 2,1"}, 0xFFFF},
      {StatusSet::make(2, 5), {"checkSub", "sub 1"}, 0x0102},
  };
  for (const Case& c : cases) {
    RecordingStatus s;
    Owner o;
    s.setStatusSet(StatusSet::make(2, 1));
    s.previous.word = 0xFFFF;
    EXPECT_EQ(s.requestStatus(c.request, o), 0);
    EXPECT_EQ(o.calls, c.calls) << int(c.request.state) << "," << int(c.request.subState);
    EXPECT_EQ(s.current, c.request);
    EXPECT_EQ(s.previous.word, c.previousAfter);
  }
}

TEST(StatusProtocol, ARefusalIsAnsweredUnchangedAndChangesNothing) {
  RecordingStatus s;
  Owner o;
  s.setStatusSet(StatusSet::make(1, 0));
  s.changeAnswer = 18;
  EXPECT_EQ(s.requestStatus(StatusSet::make(4, 0), o), 18);
  EXPECT_EQ(s.current, StatusSet::make(1, 0));
  EXPECT_EQ(o.calls, std::vector<std::string>{"checkChange"});
  // A value whose low three bits are clear is not a refusal for the callers.
  EXPECT_FALSE(isStatusRefused(8));
  EXPECT_TRUE(isStatusRefused(18));
}

TEST(StatusReservation, FirstWinsUntilAppliedAndARefusedApplyRetries) {
  RecordingStatus s;
  Owner o;
  EXPECT_EQ(s.reserveStatus(StatusSet::make(3, 1), o), 0);
  EXPECT_EQ(s.reserveStatus(StatusSet::make(4, 0), o), 1);
  EXPECT_EQ(s.reserved, StatusSet::make(3, 1));
  // Only a reservation pending: active.
  EXPECT_TRUE(s.isActive());
  EXPECT_TRUE(s.isActiveOrReserved(true));
  EXPECT_FALSE(s.isActiveOrReserved(false));

  s.changeAnswer = 1;
  s.applyReserved(o);
  EXPECT_EQ(s.reserved, StatusSet::make(3, 1));  // still pending
  EXPECT_EQ(s.current.word, 0xFFFF);
  s.changeAnswer = 0;
  s.applyReserved(o);
  EXPECT_EQ(s.current, StatusSet::make(3, 1));
  EXPECT_EQ(s.reserved.word, 0xFEFE);
  // Nothing reserved: nothing happens.
  o.calls.clear();
  s.applyReserved(o);
  EXPECT_TRUE(o.calls.empty());
}

TEST(StatusReservation, ForceStoresARefusedPairWithoutHandlersAndClearsTheReservation) {
  RecordingStatus s;
  Owner o;
  s.setStatusSet(StatusSet::make(1, 2));
  s.reserveStatus(StatusSet::make(6, 0), o);
  s.changeAnswer = 1;
  o.calls.clear();
  EXPECT_EQ(s.forceStatus(5, 3, o), 1);
  EXPECT_EQ(s.current, StatusSet::make(5, 3));
  EXPECT_EQ(s.previous, StatusSet::make(1, 2));
  EXPECT_EQ(s.reserved.word, 0xFEFE);
  EXPECT_EQ(o.calls, std::vector<std::string>{"checkChange"});
  // Accepted: the handler runs.
  s.changeAnswer = 0;
  o.calls.clear();
  EXPECT_EQ(s.forceStatus(7, 0, o), 0);
  EXPECT_EQ(o.calls, (std::vector<std::string>{"checkChange", "changed 5,3"}));
}

TEST(StatusRunner, StopsAfter32StepsAtNoneAndOnOutOfRangeStates) {
  struct Case {
    uint8_t state;
    int8_t count;
    bool answer;
    int32_t steps;
    int32_t prepares;
    int8_t counter;
    uint16_t after;
  };
  const Case cases[] = {
      {1, 10, true, 32, 32, 32, 0x0001},   // always true: 32 steps
      {1, 10, false, 1, 1, 0, 0x0001},     // false: one step
      {0xFF, 10, true, 0, 1, 0, 0x00FF},   // none: no step, pair untouched
      {10, 10, true, 0, 1, 0, 0xFFFF},     // at the count: reset to none
      {0x80, 10, true, 0, 1, 0, 0xFFFF},   // below -1 as a signed byte
      {3, 0, true, 0, 1, 0, 0xFFFF},       // the default count of 0
  };
  for (const Case& c : cases) {
    RecordingStatus s;
    Owner o;
    s.stateCount = c.count;
    s.stepAnswer = c.answer;
    s.setStatusSet(StatusSet::make(c.state, 0));
    s.previous.word = 0xFFFF;
    s.run(o);
    EXPECT_EQ(s.steps, c.steps) << int(c.state);
    EXPECT_EQ(s.prepares, c.prepares) << int(c.state);
    EXPECT_EQ(s.stepCount, c.counter) << int(c.state);
    EXPECT_EQ(s.current.word, c.after) << int(c.state);
    // The runner's reset calls no handler.
    for (const std::string& call : o.calls)
      EXPECT_EQ(call, "step");
  }
}

TEST(StatusRunner, AStepThatChangesTheStateLetsTheNextStateStepInTheSameRun) {
  RecordingStatus s;
  Owner o;
  s.setStatusSet(StatusSet::make(1, 0));
  s.advanceTo = 2;
  s.run(o);
  EXPECT_EQ(s.steps, 2);
  EXPECT_EQ(s.current, StatusSet::make(2, 0));
}

// A status whose steps follow a script (each moves to a given pair, may set
// the step counter, and answers a given result); its reset may be refused.
// Every hook is logged with the pair it saw.
class ScriptedStatus final : public TChrStatusBase<Owner> {
public:
  struct Entry {
    uint8_t state;
    bool answer;
    int8_t counter;  // -1: leave the step counter alone
  };
  ScriptedStatus(int8_t count, bool fixedRunner) : m_count(count) {
    if (fixedRunner)
      runnerStateCount = count;
  }
  int8_t getStateCount() const override { return m_count; }
  void prepareStep(Owner& o) override { o.calls.push_back("prepare " + std::to_string(current.word)); }
  void setStatusSet(StatusSet pair) override {
    owner->calls.push_back("set " + std::to_string(pair.word));
    if (!(refuseReset && pair.word == StatusSet::kNoneWord))
      TChrStatusBase<Owner>::setStatusSet(pair);
  }
  bool step(Owner& o) override {
    o.calls.push_back("step " + std::to_string(current.word) + " " + std::to_string(stepCount));
    if (m_next >= script.size())
      return false;
    const Entry e = script[m_next++];
    current = StatusSet::make(e.state, 0);
    if (e.counter >= 0)
      stepCount = e.counter;
    return e.answer;
  }

  std::vector<Entry> script;
  bool refuseReset = false;
  Owner* owner = nullptr;

private:
  int8_t m_count;
  size_t m_next = 0;
};

// The holder loop's direct run of a fixed-count status against the plain
// runner that asks the count before each step: the same hooks in the same
// order and the same pairs and counter afterwards, for random scripts.
TEST(StatusRunner, TheFixedCountRunMatchesThePlainRunner) {
  std::mt19937 random(20261217u);
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  for (int32_t trial = 0; trial < 3000; ++trial) {
    const auto count = static_cast<int8_t>(pick(4) == 0 ? pick(128) : pick(12));
    auto anyState = [&]() -> uint8_t {
      switch (pick(6)) {
        case 0: return 0xFF;
        case 1: return static_cast<uint8_t>(pick(256));
        case 2: return static_cast<uint8_t>(count + pick(3));
        default: return static_cast<uint8_t>(count > 0 ? pick(static_cast<uint32_t>(count)) : 0);
      }
    };
    const uint8_t start = anyState();
    std::vector<ScriptedStatus::Entry> script;
    for (int32_t i = 0, n = static_cast<int32_t>(pick(40)); i < n; ++i)
      script.push_back({anyState(), pick(5) != 0,
                        static_cast<int8_t>(pick(12) == 0 ? (pick(2) == 0 ? 127 : pick(40)) : -1)});
    const bool refuseReset = pick(4) == 0;

    Owner plainOwner, fixedOwner;
    ScriptedStatus plain(count, false), fixed(count, true);
    for (auto [status, owner] : {std::pair{&plain, &plainOwner}, std::pair{&fixed, &fixedOwner}}) {
      status->owner = owner;
      status->script = script;
      status->refuseReset = refuseReset;
      status->current = StatusSet::make(start, 0);
      status->stepCount = 5;
    }
    plain.run(plainOwner);
    fixed.updateFrame(fixedOwner);
    ASSERT_EQ(fixedOwner.calls, plainOwner.calls) << "trial " << trial;
    ASSERT_EQ(fixed.current, plain.current) << "trial " << trial;
    ASSERT_EQ(fixed.previous, plain.previous) << "trial " << trial;
    ASSERT_EQ(fixed.stepCount, plain.stepCount) << "trial " << trial;
  }
}

TEST(StatusFlags, SetEnabledReportsTheOldBitAndResetKeepsIt) {
  RecordingStatus s;
  Owner o;
  s.setEnabled(false, o);
  s.setEnabled(true, o);
  EXPECT_EQ(o.calls, (std::vector<std::string>{"enabled was 1", "enabled was 0"}));
  s.setEnabled(false, o);
  s.setStatusSet(StatusSet::make(4, 4));
  s.reserveStatus(StatusSet::make(1, 1), o);
  s.reset();
  EXPECT_FALSE(s.isEnabled());
  EXPECT_EQ(s.current.word, 0xFFFF);
  EXPECT_EQ(s.previous.word, 0xFFFF);
  EXPECT_EQ(s.reserved.word, 0xFEFE);
  RecordingStatus copy;
  s.setStatusSet(StatusSet::make(2, 2));
  copy.assign(s);
  EXPECT_EQ(copy.current, s.current);
  EXPECT_EQ(copy.previous, s.previous);
  EXPECT_FALSE(copy.isEnabled());
}

} // namespace

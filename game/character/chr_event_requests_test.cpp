// Event requests: arming, starting and tracking the three slots, cancels
// done by the next pass, the current event with its quest link, and the
// start test.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/testsupport/test_chr.h"
#include "game/event/event_runtime.h"
#include "game/event/script_contexts.h"
#include "game/quest/quest_link.h"

namespace {

using Quest::CQuestLinkRecord;

struct StartCall {
  int32_t chapter, number, startKind, mode, value;
  void* chr;
};
std::vector<StartCall> g_starts;
bool g_startAccepted = true;
// The runtime's side of an accepted start: the event runs for the character.
bool g_startRuns = true;

bool recordStart(int32_t chapter, int32_t number, int32_t startKind, int32_t mode, void* chr, int32_t value) {
  g_starts.push_back({chapter, number, startKind, mode, value, chr});
  if (g_startAccepted && g_startRuns && startKind == 1)
    EventRuntime::beginEventFor(static_cast<CChrBase*>(chr)->getKey(), chapter, number);
  return g_startAccepted;
}

bool g_fieldUiIdle = true;

class EventRequests : public ::testing::Test {
protected:
  void SetUp() override {
    saved = chrGameView();
    chrGameView().startEvent = recordStart;
    chrGameView().isFieldUiIdle = [] { return g_fieldUiIdle; };
    g_starts.clear();
    g_startAccepted = true;
    g_startRuns = true;
    g_fieldUiIdle = true;
    EventRuntime::resetEventRuntime();
    resetScriptVmContexts();
    chr = std::make_unique<CSelfHeldTestChr>(40);
  }
  void TearDown() override {
    chr.reset();
    chrGameView() = saved;
    EventRuntime::resetEventRuntime();
    resetScriptVmContexts();
  }
  struct Slot {
    int32_t chapter, number, active, armed, cancel, startKind;
    bool operator==(const Slot&) const = default;
  };
  Slot slot(int32_t i) const {
    return {chr->eventSlotChapter[i], chr->eventSlotNumber[i], chr->eventSlotActive[i],
            chr->eventSlotArmed[i], chr->eventSlotCancel[i], chr->eventSlotStartKind[i]};
  }
  static constexpr Slot kReset{-1, -1, 0, 0, 0, 0};

  CChrGameView saved;
  std::unique_ptr<CSelfHeldTestChr> chr;
};

TEST_F(EventRequests, ABusySlotRefusesASecondRequest) {
  struct Case {
    const char* what;
    bool active;
    bool armed;
  };
  const Case cases[] = {{"armed", false, true}, {"active", true, false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(chr->requestEvent(3, 120, 1, 4)) << c.what;
    chr->eventSlotActive[1] = c.active;
    chr->eventSlotArmed[1] = c.armed;
    const Slot before = slot(1);
    EXPECT_FALSE(chr->requestEvent(5, 9, 1, 2)) << c.what;
    EXPECT_EQ(slot(1), before) << c.what << ": the slot is unchanged";
    chr->eventSlotActive[1] = chr->eventSlotArmed[1] = 0;
  }
  EXPECT_FALSE(chr->requestEvent(1, 1, 3, 0)) << "slots 0-2 only";
  EXPECT_TRUE(chr->requestEvent(1, 2, 2, 0)) << "other slots are free";
}

TEST_F(EventRequests, TheNextPassStartsArmedSlotsAndTracksThem) {
  ASSERT_TRUE(chr->requestEvent(7, 1234, 2, 5));
  EXPECT_EQ(slot(2), (Slot{7, 1234, 0, 1, 0, 5}));
  chr->processEventRequests();
  ASSERT_EQ(g_starts.size(), 1u);
  const StartCall& call = g_starts[0];
  EXPECT_EQ(call.chapter, 7);
  EXPECT_EQ(call.number, 1234);
  EXPECT_EQ(call.startKind, 1);
  EXPECT_EQ(call.mode, 2);
  EXPECT_EQ(call.value, 5) << "the slot's start kind goes as the value";
  EXPECT_EQ(call.chr, chr.get());
  EXPECT_EQ(slot(2), (Slot{7, 1234, 1, 0, 0, 5})) << "active while the event runs";

  chr->processEventRequests();
  EXPECT_EQ(g_starts.size(), 1u) << "started once";
  EXPECT_EQ(chr->eventSlotActive[2], 1);

  EventRuntime::stopEventFor(chr->getKey(), 7, 1234);  // the script ended
  chr->processEventRequests();
  EXPECT_EQ(slot(2), kReset) << "reset once the event no longer runs";
}

TEST_F(EventRequests, AFailedStartResetsTheSlot) {
  struct Case {
    const char* what;
    bool accepted;
    bool runs;
  };
  const Case cases[] = {{"refused", false, false}, {"accepted but not running", true, false}};
  for (const Case& c : cases) {
    g_startAccepted = c.accepted;
    g_startRuns = c.runs;
    ASSERT_TRUE(chr->requestEvent(2, 50, 1, 0)) << c.what;
    chr->processEventRequests();
    EXPECT_EQ(slot(1), kReset) << c.what;
  }
  // A refused start of the current event ends it.
  g_startAccepted = false;
  chr->setCurrentEvent(4, 44, 1);
  ASSERT_EQ(chr->currentEventNumber, 44);
  chr->processEventRequests();
  EXPECT_EQ(chr->currentEventNumber, -1);
  EXPECT_EQ(chr->currentEventKind, -1);
}

TEST_F(EventRequests, ACancelTakesEffectAtTheNextPass) {
  ASSERT_TRUE(chr->requestEvent(1, 10, 0, 0));
  chr->processEventRequests();
  ASSERT_EQ(chr->eventSlotActive[0], 1);

  chr->cancelEventRequest(0);
  EXPECT_EQ(chr->eventSlotCancel[0], 1);
  EXPECT_EQ(chr->eventSlotActive[0], 1) << "still active until the pass";
  EXPECT_TRUE(EventRuntime::isEventRunningFor(chr->getKey(), 1, 10));

  chr->processEventRequests();
  EXPECT_EQ(EventRuntime::findEventRun(chr->getKey(), 1, 10).state, EventRuntime::kRunStopped);
  EXPECT_EQ(slot(0), kReset);

  // An armed slot that is not active yet is not affected.
  ASSERT_TRUE(chr->requestEvent(1, 11, 0, 0));
  chr->cancelEventRequest(0);
  EXPECT_EQ(slot(0), (Slot{1, 11, 0, 1, 0, 0}));
  chr->processEventRequests();
  EXPECT_EQ(chr->eventSlotActive[0], 1);
}

TEST_F(EventRequests, CurrentEventWhileSlotZeroIsBusyChangesNothing) {
  ASSERT_TRUE(chr->requestEvent(9, 90, 0, 3));
  CQuestLinkRecord link;
  chr->questLink = &link;
  chr->setCurrentEvent(1, 2, 3);
  EXPECT_EQ(chr->currentEventChapter, -1);
  EXPECT_EQ(chr->currentEventNumber, -1);
  EXPECT_EQ(chr->currentEventKind, -1);
  EXPECT_EQ(link.flags, 0u);
  EXPECT_EQ(slot(0), (Slot{9, 90, 0, 1, 0, 3}));
  chr->questLink = nullptr;
}

TEST_F(EventRequests, CurrentEventSetsAndEndsWithItsQuestLink) {
  struct Case {
    const char* what;
    int32_t kind;
    uint8_t linkState;
    int32_t talkCount, talkLimit;
    uint32_t flagsAfterSet, flagsAfterEnd;
    int32_t talkAfter;
    uint8_t trackedFlags;
  };
  const Case cases[] = {
      {"talk below the limit", 0, 1, 0, 3, 0, 0, 1, 0},
      {"talk reaching the limit", 1, 1, 2, 3, 0, CQuestLinkRecord::kFlagTalkLimit, 3, 0},
      {"kind 2", 2, 1, 0, 3, CQuestLinkRecord::kFlagKind2Started,
       CQuestLinkRecord::kFlagKind2Started | CQuestLinkRecord::kFlagKind2Ended, 0, 0},
      {"kind 3 also flags the tracked event", 3, 1, 0, 3, CQuestLinkRecord::kFlagKind3Started,
       CQuestLinkRecord::kFlagKind3Started | CQuestLinkRecord::kFlagKind3Ended, 0, EventRuntime::kTrackedEventEnded},
      {"quest not started: no end flags", 2, CQuestLinkRecord::kStateIdle, 0, 3, CQuestLinkRecord::kFlagKind2Started,
       CQuestLinkRecord::kFlagKind2Started, 0, 0},
      {"quest done: no talk count", 0, CQuestLinkRecord::kStateDone, 0, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EventRuntime::resetEventRuntime();
    EventRuntime::setTrackedEventsEnabled(true);
    ASSERT_TRUE(EventRuntime::addTrackedEvent(0x12345678u));  // another character
    ASSERT_TRUE(EventRuntime::addTrackedEvent(chr->getKey()));
    CQuestLinkRecord link;
    link.state = c.linkState;
    link.talkCount = c.talkCount;
    link.talkLimit = c.talkLimit;
    chr->questLink = &link;
    chr->eventSlotArmed[0] = chr->eventSlotActive[0] = 0;
    chr->setCurrentEvent(6, 600, c.kind);
    EXPECT_EQ(chr->currentEventNumber, 600) << c.what;
    EXPECT_EQ(link.flags, c.flagsAfterSet) << c.what;
    EXPECT_EQ(slot(0), (Slot{6, 600, 0, 1, 0, 0})) << c.what << ": slot 0 with start kind 0";
    chr->endCurrentEvent();
    EXPECT_EQ(link.flags, c.flagsAfterEnd) << c.what;
    EXPECT_EQ(link.talkCount, c.talkAfter) << c.what;
    EXPECT_EQ(EventRuntime::trackedEvent(1).flags, c.trackedFlags) << c.what;
    EXPECT_EQ(EventRuntime::trackedEvent(0).flags, 0) << c.what;
    EXPECT_EQ(chr->currentEventChapter, -1) << c.what;
    EXPECT_EQ(chr->currentEventKind, -1) << c.what;
  }
  chr->questLink = nullptr;
}

TEST_F(EventRequests, OnlyAHoldingCurrentEventIsNotInterruptible) {
  struct Case {
    const char* what;
    int32_t kind;
    bool slotNamesIt;
    bool active;
    bool interruptible;
  };
  const Case cases[] = {
      {"kind 2 armed", 2, true, false, false},
      {"kind 3 active", 3, true, true, false},
      {"kind 5 active", 5, true, true, false},
      {"kind 1", 1, true, true, true},
      {"slot 0 names another event", 3, false, true, true},
  };
  for (const Case& c : cases) {
    chr->eventSlotArmed[0] = chr->eventSlotActive[0] = 0;
    chr->setCurrentEvent(2, 20, c.kind);
    if (c.active) {
      chr->eventSlotArmed[0] = 0;
      chr->eventSlotActive[0] = 1;
    }
    if (!c.slotNamesIt)
      chr->eventSlotNumber[0] = 21;
    EXPECT_EQ(chr->isEventRequestCurrent(), c.slotNamesIt) << c.what;
    EXPECT_EQ(chr->isEventInterruptible(), c.interruptible) << c.what;
    chr->endCurrentEvent();
  }
  chr->eventSlotArmed[0] = chr->eventSlotActive[0] = 0;
  EXPECT_TRUE(chr->isEventInterruptible()) << "no current event";
}

TEST_F(EventRequests, CanStartEventAnswersAndMarksTheSpeaker) {
  struct Case {
    const char* what;
    bool scriptRunning;
    bool uiIdle;
    bool accepted;
    uint8_t result;
  };
  const Case cases[] = {
      {"accepted", false, true, true, 0},
      {"refused by the runtime", false, true, false, 18},
      {"a time-holding script runs", true, true, true, 1},
      {"the field UI is busy", false, false, true, 1},
  };
  for (const Case& c : cases) {
    EventRuntime::resetEventRuntime();
    resetScriptVmContexts();
    if (c.scriptRunning)
      setScriptVmContext(0, CScriptVmContextState{1, 0});
    g_fieldUiIdle = c.uiIdle;
    g_startAccepted = c.accepted;
    g_starts.clear();
    uint8_t result = 0xEE;
    EXPECT_EQ(chr->canStartEvent(&result, 8, 80, 2), c.result) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(EventRuntime::eventSpeaker(), c.result == 0 ? chr->getKey() : 0u) << c.what;
    if (c.result != 1) {
      ASSERT_EQ(g_starts.size(), 1u) << c.what;
      EXPECT_EQ(g_starts[0].startKind, 0) << c.what << ": a test start";
      EXPECT_EQ(g_starts[0].mode, 2) << c.what;
      EXPECT_EQ(g_starts[0].value, 2) << c.what;
    } else {
      EXPECT_TRUE(g_starts.empty()) << c.what;
    }
  }
  EXPECT_FALSE(EventRuntime::isEventRunningFor(chr->getKey(), 8, 80)) << "a test start runs nothing";
}

TEST_F(EventRequests, QuestLinkBusy) {
  struct Case {
    uint8_t busy, dataKind;
    bool want;
  };
  const Case cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}, {0, 2, true}, {0, 3, false}};
  EXPECT_FALSE(chr->isQuestLinkBusy()) << "no record";
  for (const Case& c : cases) {
    CQuestLinkRecord link;
    link.busy = c.busy;
    link.dataKind = c.dataKind;
    chr->questLink = &link;
    EXPECT_EQ(chr->isQuestLinkBusy(), c.want) << int(c.busy) << "/" << int(c.dataKind);
  }
  chr->questLink = nullptr;
}

} // namespace

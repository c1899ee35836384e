// Event requests: three slots a character's controllers, statuses and
// actions arm and cancel, started and tracked once per frame by the game
// main's stage; the character's current event and its quest link.
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/event/event_runtime.h"
#include "game/event/script_contexts.h"
#include "game/quest/quest_link.h"

namespace {

// Arguments the event runtime is started with: a slot's request runs the
// event (start kind 1); a test start only asks (start kind 0); both in mode 2.
constexpr int32_t kRunStartKind = 1, kTestStartKind = 0, kStartMode = 2;
constexpr uint8_t kCanStartYes = 0, kCanStartNotNow = 1, kCanStartRefused = 18;

bool validSlot(int32_t slot) { return slot >= 0 && slot < CChrBase::kEventSlots; }

bool startEventFor(CChrBase* chr, int32_t chapter, int32_t number, int32_t startKind, int32_t value) {
  const CChrGameView& view = chrGameView();
  return view.startEvent != nullptr && view.startEvent(chapter, number, startKind, kStartMode, chr, value);
}

} // namespace

bool CChrBase::requestEvent(int32_t chapter, int32_t number, int32_t slot, int32_t startKind) {
  if (!validSlot(slot) || eventSlotActive[slot] != 0 || eventSlotArmed[slot] != 0)
    return false;
  eventSlotStartKind[slot] = static_cast<uint8_t>(startKind);
  eventSlotNumber[slot] = static_cast<int16_t>(number);
  eventSlotChapter[slot] = static_cast<int8_t>(chapter);
  eventSlotArmed[slot] = 1;
  return true;
}

namespace {

void resetEventSlot(CChrBase& chr, int32_t slot) {
  chr.eventSlotNumber[slot] = -1;
  chr.eventSlotChapter[slot] = -1;
  chr.eventSlotActive[slot] = 0;
  chr.eventSlotArmed[slot] = 0;
  chr.eventSlotCancel[slot] = 0;
  chr.eventSlotStartKind[slot] = 0;
}

bool slotNamesCurrentEvent(const CChrBase& chr, int32_t slot) {
  return chr.currentEventChapter != -1 && chr.currentEventNumber != -1 &&
         chr.eventSlotChapter[slot] == chr.currentEventChapter && chr.eventSlotNumber[slot] == chr.currentEventNumber;
}

} // namespace

void CChrBase::cancelEventRequest(int32_t slot) {
  if (!validSlot(slot) || eventSlotCancel[slot] != 0 || eventSlotActive[slot] == 0)
    return;
  if (eventSlotArmed[slot] != 0) {
    if (slotNamesCurrentEvent(*this, slot))
      endCurrentEvent();
    resetEventSlot(*this, slot);
    return;
  }
  eventSlotCancel[slot] = 1;
}

void CChrBase::runEventRequest(int32_t slot) {
  if (!validSlot(slot))
    return;
  const int32_t chapter = eventSlotChapter[slot];
  const int32_t number = eventSlotNumber[slot];
  if (eventSlotCancel[slot] != 0) {
    eventSlotCancel[slot] = 0;
    EventRuntime::stopEventFor(getKey(), chapter, number);
  } else if (eventSlotArmed[slot] == 0 && chapter < 0) {
    return;
  }
  if (eventSlotArmed[slot] != 0) {
    eventSlotArmed[slot] = 0;
    if (!startEventFor(this, chapter, number, kRunStartKind, eventSlotStartKind[slot])) {
      if (slotNamesCurrentEvent(*this, slot))
        endCurrentEvent();
      resetEventSlot(*this, slot);
      return;
    }
  }
  if (chapter < 0) {
    eventSlotActive[slot] = 0;
    return;
  }
  if (EventRuntime::isEventRunningFor(getKey(), chapter, number))
    eventSlotActive[slot] = 1;
  else
    resetEventSlot(*this, slot);
}

void CChrBase::processEventRequests() {
  for (int32_t slot = 0; slot < kEventSlots; ++slot)
    runEventRequest(slot);
}

void CChrBase::setCurrentEvent(int32_t chapter, int32_t number, int32_t kind) {
  if (!requestEvent(chapter, number, 0, 0))
    return;
  currentEventChapter = static_cast<int8_t>(chapter);
  currentEventNumber = static_cast<int16_t>(number);
  currentEventKind = kind;
  using Quest::CQuestLinkRecord;
  if (questLink == nullptr || questLink->state != CQuestLinkRecord::kStateHold)
    requestMoveState(0);
  if (questLink != nullptr) {
    if (kind == 2)
      questLink->flags |= CQuestLinkRecord::kFlagKind2Started;
    else if (kind == 3)
      questLink->flags |= CQuestLinkRecord::kFlagKind3Started;
  }
}

void CChrBase::endCurrentEvent() {
  using Quest::CQuestLinkRecord;
  if (currentEventKind == 3 && EventRuntime::hasTrackedEvents())
    EventRuntime::flagTrackedEventOf(getKey(), EventRuntime::kTrackedEventEnded);
  if (questLink != nullptr && questLink->state != CQuestLinkRecord::kStateIdle &&
      questLink->state != CQuestLinkRecord::kStateDone) {
    switch (currentEventKind) {
    case 0:
    case 1:
      ++questLink->talkCount;
      if (questLink->talkCount >= questLink->talkLimit)
        questLink->flags |= CQuestLinkRecord::kFlagTalkLimit;
      break;
    case 2: questLink->flags |= CQuestLinkRecord::kFlagKind2Ended; break;
    case 3: questLink->flags |= CQuestLinkRecord::kFlagKind3Ended; break;
    default: break;
    }
  }
  currentEventChapter = -1;
  currentEventNumber = -1;
  currentEventKind = -1;
}

bool CChrBase::isEventRequestCurrent() const {
  return (eventSlotActive[0] != 0 || eventSlotArmed[0] != 0) && slotNamesCurrentEvent(*this, 0);
}

bool CChrBase::isEventInterruptible() const {
  const bool holding = currentEventKind == 2 || currentEventKind == 3 || currentEventKind == 5;
  return !(holding && isEventRequestCurrent());
}

bool CChrBase::isQuestLinkBusy() const {
  return questLink != nullptr && (questLink->busy != 0 || questLink->dataKind == 1 || questLink->dataKind == 2);
}

uint8_t CChrBase::canStartEvent(uint8_t* result, int32_t chapter, int32_t number, int32_t startKind) {
  const CChrGameView& view = chrGameView();
  uint8_t answer = kCanStartNotNow;
  if (!isEventScriptRunning() && (view.isFieldUiIdle == nullptr || view.isFieldUiIdle())) {
    if (startEventFor(this, chapter, number, kTestStartKind, startKind)) {
      EventRuntime::setEventSpeaker(getKey());
      answer = kCanStartYes;
    } else {
      answer = kCanStartRefused;
    }
  }
  if (result != nullptr)
    *result = answer;
  return answer;
}

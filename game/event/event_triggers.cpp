#include "game/event/event_triggers.h"

#include "system/thread/locked_record.h"

namespace EventTrigger {
namespace {
LockedRecord<TriggerTest>& testLog() {
  static LockedRecord<TriggerTest> log;
  return log;
}
} // namespace

bool checkEventTriggers(int32_t kind, const TriggerRecord& record) {
  testLog().append(TriggerTest{kind, record});
  return false;
}

std::vector<TriggerTest> testedTriggers() { return testLog().items(); }

void clearTestedTriggers() { testLog().clear(); }

} // namespace EventTrigger

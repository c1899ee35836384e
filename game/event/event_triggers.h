// Event triggers as characters test them: a trigger kind and a trigger
// record (kind 10: a character was defeated). The trigger tables do not
// exist yet, so a test starts nothing; each test is recorded in order.
// Any thread (the record locks).
#pragma once

#include <cstdint>
#include <vector>

namespace EventTrigger {

struct TriggerRecord {
  int32_t charaId = -1;
  int32_t counter = 999;
  int32_t idA = -1;
  int32_t idB = -1;
};

struct TriggerTest {
  int32_t kind = 0;
  TriggerRecord record;
};

// Tests the triggers of a kind against the record; true when one started.
bool checkEventTriggers(int32_t kind, const TriggerRecord& record);
// The tests so far, oldest first, and emptying the list (tests).
std::vector<TriggerTest> testedTriggers();
void clearTestedTriggers();

} // namespace EventTrigger

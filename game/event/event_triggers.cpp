#include "game/event/event_triggers.h"

#include <mutex>

namespace EventTrigger {
namespace {
struct TestLog {
  std::mutex mutex;
  std::vector<TriggerTest> tests;
};
TestLog& testLog() {
  static TestLog log;
  return log;
}
} // namespace

bool checkEventTriggers(int32_t kind, const TriggerRecord& record) {
  TestLog& log = testLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.tests.push_back(TriggerTest{kind, record});
  return false;
}

std::vector<TriggerTest> testedTriggers() {
  TestLog& log = testLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  return log.tests;
}

void clearTestedTriggers() {
  TestLog& log = testLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.tests.clear();
}

} // namespace EventTrigger

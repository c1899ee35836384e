#include "system/testsupport/proc_fixture.h"

#include "system/mt/mt.h"

void sysTestReleaseMicroThreads() {
  for (int32_t list = 0; list < 3; ++list) {
    MTCB* head = MtGetList(list);
    while (head->next != nullptr) {
      MtRelease(head->next);
    }
  }
  MtTerm();
}

namespace {
void runTestBody(MTCB* block) {
  auto* run = static_cast<MtTestRun*>(block->user);
  run->body();
  run->done = true;
}
} // namespace

bool MtTestRun::start(const char* name) {
  MTCB* block = MtCreate(&runTestBody, name, 0, 10, 0, 0);
  if (block == nullptr)
    return false;
  block->user = this;
  MtWait(0);
  return true;
}

void MtTestRun::frame() { MtWait(0); }

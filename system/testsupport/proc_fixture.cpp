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

#include "system/mt/mt_task.h"

#include "system/mt/mt.h"

void sysMtTaskEntry(MTCB* block) {
  if (block->user != nullptr) {
    static_cast<sysMtClass*>(block->user)->run(block);
  }
}

void sysMtTaskEndHook(MTCB* block) {
  sysMtClass* task = static_cast<sysMtClass*>(block->user);
  if (task == nullptr) {
    return;
  }
  // resetId first, so the destructor's kill finds no micro-thread.
  task->resetId();
  if (task->endHook != nullptr) {
    task->endHook(block);
  }
  if ((task->mtFlags & kMtOwnsUser) != 0) {
    delete task;
    block->user = nullptr;
  }
}

void MtSubmitWorkerList() {
  MTCB* pending = MtGetList(2);
  MTCB* worker = MtGetList(1);
  MtLockLists();
  while (MTCB* block = pending->next) {
    pending->next = block->next;
    if (block->next != nullptr) {
      block->next->previous = pending;
    }
    block->previous = nullptr;
    block->next = nullptr;
    MtInsertSorted(block, worker);
  }
  MtUnlockLists();
  MtSortList(1);

  Utility::Core::WorkerThreadPool* pool = MtGetWorkerPool();
  for (MTCB* block = worker->next; block != nullptr; block = block->next) {
    if ((block->flags & kMtEnded) != 0 || block->killDeferred) {
      continue; // waits for the reap
    }
    if (MtTickWait(block)) {
      block->job.owner = block;
      if (pool != nullptr) {
        pool->addJob(&block->job);
      }
    }
  }
}

void MtReapWorkerList() {
  Utility::Core::WorkerThreadPool* pool = MtGetWorkerPool();
  if (pool != nullptr && pool->isInFlight()) {
    pool->waitBatch();
  }
  MTCB* worker = MtGetList(1);
  MTCB* block = worker->next;
  while (block != nullptr) {
    MTCB* next = block->next;
    if ((block->flags & kMtEnded) != 0 || block->killDeferred) {
      MtRelease(block);
    }
    block = next;
  }
}

// Micro-thread routines the render system drives: the task entry and end hook
// that sysMtClass::start installs, and the per-frame hand-over of the worker
// list to the render-mixing pool.
#pragma once

struct MTCB;

// Fiber entry of a task: runs the block's sysMtClass user object.
void sysMtTaskEntry(MTCB* block);
// Exit callback of a task: resetId, the end hook, then destroys an object
// flagged 0x100 and clears the block's user field. Nothing without a user object.
void sysMtTaskEndHook(MTCB* block);
// Moves the pending list into the worker list, re-sorts it and queues every block
// due this round on the render-mixing pool; the caller kicks the pool.
void MtSubmitWorkerList();
// Waits for a running render-mixing batch, then releases the ended (and kill-deferred)
// blocks of the worker list.
void MtReapWorkerList();

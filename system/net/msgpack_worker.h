// The back-end request worker: the OS thread "MsgPackWork" that sends queued
// request records to the web back end. There is no back end here: the thread
// waits on its event until it is stopped, and no request is ever queued.
#pragma once

#include <atomic>
#include <cstdint>

#include "system/thread/sys_thread.h"

// A request record handed to the worker (its body is built by the API classes).
struct sysMsgPackRequest {
  const void* body;
  uint32_t size;
};

class CSysMsgPackWorkerThread : public sysThread {
public:
  CSysMsgPackWorkerThread() = default;
  ~CSysMsgPackWorkerThread() override;

  // Starts "MsgPackWork" (priority class 2, below normal; stack 0x10000).
  bool startThread();
  // Stops and joins the thread; true once it has stopped (or never ran).
  bool stop();
  // Waits on the event until stopped.
  void run() override;

  // Queues a request on worker (null: the process-wide worker). The request
  // number, or -1 when the record is empty or there is no free request slot:
  // without a back end there never is.
  static int32_t submit(CSysMsgPackWorkerThread* worker, const sysMsgPackRequest* request);

  // The process-wide worker (null when none exists).
  static CSysMsgPackWorkerThread* getInstance();
  static void setInstance(CSysMsgPackWorkerThread* worker);

private:
  std::atomic<bool> m_stop{false};
};

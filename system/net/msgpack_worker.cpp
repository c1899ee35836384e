#include "system/net/msgpack_worker.h"

namespace {
CSysMsgPackWorkerThread* g_worker = nullptr;
} // namespace

CSysMsgPackWorkerThread::~CSysMsgPackWorkerThread() {
  stop();
  if (g_worker == this) {
    g_worker = nullptr;
  }
}

bool CSysMsgPackWorkerThread::startThread() {
  m_stop.store(false, std::memory_order_release);
  return start("MsgPackWork", 2, 0x10000, 0, 0, kSysThreadWakeMax);
}

bool CSysMsgPackWorkerThread::stop() {
  if (!isStarted()) {
    return true;
  }
  m_stop.store(true, std::memory_order_release);
  signalWake();
  join(false);
  return true;
}

void CSysMsgPackWorkerThread::run() {
  while (!m_stop.load(std::memory_order_acquire) && !isStopRequested()) {
    waitWake();
  }
}

int32_t CSysMsgPackWorkerThread::submit(CSysMsgPackWorkerThread* worker, const sysMsgPackRequest* request) {
  if (worker == nullptr) {
    worker = g_worker;
  }
  if (worker == nullptr || request == nullptr || request->body == nullptr || request->size == 0) {
    return -1;
  }
  // No request slots exist without a back end.
  return -1;
}

CSysMsgPackWorkerThread* CSysMsgPackWorkerThread::getInstance() { return g_worker; }
void CSysMsgPackWorkerThread::setInstance(CSysMsgPackWorkerThread* worker) { g_worker = worker; }

// The network platform as the application sees it: the core, the back-end
// session object with its purchase completer, the notifier core object with
// its micro-thread, the platform aid manager and the back-end client's
// pending job. There is no back end here: the core never becomes ready, so
// no session is made, and the notifier's micro-thread only yields.
#pragma once

#include <cstdint>

#include "system/mt/mt.h"

namespace Utility::Core {
class WorkerThreadJob;
}

namespace NtwkPfm {

class CCore {
public:
  // Initialises the platform; whether it is ready (never, without a back end).
  bool initialize();
  void shutdown();
  bool isReady() const { return m_ready; }

private:
  bool m_ready = false;
};

namespace Vantor::SESSION {

class CRemainPurchaseCompleter {
public:
  // Completes purchases left over from earlier runs (none here).
  void frameStep() {}
};

// The back-end session, made once the core is ready.
class CCoreObj {
public:
  CRemainPurchaseCompleter purchaseCompleter;
  static CCoreObj* getInstance();
  static void setInstance(CCoreObj* session);
};

} // namespace Vantor::SESSION

namespace Notifier {

class CNotifierObj;

// The notifier core object: its micro-thread ("NtwkPfmNotice" when it made the
// core, "NtwkPfmNotifier" when it restarts one) yields every round until
// marked for deletion; attached notifiers are stepped each frame.
class CCoreObj : public sysMtClass {
public:
  CCoreObj();
  ~CCoreObj() override;

  void run(MTCB* block) override;
  // Starts the micro-thread under name (stack 0x4000, priority 128).
  bool startTask(const char* name);
  // Whether the micro-thread exists and is not marked for deletion.
  bool isRunning();
  void markForDeletion() { requestStop(false); }
  // Attaches the game's notifier (one; null detaches).
  void attach(CNotifierObj* notifier) { m_notifier = notifier; }
  CNotifierObj* attached() const { return m_notifier; }
  // The per-frame step: nothing to deliver without a back end.
  void frameStep() { ++m_steps; }
  uint32_t steps() const { return m_steps; }

  static CCoreObj* getInstance();
  static void setInstance(CCoreObj* core);

private:
  CNotifierObj* m_notifier = nullptr;
  uint32_t m_steps = 0;
};

// Base of a notifier attached to the core object.
class CNotifierObj {
public:
  virtual ~CNotifierObj() = default;
};

} // namespace Notifier

namespace Aid {

class CNtwkPfmAidMng {
public:
  // Per-frame step of the platform aid manager (nothing pending here).
  void frameStep() {}
  static CNtwkPfmAidMng* getInstance();
};

} // namespace Aid

} // namespace NtwkPfm

// The back-end client's pending worker job (null when none is published).
Utility::Core::WorkerThreadJob* backendPendingJob();

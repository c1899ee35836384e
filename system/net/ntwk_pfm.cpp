#include "system/net/ntwk_pfm.h"

namespace NtwkPfm {

bool CCore::initialize() {
  // No back end to reach: the platform never becomes ready.
  m_ready = false;
  return m_ready;
}

void CCore::shutdown() { m_ready = false; }

namespace Vantor::SESSION {
namespace {
CCoreObj* g_session = nullptr;
}
CCoreObj* CCoreObj::getInstance() { return g_session; }
void CCoreObj::setInstance(CCoreObj* session) { g_session = session; }
} // namespace Vantor::SESSION

namespace Notifier {
namespace {
CCoreObj* g_core = nullptr;
}

CCoreObj::CCoreObj() = default;

CCoreObj::~CCoreObj() {
  if (g_core == this) {
    g_core = nullptr;
  }
}

void CCoreObj::run(MTCB* block) {
  while ((block->flags & kMtStopRequested) == 0) {
    MtWait(1);
  }
}

bool CCoreObj::startTask(const char* name) { return start(name, 0x4000, 128); }

bool CCoreObj::isRunning() { return !isStopped(); }

CCoreObj* CCoreObj::getInstance() { return g_core; }
void CCoreObj::setInstance(CCoreObj* core) { g_core = core; }
} // namespace Notifier

namespace Aid {
CNtwkPfmAidMng* CNtwkPfmAidMng::getInstance() {
  static CNtwkPfmAidMng manager;
  return &manager;
}
} // namespace Aid

} // namespace NtwkPfm

Utility::Core::WorkerThreadJob* backendPendingJob() { return nullptr; }

#include "game/online/game_server.h"

#include "game/online/login_bonus.h"
#include "system/thread/locked_record.h"

#include <mutex>

namespace {
bool g_coinChecker = false;
bool g_loginBonusChecker = false;
uint32_t g_coinSteps = 0;
uint32_t g_loginBonusSteps = 0;

struct PendingItemSlot {
  std::mutex mutex;
  GameServer::PendingItemUse record;
};
PendingItemSlot& pendingItemSlot() {
  static PendingItemSlot slot;
  return slot;
}

LockedRecord<GameServer::GameEvent>& eventQueue() {
  static LockedRecord<GameServer::GameEvent> queue;
  return queue;
}
} // namespace

namespace GameServer {
CGameServer* CGameServer::getInstance() { return nullptr; }
void CGameServer::handFrame(float /*frameScaleAverage*/) {}

void postEvent(GameServerRequest* out, const GameEvent& event, int32_t /*flags*/) {
  const size_t number = eventQueue().append(event);
  if (out != nullptr) {
    out->number = static_cast<int32_t>(number);
    out->event = event;
  }
}

std::vector<GameEvent> queuedEvents() { return eventQueue().items(); }

void clearQueuedEvents() { eventQueue().clear(); }

PendingItemUse pendingItemUse() {
  PendingItemSlot& slot = pendingItemSlot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  return slot.record;
}

void setPendingItemUse(const PendingItemUse& record) {
  PendingItemSlot& slot = pendingItemSlot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  slot.record = record;
}

void resetPendingItemUse() { setPendingItemUse(PendingItemUse{}); }
} // namespace GameServer

void createCoinChecker() {
  g_coinChecker = true;
  g_coinSteps = 0;
}
void createLoginBonusChecker() {
  g_loginBonusChecker = true;
  Online::installLoginBonusChecker();
  g_loginBonusSteps = 0;
}
void coinCheckerFrameStep() {
  if (g_coinChecker) ++g_coinSteps;
}
void loginBonusCheckerFrameStep() {
  if (g_loginBonusChecker) ++g_loginBonusSteps;
}
uint32_t coinCheckerSteps() { return g_coinSteps; }
uint32_t loginBonusCheckerSteps() { return g_loginBonusSteps; }
void releaseOnlineObjects() {
  g_coinChecker = false;
  g_loginBonusChecker = false;
  Online::releaseLoginBonusChecker();
}

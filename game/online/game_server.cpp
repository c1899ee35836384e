#include "game/online/game_server.h"

#include <atomic>
#include <string>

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

namespace {
std::string g_sessionUserId;
} // namespace
const char* sessionUserIdText() { return g_sessionUserId.c_str(); }
void setSessionUserIdText(const char* text) { g_sessionUserId = text != nullptr ? text : ""; }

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

namespace {
std::atomic<int32_t> g_paidItemUseAnswer{4};
std::atomic<int32_t> g_paidItemUseRequests{0};
} // namespace

int32_t requestPaidItemUse(const ITEM_DATA* item, int32_t /*count*/) {
  constexpr int32_t kNotUsable = 3;
  if (item == nullptr)
    return kNotUsable;
  g_paidItemUseRequests.fetch_add(1, std::memory_order_relaxed);
  const int32_t answer = g_paidItemUseAnswer.load(std::memory_order_relaxed);
  if (answer == 0) {
    PendingItemSlot& slot = pendingItemSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.record.state = 1;
  }
  return answer;
}

void setPaidItemUseAnswer(int32_t code) {
  g_paidItemUseAnswer.store(code, std::memory_order_relaxed);
  g_paidItemUseRequests.store(0, std::memory_order_relaxed);
}

int32_t paidItemUseRequests() { return g_paidItemUseRequests.load(std::memory_order_relaxed); }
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

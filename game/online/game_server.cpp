#include "game/online/game_server.h"

#include <mutex>

#include "game/online/login_bonus.h"

namespace {
bool g_coinChecker = false;
bool g_loginBonusChecker = false;
uint32_t g_coinSteps = 0;
uint32_t g_loginBonusSteps = 0;

struct EventQueue {
  std::mutex mutex;
  std::vector<GameServer::GameEvent> events;
  int32_t next = 0;
};
EventQueue& eventQueue() {
  static EventQueue queue;
  return queue;
}
} // namespace

namespace GameServer {
CGameServer* CGameServer::getInstance() { return nullptr; }
void CGameServer::handFrame(float /*frameScaleAverage*/) {}

void postEvent(GameServerRequest* out, const GameEvent& event, int32_t /*flags*/) {
  EventQueue& queue = eventQueue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  queue.events.push_back(event);
  if (out != nullptr) {
    out->number = queue.next;
    out->event = event;
  }
  ++queue.next;
}

std::vector<GameEvent> queuedEvents() {
  EventQueue& queue = eventQueue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  return queue.events;
}

void clearQueuedEvents() {
  EventQueue& queue = eventQueue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  queue.events.clear();
}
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

#include "system/platform_services/achievement_client.h"

#include <cstring>

#include "system/platform_services/store_platform.h"

namespace {
CAchievementClient* g_client = nullptr;
const char* const* g_list = nullptr;
int32_t g_listCount = 0;
} // namespace

bool CAchievementClient::requestCurrentStats() {
  m_statsReceived = true;
  return true;
}

bool CAchievementClient::storeStats() {
  ++m_storeCount;
  return true;
}

bool CAchievementClient::setAchievement(const char* name) {
  if (name == nullptr || std::strlen(name) >= static_cast<std::size_t>(kNameSize)) {
    return false;
  }
  if (isAchieved(name)) {
    return true;
  }
  if (m_unlockedCount >= kMaxAchievements) {
    return false;
  }
  std::memcpy(m_unlocked[m_unlockedCount++], name, std::strlen(name) + 1);
  return true;
}

bool CAchievementClient::isAchieved(const char* name) const {
  if (name == nullptr) {
    return false;
  }
  for (int32_t i = 0; i < m_unlockedCount; ++i) {
    if (std::strcmp(m_unlocked[i], name) == 0) {
      return true;
    }
  }
  return false;
}

CAchievementClient* CAchievementClient::getInstance() { return g_client; }

CAchievementClient* CAchievementClient::create() {
  if (g_client == nullptr) {
    g_client = new CAchievementClient();
  }
  return g_client;
}

void CAchievementClient::destroy() {
  delete g_client;
  g_client = nullptr;
}

void achievementSetList(const char* const* names, int32_t count) {
  g_list = count > 0 ? names : nullptr;
  g_listCount = count > 0 ? count : 0;
}

void achievementFrameStep() {
  CAchievementClient* client = g_client;
  if (client == nullptr) {
    return;
  }
  if (!client->statsReceived()) {
    client->requestCurrentStats();
    return;
  }
  if (client->storeRequested) {
    client->storeRequested = false;
    client->storeStats();
  }
  if (g_listCount < 2 || client->isAchieved(g_list[0])) {
    return;
  }
  for (int32_t i = 1; i < g_listCount; ++i) {
    if (!client->isAchieved(g_list[i])) {
      return;
    }
  }
  client->setAchievement(g_list[0]);
}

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

void CAchievementClient::setAchievementCount(int32_t count) {
  const int32_t kept = count < 0 ? 0 : count > kMaxAchievementNumbers ? kMaxAchievementNumbers : count;
  for (int32_t i = kept; i < kMaxAchievementNumbers; ++i)
    m_numbers[i].store(0, std::memory_order_relaxed);
  m_numberCount.store(kept, std::memory_order_release);
}

void CAchievementClient::setAchievementEntry(int32_t n, bool exists, bool unlocked) {
  if (n < 0 || n >= achievementCount())
    return;
  const uint8_t bits = static_cast<uint8_t>((exists ? kEntryExists : 0) | (unlocked ? kEntryUnlocked : 0));
  m_numbers[n].store(bits, std::memory_order_release);
}

bool CAchievementClient::achievementExists(int32_t n) const {
  return n >= 0 && n < achievementCount() && (m_numbers[n].load(std::memory_order_acquire) & kEntryExists) != 0;
}

bool CAchievementClient::achievementUnlocked(int32_t n) const {
  return n >= 0 && n < achievementCount() && (m_numbers[n].load(std::memory_order_acquire) & kEntryUnlocked) != 0;
}

bool CAchievementClient::unlockAchievementNumber(int32_t n) {
  if (n < 0 || n >= achievementCount())
    return false;
  uint8_t old = m_numbers[n].load(std::memory_order_acquire);
  do {
    if ((old & kEntryExists) == 0 || (old & kEntryUnlocked) != 0)
      return false;
  } while (!m_numbers[n].compare_exchange_weak(old, static_cast<uint8_t>(old | kEntryUnlocked),
                                               std::memory_order_acq_rel));
  m_numberUnlocks.fetch_add(1, std::memory_order_acq_rel);
  return true;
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

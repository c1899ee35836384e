// The achievement client: current statistics, storing them and unlocking
// achievements. The headless platform records what was unlocked and stored.
#pragma once

#include <cstdint>

class CAchievementClient {
public:
  static constexpr int32_t kMaxAchievements = 64;
  static constexpr int32_t kNameSize = 64;

  // Asks for the current statistics; true once they are received (at once here).
  bool requestCurrentStats();
  bool statsReceived() const { return m_statsReceived; }
  // Stores the statistics; counts the stores.
  bool storeStats();
  // Unlocks an achievement by name; false for a null or over-long name or a full record.
  bool setAchievement(const char* name);
  bool isAchieved(const char* name) const;
  int32_t storeCount() const { return m_storeCount; }
  int32_t unlockedCount() const { return m_unlockedCount; }

  // Store the statistics at the next step (the game asks for it).
  bool storeRequested = false;

  // The client made by startAchievementClient (null before).
  static CAchievementClient* getInstance();
  // Creates the client when missing.
  static CAchievementClient* create();
  // Destroys the client.
  static void destroy();

private:
  char m_unlocked[kMaxAchievements][kNameSize] = {};
  int32_t m_unlockedCount = 0;
  int32_t m_storeCount = 0;
  bool m_statsReceived = false;
};

// The game's achievement list: the first is unlocked once every other one is.
// Empty until the game registers its list (count 0 leaves the rule idle).
void achievementSetList(const char* const* names, int32_t count);
// The per-frame achievement step: requests the statistics until received,
// stores them when asked, unlocks the first of the list when all others are.
void achievementFrameStep();

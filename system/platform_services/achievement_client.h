// The achievement client: current statistics, storing them and unlocking
// achievements. The headless platform records what was unlocked and stored.
// Beside the names it keeps the platform's numbered achievement table that
// the game's trophy requests check (whether a number exists and is already
// unlocked); the trophy thread unlocks by number while game threads read it.
#pragma once

#include <atomic>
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

  // ---- the numbered table (kMaxAchievementNumbers entries at most)
  static constexpr int32_t kMaxAchievementNumbers = 128;
  // Sets the number of entries (cut to 0..kMaxAchievementNumbers); entries
  // beyond it are cleared.
  void setAchievementCount(int32_t count);
  int32_t achievementCount() const { return m_numberCount.load(std::memory_order_acquire); }
  // Sets entry n (below the count): whether it exists and is unlocked.
  void setAchievementEntry(int32_t n, bool exists, bool unlocked);
  // False for a number outside the table.
  bool achievementExists(int32_t n) const;
  bool achievementUnlocked(int32_t n) const;
  // Unlocks existing entry n (the trophy thread); false when it does not exist
  // or is unlocked already. Counts the unlocks made this way.
  bool unlockAchievementNumber(int32_t n);
  int32_t numberUnlockCount() const { return m_numberUnlocks.load(std::memory_order_acquire); }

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
  static constexpr uint8_t kEntryExists = 1, kEntryUnlocked = 2;
  std::atomic<uint8_t> m_numbers[kMaxAchievementNumbers] = {};
  std::atomic<int32_t> m_numberCount{0};
  std::atomic<int32_t> m_numberUnlocks{0};
};

// The game's achievement list: the first is unlocked once every other one is.
// Empty until the game registers its list (count 0 leaves the rule idle).
void achievementSetList(const char* const* names, int32_t count);
// The per-frame achievement step: requests the statistics until received,
// stores them when asked, unlocks the first of the list when all others are.
void achievementFrameStep();

// The HUD's notice service as the characters use it: a notice that a skill's
// cool-down finished, the cool-down gauge of a player character's skill, and
// the notice that an owner passed a new level on to its members.
// The HUD screens do not exist yet, so the service keeps what it was told
// (the last 64 notices, the gauge of each skill) for the screens and tests to
// read.
//
// Threads: characters post from their phase jobs at the same time; every
// entry point takes the service's own mutex.
#pragma once

#include <cstdint>
#include <mutex>

struct HUD_COOLDOWN_NOTICE {
  int32_t skillId = 0;
  int32_t charaId = 0;
  int32_t value = 0;
};

struct HUD_MEMBER_LEVEL_NOTICE {
  int32_t charaId = 0;
  bool rose = false;
};

class CHudNoticeService {
public:
  static constexpr int32_t kNoticeCapacity = 64;
  static constexpr int32_t kGaugeCapacity = 64;

  // Queues a cool-down-finished notice (the oldest drops when full).
  void postCooldownFinished(int32_t skillId, int32_t charaId, int32_t value);
  // Sets the cool-down gauge of a chara's skill to ratio (0 ready .. 1 just started).
  void setCooldownGauge(int32_t charaId, int32_t skillId, float ratio);
  // The members of chara's character took its level (rose: not below the old one).
  void notifyMemberLevel(int32_t charaId, bool rose);
  // Member level notices so far and the last one (default when none).
  int32_t memberLevelNoticeCount() const;
  HUD_MEMBER_LEVEL_NOTICE lastMemberLevelNotice() const;

  // Notices posted so far (at most the capacity) and one of them, oldest first.
  int32_t noticeCount() const;
  HUD_COOLDOWN_NOTICE notice(int32_t index) const;
  // The gauge of a chara's skill; -1 when never set.
  float gauge(int32_t charaId, int32_t skillId) const;
  // Every notice and gauge dropped.
  void clear();

  // The game's service (null: none; characters then post nothing).
  static CHudNoticeService* instance();
  // Installs the service (null removes it); answers the previous one. Not while frames run.
  static CHudNoticeService* install(CHudNoticeService* service);

private:
  struct Gauge {
    int32_t charaId = 0;
    int32_t skillId = 0;
    float ratio = -1.0f;
  };
  mutable std::mutex m_mutex;
  HUD_COOLDOWN_NOTICE m_notices[kNoticeCapacity];
  int32_t m_noticeStart = 0;
  int32_t m_noticeCount = 0;
  Gauge m_gauges[kGaugeCapacity];
  int32_t m_gaugeCount = 0;
  HUD_MEMBER_LEVEL_NOTICE m_lastMemberLevel;
  int32_t m_memberLevelCount = 0;
};

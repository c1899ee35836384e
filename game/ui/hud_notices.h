// The HUD's notice service as the characters use it: a notice that a skill's
// cool-down finished, the cool-down gauge of a player character's skill, the
// notice that an owner passed a new level on to its members, and the field
// HUD's raid panel whose rows a character refreshes when its raid value changes.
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

// One row of the raid panel: the value it shows, its message font entry
// (present, flagged hidden) and its two visibilities (text, second).
struct HUD_RAID_PANEL_ROW {
  int32_t value = 0;
  bool hasFontEntry = true;
  bool fontHidden = false;
  bool shown[2] = {false, false};
};

// The field HUD's raid panel: its state (0 closed, 1-5 open), the current
// page of four rows, the character it shows (key, 0 none), the slot values
// of every page and the panel's second visibility of its rows.
class CHudRaidPanel {
public:
  static constexpr int32_t kRows = 4;
  static constexpr int32_t kSlots = 16;
  static constexpr int32_t kLayoutText = 0, kLayoutSecond = 1;

  // The panel shows the character of key in one of its open states.
  bool isOpenFor(uint32_t chrKey) const { return chrKey != 0 && shownChrKey == chrKey && state >= 1 && state <= 5; }
  // Puts the value of slot into row slot % 4 and answers it; a slot outside
  // the table shows 0. The mode is not read.
  int32_t setRaidPanelRowValue(int32_t slot, int32_t mode);
  // Sets the row's visibility of layout 0 (text) or 1 (second); other rows
  // and layouts are ignored.
  void setRaidPanelRowShown(int32_t row, int32_t layout, bool shown);
  // The row's text may show: its font entry exists and is not flagged hidden.
  bool isRowTextVisible(int32_t row) const;

  uint8_t state = 0;
  int32_t page = 0;
  uint32_t shownChrKey = 0;
  bool secondShown = true;
  int32_t slotValues[kSlots] = {};
  HUD_RAID_PANEL_ROW rows[kRows];
  // Row refreshes so far (setRaidPanelRowValue calls).
  int32_t rowRefreshes = 0;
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

  // Runs update on the raid panel under the service's mutex.
  template <class F>
  void updateRaidPanel(F&& update) {
    std::lock_guard<std::mutex> lock(m_mutex);
    update(m_raidPanel);
  }
  // A copy of the raid panel, and its replacement (set-up by the HUD and tests).
  CHudRaidPanel raidPanel() const;
  void setRaidPanel(const CHudRaidPanel& panel);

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
  CHudRaidPanel m_raidPanel;
};

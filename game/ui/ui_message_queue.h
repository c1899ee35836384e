// The UI message queue as the characters post to it: pop-up values (kinds
// 700-708) over a character, with the queue kind (1 or 2) that picks the
// HUD's handling. The battle HUD's pop-up value manager reads the queue; its
// layouts do not exist yet, so the queue keeps the last posts for the HUD and
// tests to read. A refusing queue (full, or switched to refuse) answers false.
//
// Threads: posts come from phase jobs and the damage job at the same time;
// every entry point takes the queue's own mutex.
#pragma once

#include <cstdint>
#include <mutex>

// Pop-up value kinds.
enum : int32_t {
  kPopupSide1Damage = 700,
  kPopupSide1Heal = 701,
  kPopupSkillDamage = 702,
  kPopupSide1Critical = 703,
  kPopupCritical = 704,
  kPopupMiss = 705,
  kPopupSide1Miss = 706,
  kPopupNegated = 707,
  kPopupSide1Negated = 708,
};

struct UI_POPUP_VALUE {
  uint64_t value = 0;
  int32_t x = 0;
  int32_t y = 0;
};

struct UI_MESSAGE {
  uint32_t key = 0; // the character's key record
  int32_t kind = 0;
  int32_t queueKind = 0;
  UI_POPUP_VALUE popup;
};

class CUiMessageQueue {
public:
  static constexpr int32_t kCapacity = 64;

  // Queues a message; true when accepted (the oldest kept post drops when full).
  bool post(uint32_t key, int32_t kind, int32_t queueKind, const UI_POPUP_VALUE& popup);
  // Refuse (true) or accept (false, the default) every later post.
  void setRefusing(bool refusing);

  // Posts kept (at most the capacity), one of them oldest first, and the
  // number accepted so far.
  int32_t count() const;
  UI_MESSAGE at(int32_t index) const;
  uint32_t acceptedTotal() const;
  void clear();

private:
  mutable std::mutex m_mutex;
  UI_MESSAGE m_messages[kCapacity];
  int32_t m_start = 0;
  int32_t m_count = 0;
  uint32_t m_accepted = 0;
  bool m_refusing = false;
};

// The game's queue (null: none; the characters then post nothing).
CUiMessageQueue* uiMessageQueue();
// Installs a queue (null removes it); the previous one.
CUiMessageQueue* installUiMessageQueue(CUiMessageQueue* queue);

// The character camera set's party list: the keys of the characters the
// player may look through, where the list leaves the operated character,
// and the selects asked for. The camera modules read it.
#pragma once

#include <cstdint>

class CChrCameraSet {
public:
  static constexpr int32_t kMaxKeys = 32;
  // The process-wide set.
  static CChrCameraSet& instance();

  // Takes count keys (at most 32) and the position of the first key that is
  // not the operated character's; select is kept for the camera's next pick.
  void setPartyKeys(const uint32_t* keys, int32_t count, int32_t position, bool select);
  // Selects the set's camera.
  void select() { ++m_selects; }
  // Selects the camera for the current target after a fade of fadeTime frames
  // (the pending time is handed on); the last fade and pending time are kept.
  void select(float fadeTime, float pending) {
    ++m_selects;
    m_lastFade = fadeTime;
    m_lastPending = pending;
  }
  float lastFade() const { return m_lastFade; }
  float lastPending() const { return m_lastPending; }
  // Whether the set may switch its controller now, and the time a switch waits.
  bool maySwitch = false;
  float pendingTime = 0.0f;

  int32_t keyCount() const { return m_count; }
  uint32_t key(int32_t i) const { return i >= 0 && i < m_count ? m_keys[i] : 0; }
  int32_t position() const { return m_position; }
  bool selectRequested() const { return m_select; }
  int32_t selects() const { return m_selects; }
  // Back to the empty set (tests).
  void reset() { *this = CChrCameraSet{}; }

private:
  uint32_t m_keys[kMaxKeys] = {};
  int32_t m_count = 0;
  int32_t m_position = 0;
  bool m_select = false;
  int32_t m_selects = 0;
  float m_lastFade = 0.0f;
  float m_lastPending = 0.0f;
};

// Process-wide change hook tables: small lists of plain functions that the
// skill palette and the skill-list writers call after they change a
// character's style byte or learned skills. Each table holds at most 4 hooks,
// called in registration order; a fifth registration is skipped. Filled on
// the game-main micro-thread when the character manager is built; never shrink.
#pragma once

#include <cstdint>

template <class Fn, int32_t N = 4>
class TChangeHookTable {
public:
  static constexpr int32_t kCapacity = N;
  // False (nothing stored) when the table is full or fn is null.
  bool append(Fn fn) {
    if (fn == nullptr || m_count >= N)
      return false;
    m_hooks[m_count++] = fn;
    return true;
  }
  // As append, but a function already listed stays listed once (true): a
  // manager built again must not make every change call its hooks twice.
  bool appendOnce(Fn fn) {
    for (int32_t i = 0; i < m_count; ++i)
      if (m_hooks[i] == fn)
        return true;
    return append(fn);
  }
  // Calls every hook in registration order with args.
  template <class... Args>
  void call(Args... args) const {
    for (int32_t i = 0; i < m_count; ++i)
      m_hooks[i](args...);
  }
  int32_t count() const { return m_count; }
  Fn at(int32_t i) const { return i >= 0 && i < m_count ? m_hooks[i] : nullptr; }

private:
  Fn m_hooks[N] = {};
  int32_t m_count = 0;
};

// A character's skill-palette style byte changed (chara id, value).
using SkillStyleHook = void (*)(uint16_t charaId, int32_t value);
// A character learned a skill (chara id, the skill id, value).
using SkillLearnedHook = void (*)(uint16_t charaId, const uint16_t* skillId, int32_t value);

TChangeHookTable<SkillStyleHook>& skillStyleHooks();
TChangeHookTable<SkillLearnedHook>& skillLearnedHooks();

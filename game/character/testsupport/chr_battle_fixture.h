// Characters for the battle-side tests: they record the event codes raised on
// their running skill action and answer the skill-set queries as set, and a
// controller that records the battle and avoid notices.
#pragma once

#include <cmath>
#include <cstring>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/battle/skill_data.h"
#include "game/character/chr_controller.h"
#include "game/character/testsupport/test_chr.h"

class CBattleTestChr : public CSelfHeldTestChr {
public:
  explicit CBattleTestChr(uint16_t charaId) : CSelfHeldTestChr(charaId) { setSelfHandle(handle()); }
  void raiseSkillActionEvent(int32_t code) override { events.push_back(code); }
  uint16_t getGuardSkillId() const override { return guardSkill; }
  bool hasCounterSkill() const override { return counterSkill; }
  bool playAllowsHitEvent() const override { return allowsHitEvent; }
  // Stands at the yaw (radians, relative to the facing of other) and distance from other.
  void placeAround(const CChrBase& other, float relativeYaw, float distance = 2.0f) {
    const float a = other.yaw + relativeYaw;
    position = float4{other.position.x + distance * std::sin(a), other.position.y,
                      other.position.z + distance * std::cos(a), 0.0f};
  }

  std::vector<int32_t> events;
  uint16_t guardSkill = 0;
  bool counterSkill = false;
  bool allowsHitEvent = false;
};

class CBattleTestController : public CChrControllerBase {
public:
  explicit CBattleTestController(int32_t kind = kKindNpc) : CChrControllerBase(kind) {}
  void onBattleReset(CChrBase& /*chr*/) override { ++battleResets; }
  void onBattleState(CChrBase& /*chr*/, int32_t /*a*/, int32_t /*b*/) override { ++battleStates; }
  void onAvoid(CChrBase& /*chr*/) override { ++avoids; }
  void onJustAvoid(CChrBase& /*chr*/) override { ++justAvoids; }
  bool queryLock(bool held) const override { return held ? heldLock : softLock; }

  int32_t battleResets = 0;
  int32_t battleStates = 0;
  int32_t avoids = 0;
  int32_t justAvoids = 0;
  bool heldLock = false;
  bool softLock = false;
};

// A skill record with the bytes the battle code reads.
struct BattleSkillRecord {
  SKILL_DATA record{};
  BattleSkillRecord& type(uint8_t v) { return byte(22, v); }
  BattleSkillRecord& skillClass(uint8_t v) { return byte(21, v); }
  BattleSkillRecord& counterCode(uint8_t v) { return byte(160, v); }
  BattleSkillRecord& actionFlags(uint8_t v) { return byte(376, v); }
  BattleSkillRecord& tensionGains(float gain, float ceilingGain) {
    std::memcpy(record.bytes + 128, &gain, sizeof gain);
    std::memcpy(record.bytes + 132, &ceilingGain, sizeof ceilingGain);
    return *this;
  }
  BattleSkillRecord& byte(size_t offset, uint8_t v) {
    record.bytes[offset] = v;
    return *this;
  }
};

#include "game/battle/hit_skill.h"

#include <mutex>
#include <unordered_map>

namespace {
struct Registry {
  std::mutex lock;
  std::unordered_map<uint16_t, HIT_SKILL> skills;
  std::unordered_map<int32_t, int32_t> buffKinds;
};
Registry& registry() {
  static Registry r;
  return r;
}
} // namespace

bool findHitSkill(uint16_t id, HIT_SKILL* out) {
  Registry& r = registry();
  const auto it = r.skills.find(id);
  if (it == r.skills.end()) {
    *out = HIT_SKILL{};
    out->id = id;
    return false;
  }
  *out = it->second;
  return true;
}

int32_t findBuffKind(int32_t buffId) {
  Registry& r = registry();
  const auto it = r.buffKinds.find(buffId);
  return it == r.buffKinds.end() ? -1 : it->second;
}

void registerHitSkill(const HIT_SKILL& skill) {
  registry().skills[skill.id] = skill;
}

void registerBuffKind(int32_t buffId, int32_t kind) {
  registry().buffKinds[buffId] = kind;
}

void clearHitSkills() {
  registry().skills.clear();
  registry().buffKinds.clear();
}

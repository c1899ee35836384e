#include "game/character/testsupport/chr_effects_scenario.h"

#include <cinttypes>

#include "engine/job/thread_pool_immediate.h"
#include "game/character/testsupport/chr_effects_fixture.h"

namespace {

constexpr uint16_t kAllyBuff = 35001, kEnemyDebuff = 35002, kSelfBuff = 35003;

struct Scenario {
  CEffectWorld world;
  int32_t perSide = 0;
  int32_t frame = 0;
};

uint32_t keyOf(const Scenario& s, int32_t index) { return s.world.chars[static_cast<size_t>(index)]->getKey(); }

// The phase-1 job of character self: one request for an ally, one for the
// character facing it, and every third frame a buff for itself (applied at once).
void requestEffects(CEffectChr& self, void* context) {
  const Scenario& s = *static_cast<const Scenario*>(context);
  const int32_t id = self.getCharaId();
  const int32_t index = self.side == CChrBase::kSideParty ? id % 100 : id % 100 + s.perSide;
  const int32_t sideStart = index < s.perSide ? 0 : s.perSide;
  const int32_t ally = sideStart + (index - sideStart + 1) % s.perSide;
  const int32_t facing = index < s.perSide ? index + s.perSide : index - s.perSide;
  const float power = static_cast<float>(s.frame);
  self.receiveEffect(kAllyBuff, 0, CChrBase::kSourceSkill, 255, 0, keyOf(s, ally), 0, 0, power);
  self.receiveEffect(kEnemyDebuff, 0, CChrBase::kSourceHit, 255, 0, keyOf(s, facing), 0, 0, power);
  if (s.frame % 3 == 0)
    self.receiveEffect(kSelfBuff, 0, CChrBase::kSourceSkill, 255, 0, 0, 0, 0, power);
}

void printPending(const Scenario& s, FILE* out) {
  for (const auto& chr : s.world.chars) {
    std::fprintf(out, "frame %d pending: chr %u side %d:", s.frame, static_cast<unsigned>(chr->getCharaId()),
                 chr->side);
    for (const CChrBase::EFFECT_ENTRY& e : chr->pendingEffects)
      if (!e.isFree())
        std::fprintf(out, " %u->%u", static_cast<unsigned>(e.effectId), static_cast<unsigned>(e.targetKey >> 16));
    std::fprintf(out, "\n");
  }
}

// What each character holds after the flush; false when an asked buff is missing or stale.
bool printHeld(const Scenario& s, FILE* out) {
  bool ok = true;
  for (size_t i = 0; i < s.world.chars.size(); ++i) {
    const CEffectChr& chr = *s.world.chars[i];
    if (out != nullptr)
      std::fprintf(out, "frame %d flushed: chr %u side %d holds:", s.frame, static_cast<unsigned>(chr.getCharaId()),
                   chr.side);
    for (int32_t list = 0; list < CChrBuff::kListCount; ++list)
      for (int32_t j = 0; j < chr.buff.count(list); ++j) {
        const CHR_BUFF_RECORD* r = chr.buff.at(list, j);
        if (out != nullptr)
          std::fprintf(out, " %u(from %u, %.0f)", static_cast<unsigned>(r->buffId),
                       static_cast<unsigned>(r->giverKey >> 16), static_cast<double>(r->value));
      }
    if (out != nullptr)
      std::fprintf(out, "\n");
    const CHR_BUFF_RECORD* ally = chr.buff.findById(kAllyBuff);
    const CHR_BUFF_RECORD* debuff = chr.buff.findById(kEnemyDebuff);
    const bool fresh = ally != nullptr && debuff != nullptr && ally->value == static_cast<float>(s.frame) &&
                       debuff->value == static_cast<float>(s.frame) && chr.pendingCount() == 0;
    if (!fresh) {
      ok = false;
      if (out != nullptr)
        std::fprintf(out, "mismatch: chr %u after frame %d\n", static_cast<unsigned>(chr.getCharaId()), s.frame);
    }
  }
  return ok;
}

} // namespace

int runEffectsScenario(int chars, int frames, FILE* out) {
  if (chars < 2 || chars > CChrManagerCm::kMaxChrs || frames < 1)
    return 2;
  Radad::PThreadPoolImmediate pool;
  if (pool.initialize() != Radad::kResultOk)
    return 2;
  Scenario s;
  s.perSide = chars / 2;
  const int32_t total = s.perSide * 2;
  for (const uint16_t id : {kAllyBuff, kSelfBuff}) {
    BUFF_DATA b;
    b.id = id;
    b.category = 3;
    s.world.addBuff(b);
  }
  BUFF_DATA debuff;
  debuff.id = kEnemyDebuff;
  debuff.list = 1;
  debuff.flags = CChrBuff::kFlagDebuff;
  debuff.category = 2;
  s.world.addBuff(debuff);
  for (int32_t i = 0; i < total; ++i) {
    const bool first = i < s.perSide;
    CEffectChr& chr = s.world.add(static_cast<uint16_t>((first ? 100 : 200) + (first ? i : i - s.perSide)));
    chr.side = first ? CChrBase::kSideParty : CChrBase::kSideEnemy;
    chr.onMain = requestEffects;
    chr.context = &s;
  }
  CChrManagerCm& m = s.world.manager;
  bool ok = true;
  for (s.frame = 1; s.frame <= frames; ++s.frame) {
    m.startFrameUpdate(&pool, false);
    m.startPhase1Late(&pool);
    m.waitPhase1(&pool);
    m.startPreUpdate(&pool);
    m.waitPreUpdate(&pool);
    m.startPhase2(&pool);
    m.waitPhase2(&pool);
    m.startPhase3(&pool);
    m.waitPhase3(&pool);
    m.postUpdate();
    m.startPhase4(&pool);
    m.waitPhase4(true);
    m.waitPhase4(false);
    if (out != nullptr)
      printPending(s, out);
    m.startPhase5(&pool);
    m.waitPhase5(&pool);
    ok = printHeld(s, out) && ok;
  }
  return ok ? 0 : 1;
}

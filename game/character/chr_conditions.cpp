#include "game/character/chr_conditions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "game/character/chr_base.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_records.h"
#include "game/character/chr_list.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_team.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr int32_t kFilterBuffer = 65;

// The yaw of a direction on the ground (0 along +z, toward +x positive).
float groundYaw(float dx, float dz) { return std::atan2(dx, dz); }

float horizontalDistanceSq(const float4& a, const float4& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

float distanceSq(const float4& a, const float4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

bool sameKeyIdentity(uint32_t a, uint32_t b) {
  const CChrKey ka{a}, kb{b};
  return ka.charaId() == kb.charaId() && ka.owner() == kb.owner() &&
         ((ka.flags() ^ kb.flags()) & CChrKey::kIdentityFlag) == 0;
}

// Main status in state 255 with a reserved state above 253: ended.
bool isMainStatusEnded(const CChrBase* c) {
  const CChrStatusMain* s = c->getMainStatusObject();
  return s != nullptr && s->current.state == StatusSet::kNone && s->reserved.state > 253;
}

bool isPartyOrPlayer(const CChrBase* c) { return c->isPlayerControlled() || c->isPlayerChara(); }

// The relative angle of c seen from origin, measured from the direction
// origin -> reference, in [-pi, pi].
float relativeYaw(const CChrBase* c, const float4& origin, float baseYaw) {
  return wrapAngleClosed(groundYaw(c->position.x - origin.x, c->position.z - origin.z) - baseYaw);
}

// A float's bits as an unsigned value of the same order (-0 taken as +0;
// never asked of a NaN).
uint32_t orderedBits(float v) {
  const float canonical = v + 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &canonical, sizeof bits);
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// Orders chrs by their keys, an equal key behind the ones before it: the
// order of an insertion sort. Without a NaN the keys with the position as
// last tie-break are a strict total order, packed into one 64-bit word per
// character, which any sort puts in that one order (no buffer allocated);
// with a NaN, or groups too wide to pack, the insertion sort itself runs.
void sortStable(CChrBase** chrs, CChrManagerCm::ChrSortKey* keys, int32_t n) {
  static_assert(CChrManagerCm::kMaxChrs + 1 <= 128);
  bool plain = false, narrowGroups = true, valuesZero = true;
  for (int32_t i = 0; i < n; ++i) {
    plain = plain || std::isnan(keys[i].value);
    narrowGroups = narrowGroups && keys[i].group <= 1;
    valuesZero = valuesZero && keys[i].value == 0.0f;
  }
  if (!plain && (narrowGroups || valuesZero)) {
    uint64_t packed[CChrManagerCm::kMaxChrs + 1];
    CChrBase* original[CChrManagerCm::kMaxChrs + 1];
    for (int32_t i = 0; i < n; ++i) {
      const uint64_t at = static_cast<uint64_t>(i);
      const uint64_t group = keys[i].group;
      packed[i] = narrowGroups ? group << 39 | static_cast<uint64_t>(orderedBits(keys[i].value)) << 7 | at
                               : group << 7 | at;
      original[i] = chrs[i];
    }
    std::sort(packed, packed + n);
    for (int32_t i = 0; i < n; ++i)
      chrs[i] = original[packed[i] & 127u];
    return;
  }
  for (int32_t i = 1; i < n; ++i) {
    CChrBase* x = chrs[i];
    const CChrManagerCm::ChrSortKey k = keys[i];
    int32_t j = i;
    while (j > 0 && k < keys[j - 1]) {
      chrs[j] = chrs[j - 1];
      keys[j] = keys[j - 1];
      --j;
    }
    chrs[j] = x;
    keys[j] = k;
  }
}

} // namespace

float CLockOnCurve::eval(float at) const {
  if (at >= x[3])
    return 0.0f;
  if (at <= x[0])
    return y[0];
  for (int32_t i = 1; i < 4; ++i) {
    if (at <= x[i]) {
      const float span = x[i] - x[i - 1];
      if (span <= 0.0f)
        return y[i];
      const float t = (at - x[i - 1]) / span;
      return y[i - 1] + (y[i] - y[i - 1]) * t;
    }
  }
  return 0.0f;
}

bool CChrFindCamera::project(const float4& point, float* x, float* y, float* depth) const {
  const float dx = point.x - eye.x, dy = point.y - eye.y, dz = point.z - eye.z;
  const float s = std::sin(viewYaw), c = std::cos(viewYaw);
  const float forward = dx * s + dz * c;
  const float right = dx * c - dz * s;
  if (!(forward > 0.0f))
    return false;
  const float f = focal;
  const float aspect = kWidth / kHeight;
  const float ndcX = right * f / (aspect * forward);
  const float ndcY = dy * f / forward;
  *x = (ndcX + 1.0f) * 0.5f * kWidth;
  *y = (1.0f - ndcY) * 0.5f * kHeight;
  *depth = (forward - nearZ) / (farZ - nearZ);
  return true;
}

bool CChrFindCamera::isOnScreen(const float4& point, bool withDepth) const {
  float x = 0.0f, y = 0.0f, depth = 0.0f;
  if (!project(point, &x, &y, &depth))
    return false;
  if (!(x > 0.0f && x < kWidth && y > 0.0f && y < kHeight))
    return false;
  return !withDepth || (depth >= 0.0f && depth <= 1.0f);
}

CChrFindContext& chrFindContext() {
  static CChrFindContext context;
  return context;
}

float wrapAngleClosed(float angle) {
  if (!std::isfinite(angle))
    return 0.0f;
  float a = std::fmod(angle, kTwoPi);
  if (a > kPi)
    a -= kTwoPi;
  else if (a < -kPi)
    a += kTwoPi;
  return a;
}

bool isInTargetCone(const CChrBase* candidate, const CChrBase* shooter, float facingYaw, float* outAngle,
                    float* outDistance, bool followLock, bool cameraRelative, bool onScreenOnly, uint32_t flags) {
  if (candidate == nullptr || shooter == nullptr)
    return false;
  const CChrFindContext& ctx = chrFindContext();
  const float4 aim = candidate->getTargetPointPosition();
  if (onScreenOnly && (flags & 2u) == 0 && ctx.camera != nullptr && !ctx.camera->isOnScreen(aim, true))
    return false;
  const float dx = aim.x - shooter->position.x, dy = aim.y - shooter->position.y, dz = aim.z - shooter->position.z;
  float angle;
  if (cameraRelative && ctx.camera != nullptr)
    angle = groundYaw(aim.x - ctx.camera->eye.x, aim.z - ctx.camera->eye.z) - ctx.camera->viewYaw;
  else
    angle = groundYaw(dx, dz) - facingYaw;
  angle = wrapAngleClosed(angle);
  bool locked = false;
  if (followLock && shooter->controller != nullptr && shooter->controller->lockOn != 0) {
    if (const CChrBase* t = shooter->getTargetChr(); t != nullptr) {
      const auto* owner = static_cast<const CChrBase*>(t->getOwnerChr());
      locked = candidate == t || (owner != nullptr && candidate == owner);
    }
  }
  const float absAngle = std::fabs(angle);
  if ((flags & 1u) == 0 && !locked && !(absAngle < ctx.angleCurve.lastX()))
    return false;
  const CHR_GRAPHIC_SETTING* graphic = candidate->graphicRecord;
  const float radius = candidate->isHumanModel() ? 0.5f : graphic != nullptr ? graphic->bodyRadius() : 0.0f;
  float distance = std::sqrt(dx * dx + dy * dy + dz * dz) - radius;
  if (distance < 0.0f)
    distance = 0.0f;
  if (!locked && !(distance < ctx.distanceCurve.lastX()))
    return false;
  if (outAngle != nullptr)
    *outAngle = absAngle;
  if (outDistance != nullptr)
    *outDistance = distance;
  return true;
}

float getLockOnScore(const CChrBase* candidate, const CChrBase* player) {
  if (candidate == nullptr || player == nullptr)
    return 0.0f;
  float angle = 0.0f, distance = 0.0f;
  if (!isInTargetCone(candidate, player, player->yaw, &angle, &distance, false, false, false, 0))
    return 0.0f;
  const CChrFindContext& ctx = chrFindContext();
  return ctx.angleCurve.eval(angle) * ctx.distanceCurve.eval(distance);
}

int32_t getHpPercentCeil(const CChrBase* chr) {
  const int64_t max = chr->param.param.hpMax;
  if (max <= 0)
    return 0;
  const int64_t hp = chr->param.param.hp < 0 ? 0 : chr->param.param.hp;
  return static_cast<int32_t>((hp * 100 + max - 1) / max);
}

bool CChrManagerCm::matchChrCondition(const CChrBase* c, int32_t condition, const CChrBase* e,
                                      const CChrBase* s) const {
  if (c == nullptr)
    return false;
  if (condition < 49999)
    return c->getCharaId() == condition;
  if (condition <= 54998)
    return c == resolveChrId(static_cast<uint32_t>(condition), 0xFFFFFFFFu, const_cast<CChrBase*>(e), false);
  // E relates to C: E exists (its relation query answers true for every pair here).
  const bool relates = e != nullptr;
  switch (condition) {
  case 55000:
    return isPartyOrPlayer(c);
  case 55005: {
    const CChrFindContext& ctx = chrFindContext();
    const CChrBase* player = getPlayerChr();
    return c->isActionable() && player != nullptr &&
           isInTargetCone(c, player, player->yaw, nullptr, nullptr, ctx.followLock, ctx.cameraRelative, false, 0);
  }
  case 55006:
    return !isPartyOrPlayer(c);
  case 55007:
    return c->isPlayerChara();
  case 55008:
    return c->isPlayerControlled() || !c->isPlayerChara();
  case 55017:
  case 55981:
  case 56081:
  case 56082:
    return true;
  case 55050:
    return c->isHighRankEnemy();
  case 55051:
    return c->dataRank == 1 && c->getSide() != CChrBase::kSideParty;
  case 55052:
    return !c->isRankedEnemy();
  case 55053:
    return c->isRankedEnemy();
  case 55061:
  case 55802: {
    if (!relates)
      return false;
    const CChrBase* t = c->getTargetChr();
    return t != nullptr && !CChrKey{e->getKey()}.isEmpty() && sameKeyIdentity(t->getKey(), e->getKey());
  }
  case 55100:
    return c->isActionable();
  case 55101:
    return c->isMainState7();
  case 55106:
    return isMainStatusEnded(c);
  case 55107:
    return !c->isChainControlled();
  case 55109:
    return c->controller == nullptr || c->controller->getKind() != CChrControllerBase::kKindScript;
  case 55204:
    return getChrPersonalExData(c->getCharaId()) != nullptr;
  case 55207:
    return !c->isRemote();
  case 55209:
    return c->getCharaId() >= 3001 && c->getCharaId() <= 3999;
  case 55301:
    // Byte 84 of the current map's info record: sides by relation.
    if (const uint8_t* info = chrGameView().currentMapInfo(); info != nullptr && info[84] != 0)
      return c->getSideRelation(0) == 1;
    return isPartyOrPlayer(c);
  case 55902:
    return c->getSideRelation(0) == 2 && c->getOwnerChr() == nullptr;
  case 55913:
    return c->getOwnerChr() == nullptr;
  case 55977:
  case 59011: {
    if (!c->isActionable() || e == nullptr)
      return false;
    const bool onScreen = (chrFindContext().lockOnFlags >> 13 & 1u) != 0;
    return isInTargetCone(c, e, e->yaw, nullptr, nullptr, true, false, onScreen, 0);
  }
  case 55984:
  case 55986:
  case 56123:
  {
    const CChrStatusMain* m = c->getMainStatusObject();
    return m != nullptr && !(m->current.state == StatusSet::kNone && m->reserved.state > 253);
  }
  case 55989:
    return c->getSideRelation(0) == 1;
  case 55993:
    return !c->testFlag1Or6();
  case 56000:
    return e != nullptr && compareChrSides(e, c) == 1;
  case 56001:
  case 56005:
  case 56006:
    return e != nullptr && compareChrSides(e, c) == 2;
  case 56053:
    return relates && e->teamId >= 0 && e->teamId == c->getTeamFormationId();
  case 56060:
  case 56061:
  case 56062: {
    if (!relates || e->graphicRecord == nullptr)
      return false;
    const float reach = e->graphicRecord->reach(condition - 56060);
    return distanceSq(e->position, c->position) <= reach * reach;
  }
  case 56080:
    return c->getTeam() != nullptr && c->getTeamLeaderChr() == c;
  case 56121:
    return relates && e->getCharaId() == c->getCharaId();
  case 56122:
    return relates && e->getCharaId() != c->getCharaId();
  case 56124:
    return relates && distanceSq(e->position, c->position) <= 100.0f;
  case 56140:
    return isReserved(c);
  case 59001: {
    const CChrFindCamera* camera = chrFindContext().camera;
    if (camera == nullptr)
      return false;
    float4 point{};
    return c->getTargetPointPosition(&point) && camera->isOnScreen(point, false);
  }
  case 59005:
    return relates && e->teamId == c->teamId;
  case 59007:
    return c->getSideRelation(0) == 2;
  case 59008: {
    const CAtkObjBase* owner = c->getOwnerChr();
    return owner != nullptr && owner == s;
  }
  case 59009: {
    if (!relates)
      return false;
    const CChrBase* t = e->getTargetChr();
    return t != nullptr && (c == t || c == t->getOwnerChr());
  }
  case 59010: {
    if (!relates || e->controller == nullptr)
      return false;
    const CChrBase* t = e->controller->getCurrentTarget();
    return t != nullptr && (c == t || c == t->getOwnerChr());
  }
  case 59012:
    return c->isActionable();
  case 59013:
    return !c->testFlag1Or4();
  case 59014: {
    const CChrStatusMain* m = c->getMainStatusObject();
    return m != nullptr && ((m->current.state == 7 && m->current.subState == 8) ||
                            (m->reserved.state == 7 && m->reserved.subState == 8));
  }
  default:
    // 54999, 56002-56004 and every id without a predicate.
    return false;
  }
}

bool CChrManagerCm::makeSortKeys(int32_t mode, CChrBase* const* chrs, int32_t n, const CChrBase* s,
                                 const CChrBase* v, ChrSortKey* keys) const {
  // Each mode orders by a key of its own: a before b when a's key is below
  // b's (group first, then value).
  const CChrBase* player = mode == 4 || mode == 5 || mode == 6 ? getPlayerChr() : nullptr;
  switch (mode) {
  case 0:
  case 1:
    for (int32_t i = 0; i < n; ++i)
      keys[i] = {0, horizontalDistanceSq(chrs[i]->position, s->position)};
    return true;
  case 2:
    for (int32_t i = 0; i < n; ++i)
      keys[i] = {chrs[i]->priorityWord, 0.0f};
    return true;
  case 3:
    for (int32_t i = 0; i < n; ++i)
      keys[i] = {0, std::sqrt(horizontalDistanceSq(chrs[i]->position, s->position)) -
                        chrs[i]->collisionCylinder.radius};
    return true;
  case 4:
    for (int32_t i = 0; i < n; ++i)
      keys[i] = {0, -getLockOnScore(chrs[i], player)};
    return true;
  case 5:
  case 6:
  case 9:
  case 10: {
    const CChrBase* from = mode <= 6 ? player : v;
    if (from == nullptr)
      return false;
    const bool otherWay = mode == 6 || mode == 10;
    const float base = groundYaw(s->position.x - from->position.x, s->position.z - from->position.z);
    for (int32_t i = 0; i < n; ++i) {
      const float a = relativeYaw(chrs[i], from->position, base);
      // Mode 5: 0..pi ascending, then -pi..0 ascending; mode 6: 0..-pi
      // descending, then pi..0 descending.
      keys[i] = otherWay ? ChrSortKey{a <= 0.0f ? 0u : 1u, -a} : ChrSortKey{a >= 0.0f ? 0u : 1u, a};
    }
    return true;
  }
  case 8:
    for (int32_t i = 0; i < n; ++i)
      keys[i] = {0, -static_cast<float>(getHpPercentCeil(chrs[i]))};
    return true;
  default:
    // Mode 7 asks the subject's own ordering, which ranks no pair here.
    return false;
  }
}

CChrBase** CChrManagerCm::filterChrList(uint32_t candidateCount, int32_t sortMode, const CChrBase* subject,
                                        CChrBase** out, int32_t outCapacity, const int32_t* conditions,
                                        int32_t conditionCount, const CChrBase* const* extras, int32_t* outCount,
                                        CChrBase* const* candidates, int32_t flagFilter, bool appendSubject,
                                        const CChrBase* pivot) const {
  if (outCount != nullptr)
    *outCount = 0;
  if (out == nullptr)
    return nullptr;
  if (outCapacity < 0)
    outCapacity = 0;
  int32_t count = candidates != nullptr ? static_cast<int32_t>(candidateCount) : 0;
  if (count < 0)
    count = 0;
  CChrBase* const* list = candidates;
  if (flagFilter == 0 || flagFilter == 1) {
    int32_t n = 0;
    for (int32_t i = 0; i < count && n < outCapacity; ++i)
      if (list[i] != nullptr && list[i]->isKeyFlagSet() == (flagFilter == 1))
        out[n++] = list[i];
    count = n;
    list = out;
  }
  int32_t kept = 0;
  if (conditions != nullptr && conditionCount >= 1) {
    const CChrBase* extra = extras != nullptr ? extras[0] : nullptr;
    // Writing into out while reading it (after the flag filter) is safe:
    // kept never passes i.
    for (int32_t i = 0; i < count && kept < outCapacity; ++i) {
      CChrBase* c = list[i];
      if (c != nullptr && c != subject && matchChrCondition(c, conditions[0], extra, subject))
        out[kept++] = c;
    }
    for (int32_t k = 1; k < conditionCount; ++k) {
      const CChrBase* ek = extras != nullptr ? extras[k] : nullptr;
      int32_t n = 0;
      for (int32_t i = 0; i < kept; ++i)
        if (matchChrCondition(out[i], conditions[k], ek, subject))
          out[n++] = out[i];
      kept = n;
    }
  } else {
    for (int32_t i = 0; i < count && kept < outCapacity; ++i)
      if (list[i] != nullptr && list[i] != subject)
        out[kept++] = list[i];
  }
  if (appendSubject && subject != nullptr && !subject->isRemote() && kept < outCapacity)
    out[kept++] = const_cast<CChrBase*>(subject);
  for (int32_t i = kept; i < outCapacity; ++i)
    out[i] = nullptr;
  if (outCount != nullptr)
    *outCount = kept;
  ChrSortKey keys[kMaxChrs + 1];
  if (sortMode >= 0 && sortMode <= 10 && subject != nullptr && kept > 1 && kept <= kMaxChrs + 1 &&
      makeSortKeys(sortMode, out, kept, subject, pivot, keys)) {
    sortStable(out, keys, kept);
  }
  return out;
}

CChrBase** CChrManagerCm::filterChrs(const CChrBase* subject, CChrBase** out, int32_t outCapacity,
                                     const int32_t* conditions, int32_t conditionCount,
                                     const CChrBase* const* extras, int32_t* outCount, CChrBase* const* candidates,
                                     int32_t candidateCount, int32_t flagSelect, bool appendSubject,
                                     const CChrBase* pivot, int32_t sortMode) const {
  if (out == nullptr) {
    out = new (std::nothrow) CChrBase*[kFilterBuffer];
    if (out == nullptr) {
      if (outCount != nullptr)
        *outCount = 0;
      return nullptr;
    }
    outCapacity = kFilterBuffer;
  }
  CChrBase* const* list = candidates;
  int32_t n = candidateCount;
  int32_t flagFilter = -1;
  if (candidates != nullptr) {
    if (candidates == out)
      n = outCapacity;
    if (flagSelect == 0 || flagSelect == 1)
      flagFilter = flagSelect;
  } else {
    CChrBase* const* table = m_chrs.data();
    if (flagSelect == -1 || flagSelect >= 0) {
      const bool flag = flagSelect == -1 ? subject != nullptr && subject->isKeyFlagSet() : flagSelect != 0;
      const auto range = equalRangeChrsByFlag(table, count(), flag);
      list = table + range.first;
      n = range.second - range.first;
    } else {
      list = table;
      n = count();
    }
  }
  // The candidates may be the output itself: take a copy first.
  CChrBase* copy[kMaxChrs + 1];
  if (list == out) {
    if (n > kMaxChrs + 1)
      n = kMaxChrs + 1;
    for (int32_t i = 0; i < n; ++i)
      copy[i] = list[i];
    list = copy;
  }
  return filterChrList(static_cast<uint32_t>(n < 0 ? 0 : n), sortMode, subject, out, outCapacity, conditions,
                       conditionCount, extras, outCount, list, flagFilter, appendSubject, pivot);
}

CChrBase** CChrManagerCm::filterChrsBySingle(int32_t sortMode, int32_t condition, const CChrBase* subject,
                                             CChrBase** out, int32_t outCapacity, const CChrBase* extra,
                                             int32_t* outCount) const {
  const CChrBase* extras[1] = {extra};
  return filterChrs(subject, out, outCapacity, &condition, 1, extras, outCount, nullptr, 0, -1, false, nullptr,
                    sortMode);
}

CChrBase** CChrManagerCm::filterIndexedChrs(int32_t sortMode, const CChrBase* subject, const int32_t* conditions,
                                            int32_t conditionCount, const CChrBase* const* extras,
                                            int32_t* outCount) const {
  CChrBase** out = new (std::nothrow) CChrBase*[kFilterBuffer];
  if (out == nullptr) {
    if (outCount != nullptr)
      *outCount = 0;
    return nullptr;
  }
  const bool flag = subject != nullptr && subject->isKeyFlagSet();
  const auto range = equalRangeChrsByFlag(m_index, m_indexCount, flag);
  return filterChrList(static_cast<uint32_t>(range.second - range.first), sortMode, subject, out, kFilterBuffer,
                       conditions, conditionCount, extras, outCount, m_index + range.first, -1, false, nullptr);
}

#include "game/battle/blt_services.h"

#include <atomic>
#include <cmath>

#include "game/battle/atk_obj_base.h"
#include "game/character/chr_move_program.h"
#include "system/math/math_helpers.h"

// ---------------------------------------------------------------- flight

void startMoveTarget(BLT_MOVE_STATE* data, MOVE_TARGET_DATA* move, const float4& position, const MOVE_TARGET_PARAM& params,
                     float yaw, float pitch, float yawJitter, float pitchJitter) {
  *data = BLT_MOVE_STATE{};
  data->kind = params.kind;
  data->style = params.style;
  data->flags = params.flags;
  data->speed = params.speed;
  data->turnRate = params.turnRate;
  data->duration = params.time;
  const float y = yaw + yawJitter;
  const float p = pitch + pitchJitter;
  // Yaw is atan2(x, z); a positive pitch lifts the heading.
  const float c = std::cos(p);
  data->velocity = float4{std::sin(y) * c * params.speed, std::sin(p) * params.speed, std::cos(y) * c * params.speed, 0.0f};
  if (move != nullptr) {
    move->startPosition = position;
    move->pitch = p;
    move->yaw = y;
    move->direction = data->velocity;
  }
}

float4 stepMoveTarget(BLT_MOVE_STATE* data, const float4& from, float time) {
  if (data->kind == 0 || time <= 0.0f)
    return from;
  if (data->style == kMoveHoming && data->hasChase != 0) {
    // Turn the heading toward the chase point, keeping the speed.
    const float4 to{data->chase[0].x - from.x, data->chase[0].y - from.y, data->chase[0].z - from.z, 0.0f};
    const float len = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
    if (len > 0.0001f) {
      const float k = std::fmin(1.0f, data->turnRate * time);
      float4 v{data->velocity.x + (to.x / len * data->speed - data->velocity.x) * k,
               data->velocity.y + (to.y / len * data->speed - data->velocity.y) * k,
               data->velocity.z + (to.z / len * data->speed - data->velocity.z) * k, 0.0f};
      const float vl = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      if (vl > 0.0f)
        v = float4{v.x / vl * data->speed, v.y / vl * data->speed, v.z / vl * data->speed, 0.0f};
      data->velocity = v;
    }
  }
  data->elapsed += time;
  MOVE_TARGET_DATA program;
  return stepStraightProgram(program, from, data->velocity, time);
}

// ---------------------------------------------------------------- the slot

namespace {
CBltRecorder& defaultRecorder() {
  static CBltRecorder recorder;
  return recorder;
}
std::atomic<IBltServices*> g_services{nullptr};
}  // namespace

IBltServices* bltServices() {
  IBltServices* s = g_services.load(std::memory_order_acquire);
  return s != nullptr ? s : &defaultRecorder();
}

IBltServices* installBltServices(IBltServices* services) { return g_services.exchange(services); }

// ---------------------------------------------------------------- the recorder

bool CBltRecorder::castRay(const float4& from, const float4& to, int32_t, BLT_RAY_HIT* hit) {
  if (!wall)
    return false;
  const float a = from.x - wallX, b = to.x - wallX;
  if ((a < 0.0f) == (b < 0.0f) && a != 0.0f)
    return false;
  const float t = a == b ? 0.0f : a / (a - b);
  if (hit != nullptr) {
    hit->point = float4{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t, from.w};
    hit->surface = wallSurface;
  }
  return true;
}

bool CBltRecorder::groundHeight(const float4&, float, int32_t, float* height) {
  if (!ground)
    return false;
  *height = groundY;
  return true;
}

int32_t CBltRecorder::createEffect(const ATTACK_DESC& desc) {
  std::lock_guard<std::mutex> lock(mutex);
  effects.push_back(desc);
  heldEffects.push_back(HeldEffect{nextEffectId, BLT_EFFECT_STATE{true, false}, desc.chrKey, desc.effectId});
  return nextEffectId++;
}

bool CBltRecorder::killEffect(int32_t id) {
  std::lock_guard<std::mutex> lock(mutex);
  killed.push_back(id);
  std::erase_if(heldEffects, [id](const HeldEffect& e) { return e.id == id; });
  return effectFound;
}

bool CBltRecorder::fadeOutEffect(int32_t id, int32_t frames, float speed) {
  std::lock_guard<std::mutex> lock(mutex);
  faded.push_back(Fade{id, frames, speed});
  for (HeldEffect& e : heldEffects)
    if (e.id == id)
      e.state.ending = true;
  return effectFound;
}

bool CBltRecorder::findEffect(int32_t id, bool, BLT_EFFECT_STATE* state) {
  std::lock_guard<std::mutex> lock(mutex);
  for (const HeldEffect& e : heldEffects) {
    if (e.id == id) {
      if (state != nullptr)
        *state = e.state;
      return true;
    }
  }
  return false;
}

bool CBltRecorder::moveEffect(int32_t id, const float4& position, const float4& rotation) {
  std::lock_guard<std::mutex> lock(mutex);
  for (const HeldEffect& e : heldEffects) {
    if (e.id == id) {
      moves.push_back(Move{id, position, rotation});
      return true;
    }
  }
  return false;
}

void CBltRecorder::setEffectState(int32_t id, bool alive, bool ending) {
  std::lock_guard<std::mutex> lock(mutex);
  for (HeldEffect& e : heldEffects) {
    if (e.id == id) {
      e.state = BLT_EFFECT_STATE{alive, ending};
      return;
    }
  }
  heldEffects.push_back(HeldEffect{id, BLT_EFFECT_STATE{alive, ending}});
}

bool CBltRecorder::isEffectAllowed(const CChrBase* chr, int32_t effectId) {
  return !allowRule || allowRule(chr, effectId);
}

void CBltRecorder::stopEffectsOf(uint32_t key, int32_t effectId) {
  std::lock_guard<std::mutex> lock(mutex);
  keyStops.push_back(KeyStop{key, effectId});
  std::erase_if(heldEffects, [&](const HeldEffect& e) { return e.chrKey == key && e.effectId == effectId; });
}

void CBltRecorder::stopAttachedEffects(const BltHandle&, int32_t id, int32_t) {
  std::lock_guard<std::mutex> lock(mutex);
  stoppedEffects.push_back(id);
}

void CBltRecorder::playSe3d(int32_t id, const float4& position, float) {
  std::lock_guard<std::mutex> lock(mutex);
  sounds.push_back(Sound{id, position});
}

void CBltRecorder::playChrSoundCue(int32_t id, const CChrBase*) {
  std::lock_guard<std::mutex> lock(mutex);
  soundCues.push_back(id);
}

int32_t CBltRecorder::startPlay(uint16_t, int32_t, uint16_t, int16_t, int16_t, const BltHandle&) {
  std::lock_guard<std::mutex> lock(mutex);
  return playsStart ? nextPlayId++ : 0;
}

void CBltRecorder::stopPlay(int32_t id) {
  std::lock_guard<std::mutex> lock(mutex);
  stoppedPlays.push_back(id);
}

bool CBltRecorder::isPlayRunning(int32_t id) {
  std::lock_guard<std::mutex> lock(mutex);
  for (int32_t stopped : stoppedPlays)
    if (stopped == id)
      return false;
  return id > 0;
}

bool CBltRecorder::findModelCluster(uint64_t) { return clusterExists; }

void CBltRecorder::sendBulletEnd(CChrBase* owner, uint32_t counter, uint16_t reason, int32_t) {
  std::lock_guard<std::mutex> lock(mutex);
  bulletEnds.push_back(BulletEnd{owner, counter, reason});
}

void CBltRecorder::notifyHazardStop(const CBltBase*) {
  std::lock_guard<std::mutex> lock(mutex);
  ++hazardStops;
}

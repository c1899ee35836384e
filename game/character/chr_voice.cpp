// Sounds, voices, the display kind, quest events and model toggles: how a
// character makes itself heard and shown. Voices play through the sound
// player (kept ones take one of eight voice handle slots until released);
// quest events go to the game's quest data manager when it exists.
#include <cmath>

#include "game/battle/battle_param.h"
#include "game/character/chr_base.h"
#include "game/character/chr_hud_records.h"
#include "game/character/chr_list.h"
#include "game/character/chr_static.h"
#include "game/character/model/chr_model.h"
#include "game/map/game_camera.h"
#include "game/quest/quest_data_manager.h"
#include "system/media/sound.h"
#include "system/model/model_base.h"

namespace {
constexpr int32_t kHitVoiceKind = 505;
constexpr int32_t kVoiceSetOverridden = 255;
constexpr float kProtectedVoiceVolume = 0.8f;
constexpr int32_t kDisplayKindFixed = 200;
constexpr int32_t kQuestEventDefeatByPlayer = 14, kQuestEventSelf = 6, kQuestEventHitOnPlayer = 22;
constexpr uint32_t kKeyIdentityMask = 0xffff40ffu;
constexpr uint8_t kSkillTypeCounted = 47;
constexpr size_t kSkillQuestByte = 20;
constexpr float kPartHideFade = 0.25f;
constexpr int32_t kCameraAttachA = 1, kCameraAttachB = 2;
constexpr float kRecordPointReach = 0.25f, kRecordPointHeight = 2.0f, kRecordPointRadius = 1.0f;

void postQuestEvent(const Quest::QUEST_EVENT& event) {
  if (Quest::CQuestDataManager* quests = Quest::CQuestDataManager::instance())
    quests->postEvent(event);
}
} // namespace

int32_t CChrBase::rollPercent() {
  // trunc(r x 100) + 1 for r = u / 2^32, in integers: never 101.
  const uint32_t u = BattleCalc::hashRandomCounter(drawRandomCounter());
  return 1 + static_cast<int32_t>((static_cast<uint64_t>(u) * 100u) >> 32);
}

int32_t CChrBase::playVoice(int32_t soundId, float volume, bool keep, int32_t chance, int32_t /*unused*/,
                            bool positioned, const float4* at) {
  if (chance >= 0) {
    const int32_t roll = rollPercent();
    if (chance < roll)
      return roll;
  }
  if (!positioned)
    return playSe(soundId, volume, 0, 0);
  const int32_t handle = playSe3d(soundId, getKey(), at != nullptr ? *at : position, volume);
  // A play the player refused has no handle to keep.
  if (!keep || handle < 0)
    return handle;
  for (int32_t slot = 0; slot < kVoiceHandleSlots; ++slot)
    if (voiceHandles[slot] < 0) {
      voiceHandles[slot] = handle;
      return slot;
    }
  return handle;
}

void CChrBase::playVoiceAt(int32_t voice, const float4& at) { playVoice(voice, 1.0f, false, -1, 0, true, &at); }

void CChrBase::releaseVoiceHandles() {
  for (int32_t& handle : voiceHandles)
    handle = -1;
}

void CChrBase::playVoiceById(uint32_t voiceId, bool keep) {
  const int32_t requested = static_cast<int32_t>(voiceId);
  const int32_t kind = requested < 0 ? lastVoiceKind : requested;
  const int32_t voiceSet = graphicOverride.modelOverride() >= 0 ? kVoiceSetOverridden : voiceSets[0];
  const int32_t sound = getVoiceSe(getCharaId(), kind, voiceSet);
  if (sound < 0)
    return;
  if (sound > 0) {
    const float volume = isDeathProtected(false) && noRevision == 0 ? kProtectedVoiceVolume : 1.0f;
    playVoice(sound, volume, keep, -1, 0, true, nullptr);
  }
  lastVoiceKind = kind;
}

void CChrBase::playHitVoices(const CChrBase* attacker) {
  if (attacker != nullptr)
    playVoiceById(kHitVoiceKind, true);
  const CHR_DATA_ENTRY* data = findChrDataEntry(static_cast<uint16_t>(getCharaId()));
  if (data != nullptr && data->hitSound >= 0)
    playVoice(data->hitSound, 1.0f, false, -1, 0, true, nullptr);
}

int32_t CChrBase::getDisplayKind(int32_t base) const {
  if (base == kDisplayKindFixed)
    return kDisplayKindFixed;
  if (isPlayerControlled())
    return base + 11;
  if (isRankedEnemy())
    return base + 10;
  if (isPlayerChara())
    return base + 8 + (isPlayerLeaderChara() ? 1 : 0);
  if (isChainControlled()) {
    const CChrBase* leader = getTeamLeaderChr();
    return leader != nullptr && leader->isPlayerControlled() ? base + 7 : base;
  }
  const bool party = getSide() == kSideParty;
  switch (relationClass) {
  case 0:
  case 1: return base + (party ? 5 : 6);
  case 2: return base + (party ? 3 : 4);
  default: return base + (party ? 1 : 2);
  }
}

int32_t CChrBase::getDisplayKind(int32_t group, int32_t /*variant*/) const { return getDisplayKind(group); }

void CChrBase::postQuestEventSelf() {
  Quest::QUEST_EVENT event;
  event.kind = kQuestEventSelf;
  event.chrKey = getKey();
  postQuestEvent(event);
}

void CChrBase::postDefeatQuestEvent(const CChrBase* attacker, int32_t value, bool flag, bool option,
                                    const SKILL_DATA* skill, bool extra) {
  if (attacker == nullptr || !attacker->isPlayerControlled() ||
      ((attacker->getKey() ^ getKey()) & kKeyIdentityMask) == 0)
    return;
  Quest::QUEST_EVENT event;
  event.kind = kQuestEventDefeatByPlayer;
  event.chrKey = getKey();
  event.value = value;
  event.level = param.param.level;
  event.skillByte = skill != nullptr ? skill->u8(kSkillQuestByte) : 0;
  uint8_t flags = 0;
  if (charaDataEntry != 0 && (dataKind == 56 || dataKind == 68))
    flags |= 1u << 0;
  if (flag)
    flags |= 1u << 1;
  if (option)
    flags |= 1u << 2;
  if (skill != nullptr && skill->type() == kSkillTypeCounted)
    flags |= 1u << 3;
  if (skill != nullptr && skill->skillClass() == 1 && isGroupASkill(skill))
    flags |= 1u << 4;
  if (extra)
    flags |= 1u << 5;
  event.flags = flags;
  postQuestEvent(event);
}

void CChrBase::postHitQuestEvent(const CChrBase* attacker, int32_t value, int32_t hitKind,
                                 const CChrBase* attackerChr) {
  if (attackerChr == nullptr || !isPlayerControlled())
    return;
  Quest::QUEST_EVENT event;
  event.kind = kQuestEventHitOnPlayer;
  event.attackerKey = attacker != nullptr ? attacker->getKey() : 0;
  event.chrKey = getKey();
  event.value = value;
  event.hitKindMatch = hitKind == 1 || hitKind == 4 || hitKind == 8 ? 1 : 0;
  event.otherSide = compareChrSides(attackerChr, this) != 1 ? 1 : 0;
  postQuestEvent(event);
}

bool CChrBase::setPartVisible(int32_t part, bool hidden) {
  if (part < 0 || part >= kModelParts)
    return false;
  const uint8_t bit = static_cast<uint8_t>(1u << part);
  if (((partHiddenMask & bit) != 0) == hidden)
    return true;
  const uint8_t previous = partHiddenMask;
  partHiddenMask = static_cast<uint8_t>(hidden ? partHiddenMask | bit : partHiddenMask & ~bit);
  applyPartVisibility(previous, false);
  return true;
}

void CChrBase::applyPartVisibility(uint8_t bits, bool forced) {
  if (modelSet == nullptr || modelSet->currentModel() == nullptr)
    return;
  for (int32_t part = 0; part < kModelParts; ++part) {
    const uint8_t bit = static_cast<uint8_t>(1u << part);
    if (!forced && ((bits ^ partHiddenMask) & bit) == 0)
      continue;
    const bool hidden = (partHiddenMask & bit) != 0;
    for (CChrModel* model : modelSet->models)
      if (model != nullptr)
        model->setPartHidden(part, hidden, hidden ? kPartHideFade : 0.0f);
  }
}

void CChrBase::enableAuras(uint8_t mask) {
  for (int32_t i = 0; i < kAuraCount; ++i)
    if ((mask >> i & 1u) != 0)
      auras[i].enabled = 1;
}

void CChrBase::disableAuras(uint8_t mask) {
  for (int32_t i = 0; i < kAuraCount; ++i)
    if ((mask >> i & 1u) != 0)
      auras[i].enabled = 0;
}

float4* CChrBase::getCameraTargetPoint(float4* out) const {
  float4 point = position;
  if (isPlayingSkillAction()) {
    const float4 zero{0.0f, 0.0f, 0.0f, 0.0f};
    float4 a{}, b{};
    if (getAttachPointPosition(&a, kCameraAttachA, zero) && getAttachPointPosition(&b, kCameraAttachB, zero))
      point = float4{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, point.w};
  }
  if (const CGameCamera* camera = CGameCamera::current())
    point.y += camera->currentHeightOffset();
  *out = point;
  return out;
}

bool CChrBase::isAtRecordPoint() const {
  if (hudRecord == nullptr || hudRecord->pointArmed == 0)
    return false;
  const float dx = hudRecord->point[0] - position.x;
  const float dy = hudRecord->point[1] - position.y;
  const float dz = hudRecord->point[2] - position.z;
  const float horizontalSq = dx * dx + dz * dz;
  if (horizontalSq <= kRecordPointReach * kRecordPointReach && dy <= kRecordPointHeight)
    return true;
  return horizontalSq + dy * dy <= kRecordPointRadius * kRecordPointRadius;
}

bool CChrBase::requestArrangementWithdraw(int32_t kind) {
  if (arrangementSlot == nullptr)
    return false;
  const CHR_DATA_ENTRY* data = findChrDataEntry(static_cast<uint16_t>(getCharaId()));
  if (data != nullptr && data->alternativeWithdraw != 0)
    return arrangementSlot->requestAlternativeWithdraw(kind);
  return arrangementSlot->requestWithdraw(kind);
}

void CChrBase::requestModelImpulse(const float4& point) {
  impulseHasTransform = 0;
  if (const CModelBase* base = getModelBase()) {
    impulseTransform = base->world;
    impulseHasTransform = 1;
  }
  impulsePoint = point;
  impulseRequest = 1;
}

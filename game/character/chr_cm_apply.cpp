#include "game/character/chr_cm_apply.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "game/battle/battle_clock.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/chr_coop_identity.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_part_entry_record.h"
#include "game/character/chr_step_cmd.h"
#include "game/data/info_message.h"
#include "game/data/item_data.h"
#include "game/data/owned_items.h"
#include "game/online/cm_cmd_request.h"
#include "game/online/coop_host_copy.h"
#include "game/online/cm_utils.h"
#include "game/online/net_matching.h"
#include "system/math/math_helpers.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / kPi;

// The step code's table: motion code -> step motion.
constexpr CmStepKindEntry kDefaultStepKinds[] = {{-2, 0}, {1000, 1}, {1030, 2}, {1020, 3}, {1010, 4}, {-1, 5}};
const CmStepKindEntry* g_stepKinds = kDefaultStepKinds;
int32_t g_stepKindCount = static_cast<int32_t>(std::size(kDefaultStepKinds));

template <class T>
T readAt(const uint8_t* p, int32_t offset) {
  T v;
  std::memcpy(&v, p + offset, sizeof v);
  return v;
}

template <class T>
void writeAt(uint8_t* p, int32_t offset, T v) {
  std::memcpy(p + offset, &v, sizeof v);
}

// The float of half-float bits (the co-op layer's one conversion).
float halfBitsToFloat(uint16_t half) { return std::bit_cast<float>(halfToFloatBits(half)); }

float halfAt(const uint8_t* p, int32_t offset) { return halfBitsToFloat(readAt<uint16_t>(p, offset)); }

// Three half floats at offset as a vector (w 0).
float4 halfVectorAt(const uint8_t* p, int32_t offset) {
  return float4{halfAt(p, offset), halfAt(p, offset + 2), halfAt(p, offset + 4), 0.0f};
}

bool isFiniteXyz(const float4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The ground direction of a yaw (yaw 0 faces +z).
float4 yawDirection(float yaw) { return float4{std::sin(yaw), 0.0f, std::cos(yaw), 0.0f}; }

void putHalfVector(uint8_t* p, int32_t offset, const float4& v) {
  writeAt<uint16_t>(p, offset, floatToHalfBits(v.x));
  writeAt<uint16_t>(p, offset + 2, floatToHalfBits(v.y));
  writeAt<uint16_t>(p, offset + 4, floatToHalfBits(v.z));
}

// Whole degrees of a yaw within 0-359 (truncated; a non-finite yaw gives 0).
int32_t yawDegrees(float yaw) {
  if (!std::isfinite(yaw))
    return 0;
  float degrees = std::fmod(yaw * kRadToDeg, 360.0f);
  if (degrees < 0.0f)
    degrees += 360.0f;
  const int32_t whole = static_cast<int32_t>(degrees);
  return whole >= 360 ? 0 : whole;
}

// The facing offset of a step's table id; false for another id.
bool stepFacingOffset(int32_t tableId, float* offset) {
  switch (tableId) {
  case 1000:
    *offset = 0.0f;
    return true;
  case 1010:
    *offset = -kPi / 2.0f;
    return true;
  case 1020:
    *offset = kPi / 2.0f;
    return true;
  case 1030:
    *offset = kPi;
    return true;
  default:
    return false;
  }
}

int32_t answer(uint8_t* out, int32_t code) {
  if (out != nullptr)
    *out = static_cast<uint8_t>(code);
  return code;
}

// Hands the character to the event object after an event started for it.
void runEventWithChr(CChrBase& chr, CCmEventObject* eventObject) {
  if (eventObject == nullptr)
    return;
  eventObject->setParamChrKey(chr.getKey());
  eventObject->runWithChr(chr);
}

} // namespace

// ---- Skill use ----------------------------------------------------------------------

namespace {
// The battle status is absent, inactive or in state 2 (free to be entered).
bool isBattleStatusOpen(const CChrBase& chr) {
  return !chr.battleStatus.isActive() || chr.battleStatus.current.state == 2;
}
} // namespace

int32_t applyRemoteSkillUse(CChrBase& chr, uint8_t* out, uint16_t skillId, int32_t targetIndex,
                            const ChrHandle& targetHandle, bool battleMode, bool checkKind, bool replayFlag) {
  const SKILL_DATA* skill = findSkillData(skillId);
  const int32_t kind = skill != nullptr && checkKind ? skill->kind() : -1;
  const bool holy = skill != nullptr && skill->type() == kHolyChargeSkillType;
  if ((kind == 5 || kind == 7 || kind == 8 || kind == 9) && chr.isSkillKindStatusFree(kind, skillId)) {
    if (!chr.startSkillKindStatus(kind, skillId, replayFlag))
      return answer(out, kCmResultRefused);
    chr.afterSkillKindStatus(kind);
    if (kind == 9) {
      chr.setBattleMode(true);
      return answer(out, kCmResultDone);
    }
    if (isBattleStatusOpen(chr) && !isStatusRefused(chr.battleStatus.requestStatus(StatusSet::make(0, 0), chr)))
      CChrBase::setBattleFlags(chr.battleStatus, true, true);
    return answer(out, kCmResultDone);
  }

  uint8_t flags = 7;
  if (!chr.useSkill(skillId, &flags, 0, -1, 0xFF, static_cast<uint16_t>(targetIndex), replayFlag ? 1 : 0))
    return answer(out, kCmResultRefused);
  if (battleMode && isBattleStatusOpen(chr))
    chr.setBattleMode(true, true, true);
  if (chr.sklCharge.isActive())
    chr.restartSkillCharge();
  if (holy && !chr.requestHolyChargeReplay())
    chr.holyFail = 1;
  if (!targetHandle.isEmpty() && targetHandle.get() != nullptr)
    chr.setTargetHandle(targetHandle);
  if (skill != nullptr && (skill->u8(274) & 1u) != 0)
    chr.handSkillTarget(targetHandle, replayFlag);
  return answer(out, kCmResultDone);
}

// ---- Steps -----------------------------------------------------------------------

void bindStepKindTable(const CmStepKindEntry* entries, int32_t count) {
  if (entries == nullptr || count <= 0) {
    g_stepKinds = kDefaultStepKinds;
    g_stepKindCount = static_cast<int32_t>(std::size(kDefaultStepKinds));
    return;
  }
  g_stepKinds = entries;
  g_stepKindCount = count;
}

const CmStepKindEntry* findStepKind(int32_t code) {
  for (int32_t i = 0; i < g_stepKindCount; ++i)
    if (g_stepKinds[i].key == code)
      return &g_stepKinds[i];
  return nullptr;
}

bool applyRemoteStep(CChrBase& chr, const CCmEnemyStepCmdTechStep& command) {
  const uint8_t flags = *command.flags();
  const CmStepKindEntry* kind = findStepKind(stepCmdKindCode(flags));
  if (kind == nullptr || kind->id == 0)
    return false;
  const int32_t bits = stepCmdVariantBits(flags);
  if (bits == 0 || bits == 4)
    return false;
  // A peer may send bits 1 or 5-7: only variants 0-2 name a step distance.
  const int32_t variant = bits - 2;
  if (variant < 0 || variant > 2)
    return false;
  float offset = 0.0f;
  if (!stepFacingOffset(kind->id, &offset))
    return false;
  const float facing = halfBitsToFloat(command.facing);
  if (!std::isfinite(facing))
    return false;
  const float distance = chr.getTechStepDistance(variant);
  const float4 position = chr.getPosition();
  const float4 direction = yawDirection(facing + offset);
  const float4 target{position.x + direction.x * distance, position.y, position.z + direction.z * distance,
                      position.w};
  if (!chr.requestStepStatus(target, variant, kind->id, 0, -1.0f))
    return false;
  chr.setDirection(facing);
  return true;
}

bool applyRemoteStepTo(CChrBase& chr, const CCmEnemyStepCmdTechStepTarget& command) {
  const uint8_t flags = *command.flags();
  const int32_t bits = stepCmdVariantBits(flags);
  if (bits == 0)
    return false;
  const float4 target{halfBitsToFloat(command.target[0]), halfBitsToFloat(command.target[1]),
                      halfBitsToFloat(command.target[2]), 0.0f};
  if (!isFiniteXyz(target))
    return false;
  const CmStepKindEntry* kind = findStepKind(stepCmdKindCode(flags));
  return chr.requestStepStatus(target, bits - 2, kind != nullptr ? kind->id : -1, 0, -1.0f);
}

// ---- Moves, effects and orders -----------------------------------------------------

int32_t applyRemoteMoveTo(CChrBase& chr, const uint8_t* record, int32_t length) {
  if (record == nullptr || length < kMoveToRecordSize)
    return kCmResultBadRequest;
  const uint16_t word = readAt<uint16_t>(record, 0);
  const float4 offset = halfVectorAt(record, 2);
  if (!isFiniteXyz(offset))
    return kCmResultBadRequest;
  const float4 position = chr.getPosition();
  const float4 dest{position.x + offset.x, position.y + offset.y, position.z + offset.z, position.w};
  if (!isFiniteXyz(dest))
    return kCmResultBadRequest;
  chr.requestMoveToKind(word & 0x3F, dest, static_cast<float>(word >> 6) * kDegToRad);
  return kCmResultDone;
}

bool applyEffectIdRecord(CChrBase& chr, const uint8_t* data, int32_t length) {
  if (data == nullptr || length != kEffectIdRecordSize)
    return false;
  return chr.applySkillEffects(readAt<uint16_t>(data, 0), 0, 0);
}

bool applyEffectIdMessage(CChrBase& chr, const uint8_t* data, int32_t length) {
  if (data == nullptr || length != kEffectIdMessageSize)
    return false;
  InfoMsgValues values;
  values.values[0] = static_cast<int32_t>(readAt<uint32_t>(data, 0));
  values.values[1] = readAt<uint16_t>(data, 6);
  values.values[2] = static_cast<int32_t>(readAt<uint32_t>(data, 8));
  postChrInfoMessage(kEffectIdMessageInfo, &values, &chr, -1, -1);
  return chr.applySkillEffects(readAt<uint16_t>(data, 4), 0, 0);
}

int32_t applyMoveOrder(CChrBase& chr, const uint8_t* data, int32_t length) {
  if (data == nullptr || length < kMoveOrderShortSize)
    return kCmResultBadRequest;
  CChrBase::MoveOrder order;
  CChrBase* target = resolveChrKey(readAt<uint32_t>(data, 0), readAt<uint32_t>(data, 4));
  if (target != nullptr)
    order.target = target->selfHandle;
  order.a = halfAt(data, 8);
  order.b = halfAt(data, 10);
  order.c = readAt<uint16_t>(data, 12);
  order.d = data[14];
  order.e = data[15];
  order.f = data[16];
  order.g = data[17];
  order.h = data[18] != 0;
  const uint8_t flags = data[19];
  order.flag0 = (flags & 1u) != 0;
  if (length >= kMoveOrderLongSize) {
    order.i = readAt<uint16_t>(data, 20);
    order.j = readAt<uint16_t>(data, 22);
  }
  order.set = true;
  order.done = false;
  chr.moveOrder = order;
  if ((flags & 2u) != 0) {
    chr.orderByte = 0;
    chr.orderFloat = chrGameView().moveOrderFloat;
  }
  return kCmResultDone;
}

// ---- Events ------------------------------------------------------------------------

int32_t applyRemoteEventRequest(CChrBase& chr, uint8_t* out, uint32_t request, CCmEventObject* eventObject) {
  int32_t kind = static_cast<int32_t>(request >> 24);
  const int32_t chapter = static_cast<int32_t>(request >> 16 & 0xFFu);
  const int32_t number = static_cast<int32_t>(request & 0xFFFFu);
  const CChrGameView& view = chrGameView();
  if (kind == 7) {
    const int32_t category = view.getEventCategory != nullptr ? view.getEventCategory(chapter, number) : 0;
    if (category != 0 && category != 3) {
      kind = 5;
    } else {
      const bool talkBusy = view.isTalkSceneBusy != nullptr && view.isTalkSceneBusy();
      const bool uiIdle = view.isFieldUiIdle == nullptr || view.isFieldUiIdle();
      if (talkBusy || !uiIdle || view.startEvent == nullptr || !view.startEvent(chapter, number, 0, 2, nullptr, 1))
        return answer(out, kCmResultWaiting);
      runEventWithChr(chr, eventObject);
      return answer(out, kCmResultDone);
    }
  }
  int32_t mode = 0;
  switch (kind) {
  case 1:
    mode = 0;
    break;
  case 5:
    mode = 1;
    break;
  case 6:
    mode = 2;
    break;
  default:
    return answer(out, kCmResultRefused);
  }
  if (!chr.requestChapterEvent(chapter, number, mode, 1))
    return answer(out, kCmResultWaiting);
  runEventWithChr(chr, eventObject);
  return answer(out, kCmResultDone);
}

// ---- Attack effects --------------------------------------------------------------------

int32_t writeAttackEffects(const CChrBase& chr, uint8_t* out, const CmAttackEffectSource& source,
                           const CAtkObjBase* angleSource, bool variant, uint8_t kindBits) {
  const float4 position = chr.getPosition();
  const float4 offset{source.position.x - position.x, source.position.y - position.y,
                      source.position.z - position.z, 0.0f};
  putHalfVector(out, 0, offset);

  // The voice: the value already in the record stays where no id applies.
  int16_t voice = readAt<int16_t>(out, 6);
  if (variant) {
    if (source.voiceIds[1] > 0)
      voice = source.voiceIds[1];
    else if (source.voiceIds[1] == 0)
      voice = source.voiceIds[0] < 0 ? int16_t{0} : source.voiceIds[0];
  } else if (source.voiceIds[0] >= 0) {
    voice = source.voiceIds[0];
  }
  writeAt<int16_t>(out, 6, voice);

  const int32_t degrees = angleSource != nullptr ? yawDegrees(angleSource->getAngle()) : 0;
  uint16_t facing = static_cast<uint16_t>((degrees & 0x3FFF) | ((kindBits | 2u) & 3u) << 14);
  const SKILL_DATA* skill = findSkillData(source.skillId);
  if (skill == nullptr || (skill->u8(272) & 0x40u) == 0)
    facing = static_cast<uint16_t>(facing & 0x7FFFu);
  writeAt<uint16_t>(out, 8, facing);

  const uint8_t skipKind = variant ? 1 : 2;
  int32_t entries = 0;
  const int32_t count = source.subEffectCount < CmAttackEffectSource::kSubEffectMax ? source.subEffectCount
                                                                                    : CmAttackEffectSource::kSubEffectMax;
  for (int32_t i = 0; i < count && entries < kAttackEffectEntryMax; ++i) {
    const CmAttackEffectSource::SubEffect& effect = source.subEffects[i];
    if (effect.id < 0 || effect.kind == skipKind)
      continue;
    uint8_t* entry = out + kAttackEffectHeader + entries * kAttackEffectEntrySize;
    putHalfVector(entry, 0, effect.vectors[0]);
    putHalfVector(entry, 6, effect.vectors[1]);
    writeAt<uint16_t>(entry, 12, floatToHalfBits(effect.scale));
    writeAt<int16_t>(entry, 14, effect.id);
    entry[16] = effect.bytes[0];
    entry[17] = effect.bytes[1];
    ++entries;
  }
  return kAttackEffectHeader + entries * kAttackEffectEntrySize;
}

int32_t playAttackEffects(CChrBase& chr, const uint8_t* record, int32_t length) {
  if (record == nullptr || length < kAttackEffectHeader)
    return 0;
  const float4 offset = halfVectorAt(record, 0);
  const float4 position = chr.getPosition();
  const float4 base{position.x + offset.x, position.y + offset.y, position.z + offset.z, position.w};
  if (!isFiniteXyz(base))
    return 0;
  const int16_t voice = readAt<int16_t>(record, 6);
  if (voice >= 0)
    chr.playVoiceAt(voice, base);
  const uint16_t facing = readAt<uint16_t>(record, 8);
  int32_t count = (length - kAttackEffectHeader) / kAttackEffectEntrySize;
  if (count > kAttackEffectEntryMax)
    count = kAttackEffectEntryMax;
  CmAttackEffectSpawn spawn;
  spawn.base = base;
  spawn.facingDegrees = facing & 0x3FFF;
  spawn.flag15 = (facing & 0x8000u) != 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* entry = record + kAttackEffectHeader + i * kAttackEffectEntrySize;
    spawn.vectors[0] = halfVectorAt(entry, 0);
    spawn.vectors[1] = halfVectorAt(entry, 6);
    spawn.scale = halfAt(entry, 12);
    spawn.id = readAt<int16_t>(entry, 14);
    spawn.bytes[0] = entry[16];
    spawn.bytes[1] = entry[17];
    chr.spawnAttackEffect(spawn);
  }
  if ((facing & 0x4000u) != 0) {
    CmAttackEffectSpawn burst;
    burst.base = base;
    burst.vectors[0] = float4{1.0f, 1.0f, 1.0f, 0.0f};
    burst.vectors[1] = float4{1.0f, 1.0f, 1.0f, 0.0f};
    burst.scale = 1.0f;
    burst.id = kAttackEffectDefaultId;
    burst.bytes[0] = 255;
    burst.bytes[1] = 255;
    burst.facingDegrees = spawn.facingDegrees;
    burst.flag15 = spawn.flag15;
    chr.spawnAttackEffect(burst);
    chr.playVoiceAt(kAttackEffectDefaultVoice, base);
  }
  return count;
}

// ---- Hate transfer -----------------------------------------------------------------

int32_t collectHateEntries(const CChrBase* holder, HateTransferEntry* list, int32_t capacity, int32_t* cursor) {
  CHateManager* manager = CHateManager::instance();
  const CHateTable* table = nullptr;
  if (manager == nullptr || list == nullptr || cursor == nullptr || !manager->findHolderTable(holder, &table))
    return 0;
  constexpr int32_t kEntries = CHateTable::kMaxEntries;
  const int32_t start = *cursor >= 0 && *cursor < kEntries ? *cursor : 0;
  int32_t at = start;
  bool wrapped = false;
  int32_t n = 0;
  while (n < capacity) {
    if (wrapped && at >= start)
      break;
    HateTransferEntry entry{};
    const bool usable = at < table->count() && toHateTransferEntry(table->at(at), &entry);
    if (usable) {
      list[n++] = entry;
      if (++at == kEntries) {
        at = 0;
        wrapped = true;
      }
    } else if (at != 0 && !wrapped) {
      at = 0;
      wrapped = true;
    } else {
      break;
    }
  }
  *cursor = at;
  return n;
}

int32_t applyHateEntries(CChrBase* holder, const HateTransferEntry* list, int32_t count) {
  CHateManager* manager = CHateManager::instance();
  if (manager == nullptr || holder == nullptr || list == nullptr)
    return 0;
  int32_t queued = 0;
  for (int32_t i = 0; i < count; ++i) {
    CChrBase* chr = resolveChrKey(list[i].key, list[i].placement);
    if (chr == nullptr)
      continue;
    HATE_REQUEST link;
    initHateLink(&link);
    link.kind = kHateReqSetHate;
    link.first = ChrHandleWithKey{holder->selfHandle, CChrKey{holder->getKey()}};
    link.second = ChrHandleWithKey{chr->selfHandle, CChrKey{chr->getKey()}};
    // The link keeps three values and one byte: the fourth value and the
    // other bytes are always zero on the wire.
    for (int32_t v = 0; v < 3; ++v)
      link.values[v] = halfBitsToFloat(list[i].values[v]);
    link.byteValue = list[i].bytes[0];
    if (manager->pushPendingLink(link))
      ++queued;
  }
  return queued;
}

// ---- Member arrival ------------------------------------------------------------------

bool tickMemberArrivalTimeout(int32_t member) {
  CCmShareData* share = GetCmShareData();
  CmPeerRecord* record = share != nullptr ? share->peerRecord(member) : nullptr;
  float* timer = share != nullptr ? share->memberWaitTimer(member) : nullptr;
  if (record == nullptr || timer == nullptr)
    return false;
  if ((record->flags() & CmPeerRecord::kWaitTimedOut) != 0)
    return false;
  const float limit = NetMatching::getPlatformValue() < 3 ? 14400.0f : 10800.0f;
  const float step = battleFrameStep();
  if (step < 0.0f)
    return false;
  *timer += step;
  if (*timer < limit - 0.0001f)
    return false;
  *timer = limit;
  record->bytes[CmPeerRecord::kFlags] = static_cast<uint8_t>(record->flags() | CmPeerRecord::kWaitTimedOut);
  if (NetMatching::hasSessionObject()) {
    const bool leaving = NetMatching::isInSession() ? !NetMatching::isHost() : !NetMatching::isAuthority();
    if (!leaving)
      return true;
    NetMatching::clearJoinByte();
  }
  NetMatching::abortTransfer();
  NetMatching::leaveSession(kMemberArrivalLeaveReason);
  return true;
}

// ---- Member-profile blocks -----------------------------------------------------------

namespace {
// The part both blocks share, from base (22 in block A, 42 in block B): four
// empty 20-byte item slots, three 64-bit values of -1 from base + 114, two
// zero ones and a zero word.
void putProfileBody(uint8_t* block, int32_t base) {
  for (int32_t i = 0; i < 4; ++i)
    preparePartEntryRecord(block + base + i * kPartEntryRecordSize);
  for (int32_t i = 0; i < 3; ++i)
    writeAt<int64_t>(block, base + 114 + 8 * i, -1);
  writeAt<int64_t>(block, base + 138, 0);
  writeAt<int64_t>(block, base + 146, 0);
  writeAt<uint32_t>(block, base + 154, 0);
}
} // namespace

void initCharaProfileBlockA(uint8_t* block) {
  std::memset(block, 0, kCharaProfileBlockASize);
  writeAt<uint16_t>(block, 2, 1);
  writeAt<uint32_t>(block, 4, 0);
  putProfileBody(block, 22);
  writeAt<uint32_t>(block, 180, 0x0FFFFFFFu);
}

void initCharaProfileBlockB(uint8_t* block) {
  std::memset(block, 0, kCharaProfileBlockBSize);
  writeAt<uint64_t>(block, 0, 0);
  writeAt<uint32_t>(block, 8, 0);
  writeAt<uint32_t>(block, 12, 0x10000u);
  writeAt<uint32_t>(block, 16, 0xFF01u);
  writeAt<uint16_t>(block, 22, 1);
  writeAt<uint32_t>(block, 24, 0);
  putProfileBody(block, 42);
  static_assert(sizeof(ITEM_DATA) == 96);
  for (int32_t i = 0; i < 5; ++i) {
    ITEM_DATA item;
    initItemRecord(&item);
    std::memcpy(block + 200 + i * 96, &item, sizeof item);
  }
}

// The character's side of a running skill-action play: turning the play's
// offered skill into a skill use, step use and the play's end, the
// interruption roll, finishing-arts queries, skill-set skills and the text
// a character shows or says.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/battle/battle_param.h"
#include "game/battle/battle_util.h"
#include "game/battle/hit_world.h"
#include "game/battle/mvr_geometry.h"
#include "game/battle/sa_manager.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/data/chr_line_table.h"
#include "game/data/message_table.h"
#include "game/event/script_contexts.h"
#include "game/techrec/tech_recorder.h"
#include "game/ui/game_option_flags.h"
#include "game/ui/sub_msg_window.h"
#include "system/text/utf_text.h"

namespace {

constexpr uint16_t kWeaponOwnSkill = 95;
constexpr int32_t kWeaponSlotCode = '<';
constexpr int32_t kAssistSlotCode = 137;
constexpr uint16_t kWeaponSkillEffect = 20042;
constexpr uint16_t kAssistSkillEffect = 20040;
constexpr int32_t kBalloonFrames = 120;

CSaPlay* findPlay(uint32_t handle) {
  CSaManager* plays = CSaManager::instance();
  return plays != nullptr && handle != 0 ? plays->getPlayById(handle) : nullptr;
}

bool isForcedSkill(const SKILL_DATA* skill) {
  return skill != nullptr && (skill->flags() & SkillField::kFlagReviseExempt) != 0;
}

}  // namespace

// ---- The running play --------------------------------------------------------------

void CChrBase::continueSkillChain() {
  if (!isEventScriptRunning())
    updateHoldGauge(!isSpecialSkillState(false));
  if (noRevision != 0 || getTimeScaleB16(false) <= 0.0f || !isPlayingSkillAction())
    return;
  const uint32_t handle = skillActionPlayId;
  CSaPlay* play = findPlay(handle);
  if (play != nullptr && play->isAtOfferStep() && play->skill != nullptr && play->data.count > 0)
    play->offeredSkillId = play->chooseNextSkill();

  uint16_t skillId = play != nullptr ? play->offeredSkillId : 0;
  const uint8_t marker = play != nullptr ? play->marker : 255;
  const SKILL_DATA* skill = findSkillData(skillId);
  const bool forced = isForcedSkill(skill);
  if (skillId == 0)
    return;
  if (!forced && rollSkillInterruption(&skillId))
    return;

  uint8_t flags = 0;
  bool handled = false;
  if (skillId == kWeaponOwnSkill) {
    handled = true;
    if ((gameOptionFlags() & kGameOptionWeaponSkillAssist) == 0) {
      skillId = static_cast<uint16_t>(getChrSlotSkill(static_cast<uint32_t>(getCharaId()), kWeaponSlotCode, weaponStyle));
      applySkillEffects(kWeaponSkillEffect, 0, 0);
    } else {
      assistByte = 0;
      skillId = static_cast<uint16_t>(getChrSlotSkill(static_cast<uint32_t>(getCharaId()), kAssistSlotCode, weaponStyle));
      applySkillEffects(kAssistSkillEffect, 0, 0);
    }
  } else if (isPlayerControlled()) {
    flags = 27;
  } else if (controller != nullptr && controller->acceptsSkill(skillId)) {
    if (isGroupASkill(skill))
      flags = 0;
    else if (skill != nullptr && skill->skillClass() == 3)
      flags = 36;
  }

  uint16_t valueWord = 0;
  if (controller != nullptr)
    controller->filterSkill(&skillId, &valueWord);
  if (skillId == 0)
    return;

  int32_t offeredValue = 0;
  if (play != nullptr) {
    offeredValue = play->offeredValue;
    play->accepted = 1;
  }
  if (!handled && controller != nullptr)
    controller->onSkillAboutToUse(skillId);

  const int32_t heldSkill = getPlayingSkillId();
  flags = static_cast<uint8_t>(flags & kUseCostBits);
  if (!useSkill(skillId, &flags, valueWord, offeredValue, 255, 0, 0)) {
    if (paysActionCosts() && !forced) {
      if (CSaPlay* p = findPlay(handle); p != nullptr) {
        p->offeredSkillId = 0;
        p->usedStepMask = 0;
      }
    }
    return;
  }
  if (forced) {
    finishArtsTimer = 0.0f;
    notifyFinishArts(ChrHandle{});
  }
  if (isPlayerControlled()) {
    const CSaPlay* p = findPlay(handle);
    CChrBase* target = getTargetChr();
    if (p != nullptr && p->isAtOfferStep() && target != nullptr && chrGameView().connectSkillTarget != nullptr)
      chrGameView().connectSkillTarget(this, target);
    trRecordEncodedCmd(holderCell, static_cast<uint32_t>(serial), skillId, static_cast<uint16_t>(heldSkill), marker);
  }
}

bool CChrBase::isInSkillWindow2() const {
  return isPlayingSkillAction() && getSkillPlayWindow(skillActionPlayId, 2, 1.0f);
}

void CChrBase::addPlayFlags(uint32_t bits) {
  if (!isPlayingSkillAction())
    return;
  if (CSaPlay* play = findPlay(skillActionPlayId); play != nullptr)
    play->flags |= bits;
}

void CChrBase::setPlayValue(uint16_t value) {
  if (!isPlayingSkillAction())
    return;
  if (CSaPlay* play = findPlay(skillActionPlayId); play != nullptr)
    play->setValueWord(value);
}

bool CChrBase::usePlayStep(int32_t index) {
  if (CSaManager::instance() == nullptr || !isPlayingSkillAction() || skillActionPlayId == 0)
    return false;
  CSaPlay* play = findPlay(skillActionPlayId);
  if (play == nullptr)
    return false;
  play->refresh = 1;
  if (play->hasEnded() || play->data.count <= 0 || index < 0 || index >= play->data.count ||
      index >= CSaPlayData::kMaxEntries)
    return false;
  const uint32_t bit = index < 32 ? (1u << index) : 0u;
  if ((play->usedStepMask & bit) != 0)
    return false;
  const uint8_t kind = play->data.kind;
  if ((kind == 2 || kind == 12 || kind == 13) && !CSaPlay::checkStepSkill(play->data.ids[index]))
    return false;
  play->usedStepMask |= bit;
  return true;
}

void CChrBase::endSkillActionPlay() {
  if (!isPlayingSkillAction())
    return;
  cancelSkillRequest();
  CSaPlay* play = findPlay(skillActionPlayId);
  if (play == nullptr)
    return;
  const uint16_t cleared = play->offeredSkillId;
  play->offeredSkillId = 0;
  play->endFlags |= CSaPlay::kEndFlagEnded;
  play->usedStepMask = 0;
  if (cleared == pendingSkillAction.skillId) {
    pendingSkillAction.skillId = 0;
    pendingSkillAction.playId = -1;
    pendingSkillAction.value = 0xFFFF;
    pendingSkillAction.optionA = 0;
    pendingSkillAction.optionB = 0;
  }
}

bool CChrBase::rollSkillInterruption(const uint16_t* skillId) {
  if (!hasCondition(44))
    return false;
  const SKILL_DATA* skill = findSkillData(skillId != nullptr ? *skillId : 0);
  if (skill != nullptr && (skill->flags() & SkillField::kFlagNoInterrupt) != 0)
    return false;
  const float chance = getRevisedPair(237, 0.0f).percent;
  const double draw = drawChrRandomUnit();
  if (!(static_cast<double>(chance) > draw * 100.0))
    return false;
  AttackedStatePair pair;
  getAttackedStateForReaction(&pair, 8);
  CAttackedStateMachine::Request request;
  request.values[0] = pair.state;
  request.values[1] = pair.subValue;
  requestAttackedState(request);
  return true;
}

bool CChrBase::isHeldSkillType8() const {
  const SKILL_DATA* skill = findSkillData(static_cast<uint32_t>(getActionSkillId()));
  return skill != nullptr && skill->type() == 8;
}

bool CChrBase::isPlaySkillForced(bool alsoLinked) const {
  if (isPlayingSkillAction() && isForcedSkill(findSkillData(skillAction.skillId)))
    return true;
  if (!alsoLinked)
    return false;
  uint16_t number = 0;
  const SKILL_DATA* skill = findSkillData(getSkillNo(*this, &number));
  if (skill == nullptr)
    return false;
  for (int32_t i = 0; i < 8; ++i) {
    if (isForcedSkill(findSkillData(skill->linkedSkillId(i))))
      return true;
  }
  return false;
}

// ---- Finishing arts -----------------------------------------------------------------

void CChrBase::notifyFinishArts(const ChrHandle& other) {
  if (chrGameView().takeFinishArts != nullptr)
    chrGameView().takeFinishArts(this, other, other.isEmpty());
}

bool CChrBase::isFinishArtsTarget(bool strict) const {
  const CChrFinishArtsView* mode = chrGameView().finishArts;
  if (mode == nullptr || !mode->active || mode->target.get() != this)
    return false;
  if (!strict)
    return true;
  if (mode->phases[0] == 0 && mode->counters[0] > 4)
    return false;
  if (mode->phases[1] != 254 && mode->phases[1] == 0 && mode->counters[1] > 4)
    return false;
  return true;
}

bool CChrBase::isFinishArtsParticipant(bool strict) const {
  const CChrFinishArtsView* mode = chrGameView().finishArts;
  if (mode == nullptr || !mode->active)
    return false;
  const bool finishing = mode->finisher.isEmpty()
                             ? (mode->currentIndex >= 0 && mode->firstParticipant.get() == this)
                             : mode->finisher.get() == this;
  if (!finishing)
    return false;
  if (!strict)
    return true;
  const CHitWorld* world = hitWorld();
  return world != nullptr && world->finishArts != nullptr && world->finishArts->isParticipant(this);
}

bool CChrBase::getFinishArtsPlace(float4* place, float* facing, const CChrBase* other, float distance) const {
  if (other == nullptr) {
    *place = position;
    *facing = yaw;
    return false;
  }
  const float dx = other->position.x - position.x;
  const float dz = other->position.z - position.z;
  *facing = std::atan2(dx, dz);
  const float length = std::sqrt(dx * dx + dz * dz);
  const float away = distance + other->getFrontOffset();
  float4 p = other->position;
  if (length > 0.0f) {
    p.x += dx / length * away;
    p.z += dz / length * away;
  } else {
    p.x += std::sin(*facing) * away;
    p.z += std::cos(*facing) * away;
  }
  *place = p;
  return true;
}

// ---- Skill sets ----------------------------------------------------------------------

uint16_t CChrBase::getSkillSetValue(uint16_t* out) const {
  uint16_t value = 0;
  uint16_t first = 0;
  uint16_t second = 0;
  if (findSkillSetOfChr(static_cast<uint32_t>(getCharaId()), &first, &second)) {
    const CChrBase* partner = sitStatus.partner.get();
    value = partner != nullptr && partner->isHumanModel() && partner->dataKind == 1 ? first : second;
  }
  if (out != nullptr)
    *out = value;
  return value;
}

bool CChrBase::useSkillSetSkill(const uint16_t* skillId, int32_t number) {
  const SKILL_DATA* skill = findSkillData(skillId != nullptr ? *skillId : 0);
  if (skill == nullptr || skill->kind() != 7)
    return false;
  const uint16_t linked = skill->linkedSkillId(number - 1);
  if (linked == 0)
    return false;
  uint8_t flags = 0;
  return useSkill(linked, &flags, 0, -1, 255, 0, 0);
}

// ---- Text balloons and lines --------------------------------------------------------

bool CChrBase::showBalloonText(const char16_t* text) {
  return showBalloonTextFor(text, kBalloonFrames, 0, true, getPeerIndex());
}

bool CChrBase::showBalloonTextFor(const char16_t* text, int32_t duration, int32_t /*unused*/, bool forced,
                                  uint8_t peer) {
  if (isKeyFlagSet() || text == nullptr)
    return false;
  CSubMsgWindow* window = CSubMsgWindow::get();
  if (window == nullptr || !(forced || isNearMarkerRange()))
    return false;
  return window->showText(text, this, duration, peer);
}

bool CChrBase::sayLine(int32_t lineId, int32_t value, int32_t /*unused*/, int32_t kind, bool forced) {
  char16_t* text = static_cast<char16_t*>(std::malloc(sizeof(char16_t) * kLineChars));
  if (text == nullptr)
    return false;
  uint32_t voiceId = kChrLineNoVoice;
  const int32_t lineKind = kind;
  const int32_t messageId = findChrLineMessage(getCharaId(), lineId, lineKind, &voiceId);
  char16_t raw[kLineChars];
  utf8ToUtf16(raw, messageId >= 0 ? getMessageText(messageId) : "", kLineChars);
  expandLineTags(text, kLineChars, raw, value);
  bool shown = false;
  if (!isKeyFlagSet() && (forced || isNearMarkerRange())) {
    if (CSubMsgWindow* window = CSubMsgWindow::get(); window != nullptr)
      shown = window->showLine(text, this);
    if (shown && voiceId != kChrLineNoVoice)
      playVoiceById(voiceId, true);
  }
  std::free(text);
  return shown;
}

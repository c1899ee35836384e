// Services the character manager gives the rest of the game: reactions to
// record changes of the characters it lists.
#include "game/character/chr_manager_services.h"

#include <algorithm>
#include <cstring>

#include "game/battle/damage_info.h"
#include "game/battle/mvr_geometry.h"
#include "game/battle/util_handle.h"
#include "game/character/chr_base.h"
#include "game/character/chr_bond_hooks.h"
#include "game/character/chr_camera_set.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_coop_identity.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_limited_setters.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_obase_cm.h"
#include "game/character/chr_party.h"
#include "game/character/chr_records.h"
#include "game/data/message_table.h"
#include "game/character/opc_manager.h"
#include "game/online/coop_host_copy.h"
#include "game/quest/guide_manager.h"

namespace {
constexpr uint32_t kBuffCategoryBond = 8;
constexpr int32_t kNameCount = 6;
constexpr int32_t kAltNameIndex = 4;

std::string text(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

// Message id of name n of a profile record (32-bit ids from byte 4 on).
int32_t profileNameId(const CHR_PROFILE_SETTING& profile, int32_t n) {
  int32_t id;
  std::memcpy(&id, profile.bytes + 4 + 4 * n, 4);
  return id;
}

bool usesAltName(uint16_t charaId) {
  const uint8_t* flags = getChrProgressFlags(charaId);
  return flags != nullptr && (*flags & kChrFlagAltName) != 0;
}

const CHR_PROFILE_SETTING* profileOf(uint16_t charaId) {
  const CChrDataSet* set = worldChrDataSet();
  return set != nullptr ? set->findProfileSetting(charaId) : nullptr;
}

// The player name of the peer owning key (empty when it names none).
std::string peerName(uint32_t key) {
  const NetMatching::MemberInfo* info = getPeerInfoOfChrKey(key);
  return info != nullptr ? std::string(info->name, strnlen(info->name, sizeof info->name)) : std::string();
}
} // namespace

std::string getChrNameText(int32_t nameIndex, const uint32_t* key, bool profileOnly) {
  if (nameIndex < 0 || nameIndex >= kNameCount || key == nullptr)
    return {};
  const uint16_t charaId = CChrKey{*key}.charaId();
  if (coopSessionState().matchingThread) {
    if (!profileOnly)
      return peerName(*key) + text(getChrDisplayName(charaId));
    if (charaId != 1)
      return text(getChrDisplayName(charaId));
  } else if (!profileOnly || charaId != 1) {
    if (const char* name = getChrDisplayName(charaId))
      return name;
  }
  const CHR_PROFILE_SETTING* profile = profileOf(charaId);
  if (profile == nullptr)
    return {};
  const int32_t n = nameIndex == 0 && usesAltName(charaId) ? kAltNameIndex : nameIndex;
  return text(getMessageText(profileNameId(*profile, n), true));
}

std::string getChrMenuNameText(const uint32_t* key) {
  if (key == nullptr)
    return {};
  const uint16_t charaId = CChrKey{*key}.charaId();
  std::string out;
  uint32_t others = 0;
  if (NetMatching::isInSession()) {
    out = peerName(*key);
    others = coopSessionState().memberMask & ~(1u << (coopSessionState().localIndex & 31));
  }
  if (charaId == 1 && !isChrKeyOfPresentPeer(*key, others))
    return out + text(getChrDisplayName(1));
  const CHR_PROFILE_SETTING* profile = profileOf(charaId);
  if (profile == nullptr)
    return out + text(getMessageText(0, true));
  return out + text(getMessageText(profileNameId(*profile, usesAltName(charaId) ? kAltNameIndex : 0), true));
}

CHR_PROGRESS_DATA* getProgressRecordAt(CHR_PROGRESS_DATA* records, uint32_t slot) {
  if (records == nullptr)
    return nullptr;
  return &records[slot < static_cast<uint32_t>(CHR_SECTION::kProgressCount) ? slot : 0];
}

void setNonNegativeInt(int32_t* field, int32_t value) {
  if (field != nullptr)
    setLimitedS32(field, value, INT32_MAX, 0, INT32_MAX, 0);
}

void onChrBondCategoryChanged(uint32_t charaIdOrKey) {
  CChrManagerCm* manager = chrGameView().chrManager;
  if (manager == nullptr)
    return;
  CChrKey key = makeChrKey(charaIdOrKey);
  if (charaIdOrKey < 0x10000u && NetMatching::isInSession()) {
    const int32_t local = coopSessionState().localIndex;
    key = CChrKey::make(static_cast<uint8_t>(local < 0 ? 0 : local), key.flags(), key.charaId());
  }
  CChrBase* chr = manager->findChrById(key.value);
  if (chr == nullptr)
    return;
  chr->markBuffsDirty(kBuffCategoryBond, false);
}

// ---- Change hooks ----------------------------------------------------------------

void CChrManagerCm::onSkillPaletteStyleChanged(uint16_t charaId, int32_t value) {
  CChrManagerCm* manager = chrGameView().chrManager;
  if (manager == nullptr)
    return;
  if (CChrBase* chr = manager->findChrById(makeChrKey(charaId).value))
    chr->styleMotionValue = value;
}

void CChrManagerCm::onChrSkillLearned(uint16_t charaId, const uint16_t* skillId, int32_t /*value*/) {
  CChrManagerCm* manager = chrGameView().chrManager;
  if (manager == nullptr || charaId == 0 || skillId == nullptr || *skillId == 0)
    return;
  constexpr uint16_t kSharedListsExempt = 20;
  for (CChrBase* chr : manager->chrs()) {
    const uint16_t id = chr->getCharaId();
    if (id == charaId)
      chr->skillRefreshFlags |= 0x01;
    else if (charaId == 1 && id != kSharedListsExempt)
      chr->skillRefreshFlags |= 0x03;
  }
}

void CChrManagerCm::onChrBondGaugeChanged(uint16_t charaId, int32_t /*value*/, int32_t /*line*/) {
  CChrManagerCm* manager = chrGameView().chrManager;
  if (manager == nullptr)
    return;
  constexpr uint32_t kAnyOwner = 0xFF;
  if (CChrBase* chr = manager->resolveChrId(charaId, kAnyOwner))
    chr->bondRefresh = 1;
}

// ---- Camera set and the other members' deferred commands ------------------------

void CChrManagerCm::refreshPartyCameraSet(bool select) {
  uint16_t ids[16];
  const int32_t n = std::clamp(getPartyMemberIds(ids, 16), 0, 16);
  // The operated slot's chara id (the main character for slot 7 or an empty slot).
  const uint16_t operatedId = getReadPartyOperatedChrId();
  const uint16_t operatedSlotId = operatedId;
  uint32_t keys[CChrCameraSet::kMaxKeys];
  uint16_t keptIds[CChrCameraSet::kMaxKeys];
  int32_t count = 0;
  for (int32_t i = 0; i < n && count < CChrCameraSet::kMaxKeys; ++i) {
    const uint16_t id = ids[i];
    const bool kept = id == operatedSlotId || (companionsAway != 0 ? id == operatedId : isPartyMember(id));
    if (!kept)
      continue;
    keptIds[count] = id;
    keys[count++] = makeChrKey(id).value;
  }
  int32_t position = count;
  for (int32_t i = 0; i < count; ++i)
    if (keptIds[i] != operatedSlotId) {
      position = i;
      break;
    }
  CChrCameraSet& set = CChrCameraSet::instance();
  set.setPartyKeys(keys, count, position, select);
  if (select)
    set.select();
}

bool CChrManagerCm::flushOtherPlayerCommands() {
  if (!NetMatching::isInSession() || !NetMatching::isCmReady() || !chrGameView().worldExists)
    return false;
  COpcManager* others = COpcManager::instance();
  if (others == nullptr)
    return false;
  const uint32_t connected = NetMatching::getMemberMask();
  bool applied = false;
  const auto flush = [&](CChrBase* chr) {
    if (chr == nullptr || chr->getCharaId() == 0)
      return;
    const int32_t member = chr->getOwnerIndex();
    if (member < 0 || member > 15 || (connected >> member & 1u) == 0)
      return;
    if (auto* other = dynamic_cast<CChrObaseCm*>(chr)) {
      other->runReceivedCmCmdsB();
      applied = true;
    }
  };
  for (CChrBase* chr : others->operatedChrs)
    flush(chr);
  for (CChrBase* chr : others->partnerChrs)
    flush(chr);
  return applied;
}

// ---- Hit hook

namespace {
constexpr int32_t kConditionBackAttack = 237;
constexpr uint16_t kBuffTypeBackAttack = 237;
constexpr int32_t kBackAttackBuffMax = 3;
constexpr int32_t kAngleClassBack = 3;
} // namespace

void CChrManagerCm::onChrHit(CChrBase* target, const DAMAGE_INFO* attack, uint64_t hitInfo, CChrBase* attacker,
                             bool countAsHit, bool counterOnly) {
  if (attacker != nullptr) {
    attacker->onSkillHitFeedback(target, attack, hitInfo, counterOnly);
    if (attacker->isPlayerControlled())
      m_fieldTimeTotal = 0.0f;
  }
  if (target != nullptr)
    target->onDamageTaken(attacker, attack, hitInfo);
  // Guides: the first active guide that concerns this hit counts it and ends the visit.
  Quest::CGuideManagerJob* guides = Quest::CGuideManagerJob::instance();
  if (attacker != nullptr && guides != nullptr)
    for (Quest::CGuideManagerJob::Slot& slot : guides->slots) {
      if (!guides->isValidIndex(slot.index) || slot.flagged)
        continue;
      const uint8_t type = guides->type(slot.index);
      if (type != Quest::CGuideManagerJob::kTypeAttackHit && type != Quest::CGuideManagerJob::kTypeHitTaken)
        continue;
      const CChrBase* chr = resolveChrId(guides->targetChrId(slot.index), 0xFF, nullptr, false);
      if (type == Quest::CGuideManagerJob::kTypeAttackHit) {
        if (chr == attacker && !attacker->isRemote() && attack != nullptr &&
            guides->attackId(slot.index) == attack->skillId) {
          ++slot.hitCount;
          slot.flagged = true;
          break;
        }
      } else if (chr != nullptr && chr == target && !target->isRemote()) {
        if (countAsHit)
          ++slot.hitCount;
        break;
      }
    }
  // The back-attack chain.
  if (counterOnly || target == nullptr || attacker == nullptr || !attacker->isCharacter())
    return;
  if (classifyAngleDirection(getRelativeYawToPoint(*target, attacker->position)) != kAngleClassBack)
    return;
  if (attacker->hasCondition(kConditionBackAttack))
    attacker->applyBuffSkillChains(kBuffTypeBackAttack, kBackAttackBuffMax, true);
}

// Weapon style and carried weapons: the style refresh, the carry-set choice,
// the placing of the carried weapons, the weapon glows and the element
// weapon override.
#include <atomic>
#include <mutex>

#include "game/battle/skill_lists.h"
#include "game/character/chr_appearance.h"
#include "game/character/chr_base.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_records.h"
#include "game/character/model/chr_model.h"
#include "game/online/game_server.h"
#include "game/online/net_matching.h"
#include "game/techrec/tech_recorder.h"
#include "game/techrec/tr_playback.h"
#include "game/ui/game_option_flags.h"

namespace {

// The style last reported to the game server by a player's refresh, and the
// flag that lets the next change report the style it replaces.
std::atomic<uint8_t> g_reportedStyle{0};
std::atomic<bool> g_styleReportPending{false};

constexpr int32_t kStyleHidesHand1 = 14;
constexpr uint32_t kStylePages = 0x1B;   // pages 0, 1, 3 and 4
constexpr uint32_t kElementPage = 0x4;   // page 2
constexpr int32_t kStyleEventKind = 50, kStyleEventSubKind = 8;

CChrStatusAttach* attachStatusOf(const CChrBase& chr) {
  return static_cast<CChrStatusAttach*>(chr.getStatus(CChrBase::kAttachStatusId));
}

const CAttachTable* worldAttachTable() {
  const CChrDataSet* set = worldChrDataSet();
  return set != nullptr ? &set->attachTable() : nullptr;
}

// Loads carry set id into out; a failed load leaves out cleared.
void loadCarrySet(CAttachSetData* out, int32_t id) {
  const CAttachTable* table = worldAttachTable();
  if (table == nullptr || id < 0 || !findAttachSet(*table, out, static_cast<uint32_t>(id)))
    *out = CAttachSetData{};
}

// The option byte in force: this machine's, unless it is a co-op guest that
// reads the host's copy of the shared state.
uint8_t optionByteInForce() {
  const CCmShareData* share = GetCmShareData();
  if (share == nullptr || NetMatching::isAuthority())
    return gameOptionByte();
  return share->hostOptionByte;
}

} // namespace

void CChrBase::armWeaponStyleReport() { g_styleReportPending.store(true, std::memory_order_release); }
uint8_t CChrBase::reportedWeaponStyle() { return g_reportedStyle.load(std::memory_order_acquire); }
void CChrBase::resetWeaponStyleReport() {
  g_reportedStyle.store(0, std::memory_order_release);
  g_styleReportPending.store(false, std::memory_order_release);
}

void CChrBase::refreshMotionSet(CChrModel* model, bool keep) {
  CChrStatusAttach* attach = attachStatusOf(*this);
  if (attach == nullptr)
    return;
  attach->carrySetRef = &attach->carrySet;
  const uint32_t oldStyle = weaponStyle;

  weaponStyle = getChrWeaponStyle(getCharaId());
  if ((weaponStyle == 0 || weaponStyle == 40) && graphicRecord != nullptr && !graphicRecord->allowsStyle40()) {
    const int32_t style =
        getWeaponStyle(graphicRecord->mainWeaponType(), graphicRecord->offWeaponType(), isAlwaysActive());
    if (style != 0)
      weaponStyle = static_cast<uint32_t>(style);
  }
  equippedWeaponStyle = static_cast<int16_t>(weaponStyle);
  weaponStyleKnown = 1;

  const bool changed = weaponStyle != oldStyle;
  if (weaponLookApplied == 0 || changed) {
    const CHR_PROGRESS_DATA* progress = getChrProgressData(getCharaId());
    setElementWeaponOverride(progress != nullptr ? progress->byte262 : 0);
    weaponLookApplied = 1;
    if (changed)
      onWeaponStyleChanged();
  }

  selectCarrySet();

  CChrModel* target = model != nullptr ? model : getModel();
  if (!keep)
    attach->applyCarrySet(*this, CChrStatusAttach::kCarryFromBattle, -1, target, false);
  else if (!attach->isActiveOrReserved(false))
    attach->applyCarrySet(*this, attach->pendingCarryMode, -1, target, false);

  updateWeaponLoopEffects();

  if (CChrModel* current = getModel(); current != nullptr && !isPlayingSkillAction() &&
                                         getCarryStyle() == kStyleHidesHand1)
    current->hideHandWeapon(1, true);
}

void CChrBase::onWeaponStyleChanged() {
  skillPageDirtyMask |= kStylePages;
  markBuffsDirty(3, true);
  if (controller != nullptr) {
    controller->onModelSetIdChanged(*this, 1);
    controller->reloadAiFlow(*this);
    if (controller->getKind() == CChrControllerBase::kKindPlayer)
      reportWeaponStyle(static_cast<uint8_t>(weaponStyle));
  }
  // The bank's mutex is released before the playback manager's is taken.
  if (getCharaId() != 0)
    trDataBank().setEntry(getCharaId(), getTrWeaponCode());
  stopPlaybackForStyleChange();
}

void CChrBase::stopPlaybackForStyleChange() {
  CTrPlaybackMng* playbacks = CTrPlaybackMng::instance();
  if (playbacks == nullptr)
    return;
  std::lock_guard<std::mutex> lock(playbacks->mutex());
  CTrPlaybackObj* playback = playbacks->findPlayback(getKey());
  if (playback == nullptr)
    return;
  const int32_t state = playback->state;
  playback->stop();
  if (CChrBase* chr = playback->chr.get(); chr != nullptr) {
    if (playback->kind != 5) {
      chr->markBuffsDirty(5, true);
      chr->pushRecordedAttachments();
    }
    chr->releaseMarker();
    chr->playbackMarkByte = 0;
    chr->playbackMarkValue = 0;
    if (state >= 2 && state <= 4)
      dispatchTrEvent(10, chr->getKey());
  }
  playback->releaseBindings();
  playback->reset();
}

void CChrBase::reportWeaponStyle(uint8_t style) {
  if (style == g_reportedStyle.load(std::memory_order_acquire))
    return;
  uint8_t remembered = 0;
  if (g_styleReportPending.exchange(false, std::memory_order_acq_rel))
    remembered = g_reportedStyle.load(std::memory_order_acquire);
  g_reportedStyle.store(style, std::memory_order_release);
  if (remembered != 0) {
    GameServer::GameEvent event;
    event.kind = kStyleEventKind;
    event.subKind = kStyleEventSubKind;
    event.value = remembered;
    GameServer::postEvent(nullptr, event, 0);
  }
}

int32_t CChrBase::getCarryStyle() const { return static_cast<int32_t>(weaponStyle); }

CChrBase::CarrySetKey CChrBase::getCarrySetKey() const {
  CarrySetKey key;
  key.kind = setting != nullptr ? setting->kind() : 0;
  if (graphicRecord != nullptr && !graphicRecord->allowsStyle40())
    key.kind = 1;
  if (isHumanModel())
    key.variant = appearance.colourKind;
  else
    key.variant = graphicRecord != nullptr ? graphicRecord->bodyType() : 0;
  key.forcedId = forcedWeaponIds[1] >= 0 ? forcedWeaponIds[1] : forcedWeaponIds[0];
  key.style = getCarryStyle();
  if (graphicIdGiven)
    key.variant = graphicRecord != nullptr ? graphicRecord->bodyType() : 0;
  return key;
}

void CChrBase::selectCarrySet() {
  CChrStatusAttach* attach = attachStatusOf(*this);
  if (attach == nullptr)
    return;
  if (graphicRecord != nullptr && graphicRecord->carrySetOverride() != -1) {
    loadCarrySet(&attach->carrySet, graphicRecord->carrySetOverride());
    return;
  }
  const CAttachTable* table = worldAttachTable();
  if (table == nullptr)
    return;
  const CarrySetKey key = getCarrySetKey();
  const int32_t id = findAttachSetByVariant(*table, key.style, key.variant, key.kind, key.forcedId);
  if (id >= 0)
    loadCarrySet(&attach->carrySet, id);
}

void CChrBase::placeCarryWeapons(bool full) {
  CChrStatusAttach* attach = attachStatusOf(*this);
  if (attach == nullptr || attach->carrySetRef == nullptr)
    return;
  if (full) {
    attach->applyCarrySet(*this, CChrStatusAttach::kCarryFromBattle, -1, getModel(), true);
    return;
  }
  CChrModel* model = getModel();
  if (model == nullptr)
    return;
  const CChrStatus* battle = getStatus(kBattleStatusId5);
  const int32_t mode = battle != nullptr && battle->isActiveOrReserved(false) ? 1 : 0;
  for (int32_t slot = 0; slot < 2; ++slot)
    model->attachHandWeapon(1 - slot, attach->carrySetRef->points[2 * mode + slot].boneEntry, float4{}, float4{},
                            float4{1.0f, 1.0f, 1.0f, 1.0f});
}

void CChrBase::updateWeaponLoopEffects() {
  const CChrStatusAttach* attach = attachStatusOf(*this);
  if (attach == nullptr || attach->carrySetRef == nullptr || attach->carrySetRef->set == nullptr)
    return;
  const CHR_ATTACH_SET& set = *attach->carrySetRef->set;
  for (int32_t hand = 0; hand < 2; ++hand) {
    int32_t effect = -1;
    if (!graphicIdGiven && forcedWeaponIds[hand] < 0) {
      const ITEM_DATA* part = equipSlots[hand];
      int32_t glow = part != nullptr ? static_cast<int16_t>(part->appearanceId) : -1;
      const auto field = static_cast<uint16_t>(graphicOverride.fields[hand]);
      if ((field & 0x3FFu) != 0x3FFu)
        glow = field < 0xFC00u ? field >> 10 : -1;
      // The drawn-mode attach id of the opposite hand slot names the parameter set.
      weaponLoopEffect(hand).loadParams(set.pointId(2 + (1 - hand)));
      effect = glow >= 0 ? kGlowEffectBase + glow : glow;
    }
    weaponLoopEffect(hand).setEffectId(static_cast<int16_t>(effect));
  }
}

bool CChrBase::isAttachStatusIdle(bool acceptFinishing) const {
  const CChrStatusAttach* attach = attachStatusOf(*this);
  if (attach == nullptr || !attach->isActiveOrReserved(false))
    return true;
  return acceptFinishing && attach->current.subState == 2;
}

void CChrBase::setElementWeaponOverride(uint8_t elementCode) {
  int32_t item = -1;
  if (elementCode != 0) {
    if ((optionByteInForce() & 2u) != 0)
      item = kElementWeaponItem;
    else if (elementCode >= 70 && elementCode <= 78)
      item = kElementWeaponItem + 100 * (elementCode - 70);
  }
  const int32_t old = weaponOverrides[2];
  weaponOverrides[2] = item;
  int32_t category = -1, number = -1;
  if (old != getWeaponItemId(&category, &number) && controller != nullptr)
    controller->onModelSetIdChanged(*this, 1);
  skillPageDirtyMask |= kElementPage;
}

int32_t CChrBase::getTrWeaponCode() const {
  switch (getCharaId()) {
  case 4: return 97;
  case 8: return 98;
  default: return static_cast<int32_t>(weaponStyle);
  }
}

bool CChrBase::isMainHandCategory45() const {
  const ITEM_DATA* part = equipSlots[0];
  return part != nullptr && part->category == 45;
}

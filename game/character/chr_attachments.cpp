// Attachment requests of a character: the lock-free request ring several
// jobs push into and the late update's drain into the keyed list; the angle
// from the owner; whether the character follows its AI preset.
#include <cassert>
#include <cmath>
#include <cstring>
#include <mutex>

#include "game/character/chr_attach_links.h"
#include "game/character/chr_base.h"
#include "game/character/chr_bonds.h"
#include "game/character/chr_records.h"
#include "game/character/chr_team.h"
#include "game/techrec/tech_recorder.h"
#include "game/techrec/tr_playback.h"

namespace {
ChrAttachLinks g_attachLinks;
} // namespace

void setChrAttachLinks(const ChrAttachLinks& links) { g_attachLinks = links; }
const ChrAttachLinks& chrAttachLinks() { return g_attachLinks; }

bool CChrBase::pushAttachmentRequest(uint8_t op, uint8_t key, uint16_t value) {
  // The drain reads the count once and then stores 0: a push while it runs
  // would be lost or read half-written.
  assert(attachDraining.load(std::memory_order_relaxed) == 0 && "attachment push overlaps the drain");
  uint32_t slot = attachRingCount.load(std::memory_order_relaxed);
  do {
    if (slot >= static_cast<uint32_t>(kAttachRingSize))
      return false;
  } while (!attachRingCount.compare_exchange_weak(slot, slot + 1, std::memory_order_acq_rel,
                                                  std::memory_order_relaxed));
  attachRing[slot] = AttachRequest{op, key, value};
  return true;
}

void CChrBase::pushAttachmentRemove() { pushAttachmentRequest(kAttachOpRemove, kAttachKeyEquip, 0xFFFF); }

void CChrBase::onEquipmentChanged(int32_t oldItem, int32_t newItem) {
  const ChrAttachLinks& links = chrAttachLinks();
  const auto find = [&links](int32_t item) -> const uint8_t* {
    return links.findItemData != nullptr ? links.findItemData(item) : nullptr;
  };
  using namespace ChrItemRecord;
  if (const uint8_t* old = find(oldItem)) {
    bool buffSeen = false, attachmentSeen = false;
    for (int32_t i = 0; i < kEffects; ++i) {
      const int8_t kind = effectKind(old, i);
      if (kind == kEffectBuff && !buffSeen) {
        buffSeen = true;
        markBuffsDirty(4, true);
      } else if (kind == kEffectAttachment && !attachmentSeen) {
        attachmentSeen = true;
        pushAttachmentRemove();
      }
    }
  }
  const uint8_t* item = find(newItem);
  if (item != nullptr) {
    bool buffSeen = false;
    for (int32_t i = 0; i < kEffects; ++i) {
      const int8_t kind = effectKind(item, i);
      if (kind == kEffectBuff && !buffSeen) {
        buffSeen = true;
        markBuffsDirty(4, true);
      } else if (kind == kEffectAttachment) {
        pushAttachmentRequest(kAttachOpAdd, kAttachKeyEquip, effectValue(item, i));
      }
    }
  }
  const int32_t before = getModelSetId();
  equipModelOverride = item != nullptr ? modelSetOverride(item, weaponStyle) : -1;
  if (controller != nullptr) {
    if (getModelSetId() != before)
      controller->onModelSetIdChanged(*this, 1);
    controller->onEquipmentChanged(*this, oldItem, newItem);
  }
}

bool CChrBase::pushDataAttachments() {
  pushAttachmentRequest(kAttachOpRemove, kAttachKeyData, 0xFFFF);
  const ChrAttachLinks& links = chrAttachLinks();
  const CHR_PROGRESS_DATA* progress = getChrProgressData(getCharaId());
  const uint8_t* records[2] = {
      links.findAvoidTableEntry != nullptr ? links.findAvoidTableEntry(getChrSubCategory(progress)) : nullptr,
      links.findCategoryRecord != nullptr ? links.findCategoryRecord(getChrCategory(progress)) : nullptr};
  for (const uint8_t* record : records) {
    if (record == nullptr)
      continue;
    for (const int32_t at : ChrAttachPairs::kOffsets) {
      if (record[at] != ChrAttachPairs::kKindAttachment)
        continue;
      uint16_t value = 0;
      std::memcpy(&value, record + at + ChrAttachPairs::kValueOffset, sizeof value);
      pushAttachmentRequest(kAttachOpAdd, kAttachKeyData, value);
    }
  }
  return true;
}

bool CChrBase::pushRecordedAttachments() {
  pushAttachmentRequest(kAttachOpRemove, kAttachKeyRecorded, 0xFFFF);
  CTrPlaybackMng* playbacks = CTrPlaybackMng::instance();
  if (playbacks == nullptr)
    return true;
  TR_RECORDING recording;
  bool assigned = false, recorded = false;
  {
    std::lock_guard<std::mutex> lock(playbacks->mutex());
    if (const CTrPlaybackObj* playback = playbacks->findPlayback(getKey())) {
      assigned = true;
      recorded = playback->record != nullptr;
      if (recorded)
        recording = *playback->record;
      else
        recording.id = playback->recordingId;
    }
  }
  if (!assigned)
    return true;
  if (!recorded) {
    // The recording data takes the bank's mutex: read after the playback's is released.
    CTrDataChrObj data;
    const TR_RECORDING* r = data.attach(getCharaId(), getTrWeaponCode()) ? data.findRecording(recording.id) : nullptr;
    if (r == nullptr)
      return true;
    recording = *r;
  }
  for (const TR_EQUIP_SLOT& slot : recording.equip)
    if (slot.flagged != 0 && slot.kind == TR_RECORDING::kKindAttachment)
      pushAttachmentRequest(kAttachOpAdd, kAttachKeyRecorded, slot.value);
  return true;
}

void CChrBase::drainAttachmentRequests() {
  uint32_t pending = attachRingCount.load(std::memory_order_acquire);
  if (pending == 0)
    return;
  attachDraining.store(1, std::memory_order_relaxed);
  if (pending > static_cast<uint32_t>(kAttachRingSize))
    pending = kAttachRingSize;

  // Ordered by op, removes first: every remove applies before any add, and
  // the adds keep their push order. Removes are gathered into a key set and
  // applied in one compacting pass.
  uint64_t removed[4] = {0, 0, 0, 0};
  bool anyRemove = false;
  for (uint32_t i = 0; i < pending; ++i) {
    const AttachRequest& r = attachRing[i];
    if (r.op == kAttachOpRemove) {
      removed[r.key >> 6] |= uint64_t{1} << (r.key & 63);
      anyRemove = true;
    }
  }
  if (anyRemove) {
    int32_t kept = 0;
    for (int32_t i = 0; i < attachListCount; ++i) {
      const AttachEntry e = attachList[i];
      if ((removed[e.key >> 6] >> (e.key & 63) & 1) == 0)
        attachList[kept++] = e;
    }
    for (int32_t i = kept; i < attachListCount; ++i)
      attachList[i] = AttachEntry{};
    attachListCount = kept;
  }
  for (uint32_t i = 0; i < pending && attachListCount < kAttachListSize; ++i) {
    const AttachRequest& r = attachRing[i];
    if (r.op == kAttachOpAdd)
      attachList[attachListCount++] = AttachEntry{r.key, r.value};
  }

  attachDraining.store(0, std::memory_order_relaxed);
  attachRingCount.store(0, std::memory_order_release);
}

float CChrBase::getAngleFromOwner() const {
  const CChrBase* owner = getOwner();
  if (owner == nullptr)
    return getAngle();
  const float dx = position.x - owner->position.x;
  const float dz = position.z - owner->position.z;
  if (dx * dx + dz * dz < 1e-4f)
    return getAngle();
  return std::atan2(dx, dz);
}

bool CChrBase::usesAiPreset() const {
  if (trDataBank().findTrChrData(static_cast<uint16_t>(charaId), getTrWeaponCode()))
    return false;
  return setting != nullptr && setting->signedByteAt(108) != -1 && static_cast<int16_t>(setting->u16At(110)) != -1;
}

bool CChrBase::isArrangedInGroup(bool acceptRemote) const {
  if (acceptRemote && isRemote())
    return true;
  return arrangementSlot != nullptr && arrangementSlot->groupIndex >= 0;
}

bool CChrBase::isGroupTeamLeader() const {
  if (!isRemote() && !isArrangedInGroup(false))
    return false;
  const CTeamBase* team = getTeam();
  return team != nullptr && isTeamLeaderKey(team, getKey()) && !isRemoteB();
}

bool CChrBase::isGroupTeamLeaderOrRemote() const {
  if (!isRemote() && !isArrangedInGroup(false))
    return false;
  return isRemoteA() || isGroupTeamLeader();
}

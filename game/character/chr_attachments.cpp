// Attachment requests of a character: the lock-free request ring several
// jobs push into and the late update's drain into the keyed list; the angle
// from the owner; whether the character follows its AI preset.
#include <cassert>
#include <cmath>

#include "game/character/chr_base.h"
#include "game/techrec/tech_recorder.h"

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

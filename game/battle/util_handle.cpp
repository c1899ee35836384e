#include "game/battle/util_handle.h"

#include "game/character/chr_static.h"

bool ChrHandle::checkSerial(const SerialCheck& check) const {
  const CChrBase* object = *slot;
  return object != nullptr && check(object, serial);
}

bool ChrHandle::test(const SerialCheck& pred) const { return !isEmpty() && checkSerial(pred); }

bool ChrHandle::isAlive() const { return get() != nullptr; }

ChrHandleWithKey ChrHandle::copyWithKey() const {
  ChrHandleWithKey out;
  out.handle = *this;
  const CChrBase* chr = get();
  const CChrStatic* table = CChrStatic::instance();
  if (chr != nullptr && table != nullptr)
    out.key.value = table->getChrKey(chr);
  return out;
}

ChrRef resolveChrRef(const ChrHandle& handle) {
  ChrRef ref;
  ref.resolved = handle.get();
  return ref;
}

CChrKey makeChrKey(uint32_t value) {
  if ((value & 0xffff0000u) != 0)
    return CChrKey{value};
  const CChrStatic* table = CChrStatic::instance();
  const uint8_t owner = value != 0 && table != nullptr ? table->getOwnerPeer(value) : 0;
  return CChrKey::make(owner, 0, static_cast<uint16_t>(value));
}

namespace {
constexpr uint32_t kIdentityMask = 0xffff40ffu;  // chara id, flag bit 6, owner
}

bool isChrKeyDifferent(CChrKey a, CChrKey b) { return ((a.value ^ b.value) & kIdentityMask) != 0; }

bool isChrKeyDifferentFromValue(CChrKey key, uint32_t value) {
  if (value >= 0x10000u)
    return ((key.value ^ value) & kIdentityMask) != 0;
  return key.charaId() != value;
}

bool isChrKeyEqualToValue(CChrKey key, uint32_t value) { return !isChrKeyDifferentFromValue(key, value); }

bool isChrKeyEqual(CChrKey key, uint32_t packed) { return ((key.value ^ packed) & kIdentityMask) == 0; }

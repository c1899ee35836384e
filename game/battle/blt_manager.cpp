#include "game/battle/blt_manager.h"

void openBulletMutex() {}
bool isBulletMutexReady() { return false; }

CBltManager::CBltManager() {
  m_sentinel.next = &m_sentinel;
  m_sentinel.prev = &m_sentinel;
}
CBltManager::~CBltManager() = default;

bool CBltManager::nodeOfAddress(const void*, int32_t*) const { return false; }
bool CBltManager::isSerialInUse(int32_t) const { return false; }
BltHandle CBltManager::add(CBltBase*, bool) { return {}; }
BltHandle CBltManager::link(int32_t) { return {}; }
void CBltManager::linkPendingBullets() {}
void CBltManager::processPendingRemovals() {}
void CBltManager::unlink(CBltBase*) {}
void CBltManager::destroy(CBltBase*) {}
BltHandle CBltManager::createBullet(const BULLET_DESC&) { return {}; }
void CBltManager::submitPhase1(Radad::PThreadPool*) {}
void CBltManager::submitPhase2(Radad::PThreadPool*) {}
void CBltManager::submitPhase3(Radad::PThreadPool*) {}
void CBltManager::submitPhase4(Radad::PThreadPool*) {}
void CBltManager::submitPhase5(Radad::PThreadPool*) {}
void CBltManager::joinPhase1(Radad::PThreadPool*) {}
void CBltManager::joinPhase2(Radad::PThreadPool*) {}
void CBltManager::joinPhase3(Radad::PThreadPool*) {}
void CBltManager::joinPhase4(Radad::PThreadPool*) {}
void CBltManager::joinPhase5(Radad::PThreadPool*) {}
void CBltManager::updateDrawState() { ++m_drawStateUpdates; }
BltHandle CBltManager::getHandle(const CBltBase*) const { return {}; }
BltHandle CBltManager::findByKey(uint32_t, uint32_t, uint32_t) const { return {}; }
BltHandle CBltManager::findByKey(uint32_t) const { return {}; }
CBltBase* CBltManager::findBullet(uint32_t, uint32_t, uint32_t) const { return nullptr; }
CBltBase* CBltManager::findBullet(uint32_t) const { return nullptr; }
CBltBase* CBltManager::findBulletNoLock(uint32_t) const { return nullptr; }
bool CBltManager::requestRemove(uint32_t) { return false; }
bool CBltManager::requestRemove(CBltBase*) { return false; }
bool CBltManager::requestRemove(const BltHandle&) { return false; }
bool CBltManager::removeBulletsOfOwner(const ChrHandle&, bool) { return false; }
void CBltManager::removeAll(bool) {}
void CBltManager::removeAllNow() {}
bool CBltManager::retarget(uint32_t, const MOVE_TARGET_PARAM&, int32_t, uint16_t, int32_t, uint16_t) { return false; }
void CBltManager::notifyCharacterChanged(int32_t, int32_t) {}
int32_t CBltManager::claimedCount() const { return 0; }
CBltBase* CBltManager::liveAt(int32_t) const { return nullptr; }
void CBltManager::releaseRetiredModels() {}
void CBltManager::setPreviewTexture(void* texture, void (*release)(void*)) {
  m_previewTexture = texture;
  m_releaseTexture = release;
}

#include "game/character/chr_controller.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "game/character/chr_base.h"
#include "game/character/chr_controller_opc.h"

namespace {
struct AttackedStateTable {
  std::atomic<const ATTACKED_STATE_ENTRY*> entries{nullptr};
  std::atomic<int32_t> count{0};
};
AttackedStateTable& attackedStates() {
  static AttackedStateTable table;
  return table;
}

constexpr int32_t kReactionKinds = 32;
AttackedStatePair* reactionMap() {
  static AttackedStatePair map[kReactionKinds];
  return map;
}
} // namespace

void bindAttackedStateTable(const ATTACKED_STATE_ENTRY* entries, int32_t count) {
  AttackedStateTable& t = attackedStates();
  t.count.store(0, std::memory_order_relaxed);
  t.entries.store(entries != nullptr && count > 0 ? entries : nullptr, std::memory_order_release);
  t.count.store(entries != nullptr && count > 0 ? count : 0, std::memory_order_release);
}

const ATTACKED_STATE_ENTRY* findAttackedStateEntry(uint32_t id) {
  AttackedStateTable& t = attackedStates();
  const ATTACKED_STATE_ENTRY* entries = t.entries.load(std::memory_order_acquire);
  const int32_t count = t.count.load(std::memory_order_acquire);
  if (entries == nullptr)
    return nullptr;
  for (int32_t i = 0; i < count; ++i)
    if (entries[i].id == id)
      return &entries[i];
  return nullptr;
}

bool setAttackedStateForReaction(int32_t kind, const AttackedStatePair& pair) {
  if (kind < 0 || kind >= kReactionKinds)
    return false;
  reactionMap()[kind] = pair;
  return true;
}

void clearAttackedStateReactions() {
  for (int32_t i = 0; i < kReactionKinds; ++i)
    reactionMap()[i] = AttackedStatePair{};
}

void getAttackedStateForReaction(AttackedStatePair* out, int32_t kind) {
  if (out == nullptr)
    return;
  *out = kind >= 0 && kind < kReactionKinds ? reactionMap()[kind] : AttackedStatePair{};
}

CAttackedStateMachine::CAttackedStateMachine() = default;

CAttackedStateMachine::~CAttackedStateMachine() { loopEffect.end(); }

void CAttackedStateMachine::reset() {
  attackerHandle.clear();
  reaction = 0;
  entryId = 1;
  reactionKind = 0;
  value2 = 0;
  entryId2 = 1;
  prevReactionKind = 0;
  recordIndex = -1;
  mark = 0;
}

float CChrControllerBase::getLocomotionSpeed(int32_t kind, bool battle) const {
  if (kind < 0 || kind >= kMoveKinds)
    return 0.0f;
  const float table = locomotionTable[kind];
  if (character == nullptr)
    return table;
  float speed = baseSpeed * (battle ? battleFactor : 1.0f) * table;
  if (kind == kMoveSwim) {
    speed *= getSwimBaseSpeed();
    if (character->hasCondition(159))
      speed = character->getRevisedValue(speed, 102);
  }
  return speed;
}

void CChrControllerBase::attach(const ChrHandle& handle) {
  CChrBase* chr = handle.get();
  if (chr == nullptr)
    return;
  attached = handle;
  chr->controller = this;
}

void CChrControllerBase::detach() {
  if (CChrBase* chr = attached.get(); chr != nullptr && chr->controller == this)
    chr->controller = nullptr;
  attached.clear();
}

void CChrControllerBase::release() {
  CChrBase* chr = attached.get();
  if (chr == nullptr)
    return;
  ++chr->ladderStatus.controllerLeaves;
  ++chr->stepOverStatus.controllerLeaves;
}

void CChrControllerBase::endControl(CChrBase& chr) {
  ++chr.jumpStatus.controllerHooks;
  if (chr.mainStatus.current.state != 0)
    chr.requestMainStatus(0, StatusSet::kNone);
}

void CChrControllerBase::jump(CChrBase& chr, float speed) { chr.startJump(speed, 0, 0, 0.0f); }

namespace {
std::atomic<CChrCtrlManager*> g_ctrlManager{nullptr};

bool byAddress(const std::unique_ptr<CChrControllerBase>& a, const CChrControllerBase* b) { return a.get() < b; }
} // namespace

CChrControllerBase* CChrCtrlManager::createController(int32_t kind, uint16_t) {
  if (kind == 255)
    return nullptr;
  std::unique_ptr<CChrControllerBase> made;
  if (kind == CChrControllerBase::kKindOtherPlayer)
    made.reset(new (std::nothrow) CChrControllerOpc);
  else
    made.reset(new (std::nothrow) CChrControllerBase(kind));
  if (made == nullptr)
    return nullptr;
  CChrControllerBase* raw = made.get();
  m_controllers.insert(std::lower_bound(m_controllers.begin(), m_controllers.end(), raw, byAddress), std::move(made));
  return raw;
}

bool CChrCtrlManager::removeController(CChrControllerBase* controller) {
  auto it = std::lower_bound(m_controllers.begin(), m_controllers.end(), controller, byAddress);
  if (controller == nullptr || it == m_controllers.end() || it->get() != controller)
    return false;
  controller->detach();
  m_controllers.erase(it);
  return true;
}

CChrCtrlManager* CChrCtrlManager::instance() { return g_ctrlManager.load(std::memory_order_acquire); }

CChrCtrlManager* CChrCtrlManager::install(CChrCtrlManager* manager) {
  return g_ctrlManager.exchange(manager, std::memory_order_acq_rel);
}

#include "game/battle/hit_chain.h"

#include <atomic>
#include <cassert>
#include <climits>

#include "game/battle/battle_clock.h"
#include "game/battle/reaction_mng.h"
#include "game/character/chr_base.h"
#include "game/data/info_message.h"
#include "game/data/limited_value.h"
#include "platform/os/os.h"

namespace {
constexpr uint32_t kIdentityMask = 0xffff40ffu; // chara id, flag bit 6, owner
constexpr float kRateStep = 0.02f;
constexpr int32_t kChainReactionKind = 6;

HitChainQueries g_queries;
std::atomic<CHitChainMng*> g_instance{nullptr};
std::atomic<float> g_trEnvTimer{0.0f};

// Set while the listener or the reaction manager is called with the mutex
// held: neither may call back into the chains (the lock order allows no way
// back). No fiber switch happens inside those calls.
thread_local bool t_inCallback = false;
struct CallbackScope {
  CallbackScope() { t_inCallback = true; }
  ~CallbackScope() { t_inCallback = false; }
};
void assertNotFromCallback() { assert(!t_inCallback && "a hit-chain callback called back into the chains"); }

bool sameIdentity(CChrKey a, CChrKey b) { return ((a.value ^ b.value) & kIdentityMask) == 0; }

// Holds the chains' mutex for one scope (none when it was not created).
// Every hit takes it, so it locks through the mutex state's inline path; no
// fiber switch happens while it is held.
struct Hold {
  Platform::Os::MutexState* state;
  uint32_t self = 0;
  explicit Hold(Platform::Os::MutexState* s) : state(s) {
    if (state != nullptr) {
      self = Platform::Os::mutexOwnerId();
      if (Platform::Os::lockMutexAs(state, self) == Platform::Os::WaitResult::Failed)
        state = nullptr;
    }
  }
  ~Hold() {
    if (state != nullptr)
      Platform::Os::unlockMutexAs(state, self);
  }
};

CChrBase* resolveChained(const HIT_CHAIN& chain) {
  return g_queries.resolveChrId != nullptr ? g_queries.resolveChrId(chain.key.charaId(), chain.key.owner()) : nullptr;
}

// The chained character is pinned by its attacker: the attacker is still
// there and its current attacked state holds it.
bool isPinned(const CChrBase* chr) {
  if (chr == nullptr || g_queries.attackerResolves == nullptr || !g_queries.attackerResolves(chr))
    return false;
  if (g_queries.attackedState == nullptr || g_queries.attackedStateWord == nullptr)
    return false;
  const int32_t word = g_queries.attackedStateWord(g_queries.attackedState(chr));
  return word >= 0 && (word & kAttackedStatePins) != 0;
}

// Saturating: a long chain of huge hits keeps the largest total instead of wrapping.
int32_t addTotal(int32_t total, int32_t damage) {
  const int64_t sum = static_cast<int64_t>(total) + damage;
  return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
}
} // namespace

void setHitChainQueries(const HitChainQueries& queries) { g_queries = queries; }

CHitChainMng::CHitChainMng() {
  for (HIT_CHAIN& chain : m_chains)
    resetChain(&chain);
  openMutexGuard(&m_mutex, "HitChainr");
  m_removalNode.bind(this, [](void* owner, CChrBase* removed, int16_t) {
    if (removed != nullptr)
      static_cast<CHitChainMng*>(owner)->onChrRemoved(CChrKey{removed->getKey()});
  });
  m_state = m_mutex.active != 0 ? Platform::Os::mutexState(m_mutex.handle) : nullptr;
}

CHitChainMng::~CHitChainMng() {
  CHitChainMng* self = this;
  g_instance.compare_exchange_strong(self, nullptr);
  m_removalNode.detach();
  resetChains();
  m_state = nullptr;
  closeMutexGuard(&m_mutex);
}

void CHitChainMng::resetChain(HIT_CHAIN* chain) { *chain = HIT_CHAIN{}; }

HIT_CHAIN* CHitChainMng::findChain(CChrKey key, int32_t state) {
  Hold hold(m_state);
  return findChainLocked(key, state);
}

HIT_CHAIN* CHitChainMng::findChainLocked(CChrKey key, int32_t state) {
  if (state == HIT_CHAIN::kFree)
    key = CChrKey{};
  HIT_CHAIN& first = m_chains[0];
  if (!sameIdentity(first.key, key))
    return nullptr;
  return state == 4 || first.state == state ? &first : nullptr;
}

void CHitChainMng::beginChain(HIT_CHAIN* chain, CChrKey key) {
  resetChain(chain);
  chain->key = key;
  if (g_queries.findChrByKey != nullptr)
    chain->handle = g_queries.findChrByKey(key);
  chain->state = HIT_CHAIN::kRunning;
}

bool CHitChainMng::addHit(CChrKey key, int32_t damage, float value, bool onlyExisting) {
  assertNotFromCallback();
  if (key.isEmpty() || damage == 0)
    return false;
  Hold hold(m_state);
  HIT_CHAIN* chain = findChainLocked(key, 4);
  if (chain != nullptr && chain->state == HIT_CHAIN::kEnded) {
    if (onlyExisting)
      return false;
    beginChain(chain, key);
  } else if (chain == nullptr) {
    if (onlyExisting)
      return false;
    chain = findChainLocked(CChrKey{}, HIT_CHAIN::kFree);
    if (chain == nullptr) {
      for (HIT_CHAIN& other : m_chains) {
        if (other.state == HIT_CHAIN::kEnded)
          resetChain(&other);
      }
      chain = findChainLocked(CChrKey{}, HIT_CHAIN::kFree);
      if (chain == nullptr)
        return false;
    }
    beginChain(chain, key);
  } else if (chain->state != HIT_CHAIN::kRunning) {
    return false;
  }
  chain->hits += 1;
  const float rate = chain->rate + kRateStep;
  chain->rate = rate < 1.0f ? 1.0f : rate > 2.0f ? 2.0f : rate;
  chain->total = addTotal(chain->total, damage);
  chain->peak = chain->peak > value ? chain->peak : value;
  onChainHit(chain);
  return true;
}

void CHitChainMng::onChainHit(HIT_CHAIN* chain) {
  if (m_listener != nullptr) {
    const int32_t code = chain->hits == 1 ? kHitChainFirstHit : chain->hits == 2 ? kHitChainSecondHit : kHitChainLaterHit;
    CallbackScope scope;
    m_listener(*chain, code);
  }

  Reaction::CReactionMng* reactions = Reaction::CReactionMng::instance();
  CChrBase* player = g_queries.player != nullptr ? g_queries.player() : nullptr;
  if (reactions != nullptr && reactions->canReact(kChainReactionKind, player)) {
    Reaction::REACTION_EVENT event;
    event.kind = kChainReactionKind;
    Reaction::makeReactionActor(resolveChained(*chain), &event);
    event.charaId0 = g_queries.playerReactionCharaId != nullptr ? g_queries.playerReactionCharaId() : 0;
    event.value = chain->hits;
    CallbackScope scope;
    reactions->postEvent(event);
  }

  if (g_queries.findBestChainRecord == nullptr)
    return;
  const int32_t style = g_queries.playerWeaponStyle != nullptr ? g_queries.playerWeaponStyle() : 0;
  BestChainRecord* best = g_queries.findBestChainRecord(style);
  if (best == nullptr || chain->hits <= static_cast<int32_t>(best->bestCount))
    return;
  if (chain->hits > 0xFFFF) {
    if (limitReportSink != nullptr)
      reportLimitValueOver(LimitReportKind::U16, best->bestCount, chain->hits, 0, 0xFFFF, '=', '>');
    best->bestCount = 0xFFFF;
  } else {
    best->bestCount = static_cast<uint16_t>(chain->hits);
  }
}

void CHitChainMng::notifyChainEnd(HIT_CHAIN* chain) {
  if (m_listener != nullptr) {
    CallbackScope scope;
    m_listener(*chain, kHitChainEnded);
  }
}

void CHitChainMng::resetChains() {
  assertNotFromCallback();
  Hold hold(m_state);
  for (HIT_CHAIN& chain : m_chains)
    resetChain(&chain);
}

void CHitChainMng::update(float dt) {
  assertNotFromCallback();
  Hold hold(m_state);
  for (HIT_CHAIN& chain : m_chains) {
    const bool live = chain.state == HIT_CHAIN::kRunning || chain.state == HIT_CHAIN::kEnded;
    if (!chain.key.isEmpty() && live && chain.handle.get() != nullptr)
      continue;
    if (chain.key.isEmpty() && chain.state == HIT_CHAIN::kFree)
      continue;
    notifyChainEnd(&chain);
    resetChain(&chain);
  }
  for (HIT_CHAIN& chain : m_chains) {
    if (chain.state == HIT_CHAIN::kRunning && !chain.key.isEmpty() && chain.endRequest != 0) {
      chain.peak = 0.0f;
      chain.state = HIT_CHAIN::kEnded;
      notifyChainEnd(&chain);
    }
  }
  stepChains(dt);
}

void CHitChainMng::stepChains(float dt) {
  if (!(dt > 0.0f) || (g_queries.globalHold != nullptr && g_queries.globalHold()))
    return;
  for (HIT_CHAIN& chain : m_chains) {
    if (chain.state != HIT_CHAIN::kRunning || chain.key.isEmpty())
      continue;
    bool busy = g_queries.partyCollaboBusy != nullptr && g_queries.partyCollaboBusy();
    const int32_t solo = g_queries.soloPlayerState != nullptr ? g_queries.soloPlayerState() : -1;
    if (solo >= 0)
      busy = busy && solo != 0;

    bool held = false;
    if (g_queries.teamLeaderInSkillAction != nullptr && g_queries.teamLeaderInSkillAction()) {
      chain.hold = 2;
      held = true;
    } else if (chain.hold > 0) {
      chain.hold -= 1;
      held = true;
    }

    const CChrBase* chr = resolveChained(chain);
    const int32_t reaction =
        chr != nullptr && g_queries.attackedReaction != nullptr ? g_queries.attackedReaction(chr) : 0;
    const bool pinned = isPinned(chr);
    const bool allied = g_queries.alliedSkillActive != nullptr && g_queries.alliedSkillActive();
    if (allied || busy || held || pinned || reaction >= 2)
      continue;

    if (g_queries.postChainEnd != nullptr) {
      g_queries.postChainEnd(chain.hits, chain.total);
    } else {
      CInfoMsg* service = g_queries.infoService != nullptr ? g_queries.infoService() : nullptr;
      postInfoMessage(service, kHitChainEndInfo, nullptr, chain.hits, chain.total, 0, 0, -1, -1);
    }
    chain.peak = 0.0f;
    chain.hold = 0;
    chain.state = HIT_CHAIN::kEnded;
    notifyChainEnd(&chain);
  }
}

bool CHitChainMng::requestChainEnd(CChrKey key) {
  assertNotFromCallback();
  if (key.isEmpty())
    return false;
  Hold hold(m_state);
  HIT_CHAIN& first = m_chains[0];
  if (!sameIdentity(first.key, key))
    return false;
  first.endRequest = 1;
  return true;
}

void CHitChainMng::onChrRemoved(CChrKey key) {
  assertNotFromCallback();
  Hold hold(m_state);
  for (HIT_CHAIN& chain : m_chains) {
    if (chain.state != HIT_CHAIN::kFree && chain.key.charaId() == key.charaId()) {
      notifyChainEnd(&chain);
      resetChain(&chain);
    }
  }
}

void CHitChainMng::attachRemovalListener(CChrRejectListenerList* list) {
  if (list != nullptr)
    m_removalNode.attach(list);
  else
    m_removalNode.detach();
}

HIT_CHAIN CHitChainMng::chain(int32_t index) const {
  if (index < 0 || index >= kChainCount)
    return HIT_CHAIN{};
  Hold hold(m_state);
  return m_chains[index];
}

CHitChainMng* CHitChainMng::instance() { return g_instance.load(std::memory_order_acquire); }

void CHitChainMng::setInstance(CHitChainMng* manager) { g_instance.store(manager, std::memory_order_release); }

bool addChainHit(CChrKey key, int32_t damage, float value, bool onlyExisting) {
  CHitChainMng* manager = CHitChainMng::instance();
  return manager != nullptr && manager->addHit(key, damage, value, onlyExisting);
}

float updateHitChains() {
  const float dt = battleFrameSeconds();
  if (CHitChainMng* manager = CHitChainMng::instance())
    manager->update(dt);
  float timer = g_trEnvTimer.load(std::memory_order_relaxed);
  if (timer > 0.0f) {
    timer -= dt;
    if (timer < 0.0f)
      timer = 0.0f;
    g_trEnvTimer.store(timer, std::memory_order_relaxed);
  }
  return timer;
}

void onAttackedStateChanged(CChrKey key, int32_t fromState, int32_t toState) {
  if (toState != 1 || key.isEmpty() || g_queries.attackedStateWord == nullptr)
    return;
  const int32_t word = g_queries.attackedStateWord(fromState);
  if (word < 0 || (word & kAttackedStateEndsChain) == 0)
    return;
  if (CHitChainMng* manager = CHitChainMng::instance())
    manager->requestChainEnd(key);
}

float trEnvTimer() { return g_trEnvTimer.load(std::memory_order_relaxed); }

void setTrEnvTimer(float seconds) { g_trEnvTimer.store(seconds, std::memory_order_relaxed); }

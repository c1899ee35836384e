#include "game/online/coop_session.h"

#include <chrono>
#include <cstring>

using Platform::Store::P2PPacket;

namespace {
// Own and host index, in a session and cached for offline use.
void setRole(CoopSessionState* state, int32_t member) {
  state->isHost = member == 0;
  state->localIndex = member;
  state->hostIndex = 0;
  state->cachedOwnIndex = static_cast<int8_t>(member);
  state->cachedHostIndex = 0;
}
} // namespace

CoopSession::CoopSession(Platform::Store::P2PTransport* transport, int32_t member, const CoopSessionHooks& hooks,
                         Clock clock)
    : m_transport(transport), m_member(member), m_hooks(hooks), m_clock(std::move(clock)),
      m_previous(coopSessionState()) {
  if (!isValid())
    return;
  CoopSessionState state = m_previous;
  state.inSession = false;
  setRole(&state, member);
  setCoopSessionState(state);
}

CoopSession::~CoopSession() { setCoopSessionState(m_previous); }

bool CoopSession::parseMember(const char* text, int32_t* out) {
  if (text == nullptr || out == nullptr || (std::strcmp(text, "0") != 0 && std::strcmp(text, "1") != 0))
    return false;
  *out = text[0] - '0';
  return true;
}

uint64_t CoopSession::now() const {
  if (m_clock)
    return m_clock();
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool CoopSession::sendHello() {
  const uint8_t joined = m_joined ? 1 : 0;
  const bool sent = m_transport->sendMessage(peer(), Platform::Store::kP2PKindHello, &joined, 1, false);
  m_helloSentOnce = true;
  ++m_hellosSent;
  return sent;
}

void CoopSession::tick() {
  if (!isValid() || m_left)
    return;
  const uint64_t t = now();
  if (!m_joined) {
    if (m_helloHeard.load(std::memory_order_acquire)) {
      join(t);
    } else if (!m_helloSentOnce || t - m_lastHello >= kHelloIntervalMs) {
      m_lastHello = t;
      sendHello();
    }
    return;
  }
  if (m_gone != Gone::No)
    return;
  if (m_answerDue.exchange(false, std::memory_order_acq_rel))
    sendHello();
  // The thread may note a packet after t was read: heard can be past t.
  const uint64_t heard = m_lastHeard.load(std::memory_order_acquire);
  if (m_byeHeard.load(std::memory_order_acquire))
    markGone(Gone::Bye);
  else if (t > heard && t - heard > kSilenceLimitMs)
    markGone(Gone::Silence);
}

void CoopSession::join(uint64_t t) {
  CoopSessionState state = coopSessionState();
  state.inSession = true;
  setRole(&state, m_member);
  state.memberMask = kSessionMask;
  state.cachedMemberMask = kSessionMask;
  for (int32_t i = 0; i < 4; ++i)
    state.joinOrder[i] = static_cast<uint64_t>(i);
  state.platformValue = kPlatformValue;
  state.coopFlowState = kFlowIdle;
  state.syncStarted = true;
  state.transportReady = true;
  state.coopFlag = true;
  state.shareData = true;
  state.matchingSetUp = true;
  state.shuttingDown = false;
  state.matchingThread = true;
  state.hostCopy = m_member == 0 ? nullptr : &m_hostCopy;
  setCoopSessionState(state);
  m_lastHeard.store(t, std::memory_order_release);
  m_joined = true;
  const bool ready = m_hooks.start != nullptr && m_hooks.start();
  CoopSessionState started = coopSessionState();
  started.cmReady = ready;
  setCoopSessionState(started);
  m_joinedForThread.store(true, std::memory_order_release);
  // The answer: the peer may not have heard any of this side's hellos yet.
  m_answerDue.store(false, std::memory_order_release);
  sendHello();
}

void CoopSession::markGone(Gone reason) {
  m_gone = reason;
  removeCoopSessionMember(peer());
  if (m_hooks.memberLeft != nullptr)
    m_hooks.memberLeft(peer());
}

bool CoopSession::leave() {
  if (!isValid())
    return false;
  m_left = true;
  return m_transport->sendMessage(peer(), Platform::Store::kP2PKindBye, nullptr, 0, true);
}

bool CoopSession::acceptsPackets() {
  return !m_helloHeard.load(std::memory_order_acquire) || m_joinedForThread.load(std::memory_order_acquire);
}

bool CoopSession::onPacket(const P2PPacket& packet) {
  if (packet.sender != peer())
    return true; // not a member of this session: dropped
  m_lastHeard.store(now(), std::memory_order_release);
  switch (packet.kind) {
  case Platform::Store::kP2PKindHello:
    // A peer that has not joined yet waits for a hello: it gets an answer.
    if (packet.bytes.empty() || packet.bytes[0] == 0)
      m_answerDue.store(true, std::memory_order_release);
    m_helloHeard.store(true, std::memory_order_release);
    return true;
  case Platform::Store::kP2PKindBye: m_byeHeard.store(true, std::memory_order_release); return true;
  default: break;
  }
  if (!m_joinedForThread.load(std::memory_order_acquire)) {
    // Sent by a peer that has joined: as good as its hello. Kept until this
    // side has joined too (acceptsPackets stops the thread meanwhile).
    m_held = packet;
    m_helloHeard.store(true, std::memory_order_release);
    return true;
  }
  if (packet.kind != Platform::Store::kP2PKindState)
    return false; // a co-op command: the manager's
  if (m_stateReceiver)
    m_stateReceiver(packet.sender, packet.bytes.data(), static_cast<uint32_t>(packet.bytes.size()));
  else
    m_statesDropped.fetch_add(1, std::memory_order_relaxed);
  return true;
}

bool CoopSession::takeHeldPacket(P2PPacket* out) {
  if (!m_held.has_value() || !m_joinedForThread.load(std::memory_order_acquire))
    return false;
  *out = std::move(*m_held);
  m_held.reset();
  return true;
}

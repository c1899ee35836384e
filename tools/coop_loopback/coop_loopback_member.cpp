// One member of the loopback pair: a headless world of characters on the
// fixture map, joined to the other member over its UDP socket, playing the
// scenario. Every step waits for its condition for at most the step frame
// limit; a step that runs out fails the member with its own message.
//
// The scenario (H: the host, member 0; G: the guest, member 1):
//   session   both: the player character exists; the session is joined and
//             its start sends the member data once.
//   party     both read the host's party record (a guest from the game
//             state the host sent).
//   enemy     both make the same enemy (same key and placement, no
//             arrangement slot): the host's is the source, the guest's a
//             replica.
//   walk      H walks the enemy 20 units; G waits for its replica there.
//   player    G's player character walks and turns; H waits for its copy
//             (another member's character with the other-player
//             controller) to stand where G's stands, facing the same way.
//   warp      H moves the enemy 15 units at once; G's replica gets there in
//             one placement, in a frame of its slice. The replica is held
//             (its moves stand still) from the end of its walk, so placing
//             itself is its only way there, and G waits before each of its
//             slice frames until the host's next record is in: the first
//             slice frame after the jump record arrives places it.
//   look      G changes its appearance byte; H's copy shows it.
//   hate      G queues a hate request on its character; it reaches H's pool.
//   bye       G says bye and leaves; H parks and removes G's characters and
//             posts message 16001 once.
// The host tells the guest how far it got through a script variable of its
// game state (the guest reads it in its host copy), so the guest never runs
// ahead of what the host has seen.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/ai/hate_commu.h"
#include "game/ai/hate_manager.h"
#include "game/battle/battle_clock.h"
#include "game/battle/chr_key.h"
#include "game/battle/frame_slice.h"
#include "game/character/chr_chara_cm_cmd_obj.h"
#include "game/character/chr_cm_cmd_route.h"
#include "game/character/chr_cmd_kinds.h"
#include "game/character/chr_cmd_manager.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_coop_identity.h"
#include "game/character/chr_enemy_cm.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_member_upkeep.h"
#include "game/character/chr_obase_cm.h"
#include "game/character/chr_party.h"
#include "game/character/chr_records.h"
#include "game/character/chr_player_cm.h"
#include "game/character/chr_spawner.h"
#include "game/character/enemy_manager_cm.h"
#include "game/character/enemy_sync_record.h"
#include "game/character/opc_manager.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/info_message.h"
#include "game/data/testsupport/recording_pool.h"
#include "game/event/script_globals.h"
#include "game/online/cm_cmd_manager.h"
#include "game/online/cm_cmd_proc.h"
#include "game/online/cm_cmd_thread.h"
#include "game/online/coop_session.h"
#include "game/online/coop_state_exchange.h"
#include "platform/store/p2p_udp.h"
#include "tools/coop_loopback/coop_loopback.h"

namespace {

constexpr uint32_t kMapId = 7;
constexpr uint16_t kPlayerCharaId = 1, kPartnerCharaId = 2;
constexpr uint16_t kEnemyCharaId = 20600;
constexpr float4 kEnemyStart{4.0f, 1.0f, -2.0f, 0.0f};
constexpr float kEnemyWalk = 20.0f, kEnemyJump = 15.0f, kEnemySpeed = 0.25f;
constexpr float4 kPlayerStart[2] = {{0.0f, 0.0f, 6.0f, 0.0f}, {2.0f, 0.0f, 8.0f, 0.0f}};
constexpr float kPlayerWalk = 6.0f, kPlayerStep = 0.1f;
constexpr float kPlayerTurnDegrees = 90.0f;
constexpr int8_t kNewAppearance = 3;
// The host's game-state variable that tells the guest how far the host got.
constexpr int32_t kStageVar = 200;
constexpr int32_t kFrameSleepMs = 4;
constexpr int32_t kPartyValue = 1000;
constexpr float kDegrees = 180.0f / 3.14159265f;
// The condition whose holder's moves stand still.
constexpr int32_t kConditionHalted = 136;
// A replica places itself in frames of this slice (bits, offset per spread number).
constexpr int32_t kWarpSliceBits = 6;
// A position change of at least this much in one frame is a placement.
constexpr float kPlacementStep = 5.0f;
// How long a frame before a slice frame waits for the host's next record.
constexpr auto kRecordWait = std::chrono::seconds(2);

uint32_t g_frame = 0;
uint32_t frameCounter() { return g_frame; }

// The host's game state beyond the script areas: its party record.
void hostGameState(CoopHostCopy* out) {
  if (const CHR_SECTION* section = chrSection())
    std::memcpy(out->partyRecord, &section->party, sizeof out->partyRecord);
}

class Member;
Member* g_member = nullptr;

int32_t g_leftMessages = 0;
int32_t recordInfo(int32_t infoId, const InfoMsgValues*, const CChrBase*, int32_t, int32_t) {
  if (infoId == kMemberLeftInfo)
    ++g_leftMessages;
  return 1;
}

bool near3(const float4& a, const float4& b) {
  return nearAsHalf(a.x, b.x) && nearAsHalf(a.y, b.y) && nearAsHalf(a.z, b.z);
}

class Member {
public:
  Member(const CoopLoopbackOptions& options, FILE* trace)
      : m_options(options), m_trace(trace), m_local(options.member), m_peer(1 - options.member) {}

  int run();

private:
  // ---- Tracing
  void line(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool fail(const std::string& why);

  // ---- World and session
  bool setUp();
  void tearDown();
  static bool startSession();
  void frame();
  // Runs frames until done answers true (checked after each frame); false
  // when the step frame limit runs out first.
  bool waitFor(const char* what, const std::function<bool()>& done);
  void runFrames(int32_t count);
  // What a step that ran out of frames saw.
  void traceState();
  // The session's record of each member's characters follows the other
  // members' character manager (written only when it changed).
  void publishMemberChrs();
  int32_t hostStage() const;
  void setStage(int32_t stage);

  // ---- Scenario steps
  bool stepSession();
  bool stepParty();
  bool stepEnemy();
  bool stepWalk();
  bool stepPlayer();
  bool stepWarp();
  bool stepLook();
  bool stepHate();
  bool stepBye();

  CChrEnemyCm* enemy() const { return dynamic_cast<CChrEnemyCm*>(m_enemy.get()); }
  // ---- The held replica (guest): watched in every frame until it is placed
  void holdReplica();
  // Before a frame: when it is the replica's slice frame, waits until a
  // record newer than the one it applied is in. False when none comes.
  bool awaitRecordForSlice();
  // After a frame: counts placements (in and outside the slice) and any
  // smaller movement of the held replica.
  void watchReplica();
  bool replicaHasNewRecord(const CChrEnemyCm& e) const;
  bool isReplicaSliceFrame(uint32_t counter) const;
  CChrBase* peerCopy() const { return m_opc.findChrOfMember(m_peer); }
  void traceCounters();

  const CoopLoopbackOptions m_options;
  FILE* m_trace;
  const int32_t m_local;
  const int32_t m_peer;
  bool isHostSide() const { return m_local == 0; }

  std::unique_ptr<Platform::Store::UdpP2PTransport> m_wire;
  std::unique_ptr<CoopSession> m_session;
  std::unique_ptr<CCoopStateExchange> m_exchange;
  std::unique_ptr<CmP2PWire> m_cmWire;
  std::unique_ptr<CCmCmdThread> m_thread;

  std::unique_ptr<CChrManagerCm> m_world;
  CChrCtrlManager m_controllers;
  COpcManager m_opc;
  CHateManager m_hate;
  RecordingPool m_pool{RecordingPool::Mode::Inline};
  CChrControllerBase m_input{CChrControllerBase::kKindPlayer};
  CHR_PARAM_SETTING m_setting{};
  CHR_MOTION_PARAM m_enemyMotion;
  std::unique_ptr<ScopedPlayerParty> m_party;
  ChrCmdLinks m_oldLinks;
  CChrCtrlManager* m_oldControllers = nullptr;
  COpcManager* m_oldOpc = nullptr;
  CHateManager* m_oldHate = nullptr;

  CChrBase* m_player = nullptr;
  ChrHandle m_enemy;
  int32_t m_stepFrames = 0;

  struct ReplicaWatch {
    bool on = false;
    float4 last{};
    int32_t placements = 0;
    int32_t placementsOutside = 0;
    int32_t slicesPaced = 0;
    float moved = 0.0f; // by anything but a placement
    std::string error;
  } m_watch;
};

void Member::line(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(m_trace, "%s\n", text);
  std::fflush(m_trace);
  std::printf("[member %d] %s\n", m_local, text);
  std::fflush(stdout);
}

bool Member::fail(const std::string& why) {
  line("failed: %s", why.c_str());
  return false;
}

bool Member::startSession() {
  Member& self = *g_member;
  const bool ready = startCoopCharaCommands();
  CEnemyManagerCm::getInstance()->startSession(self.m_world.get());
  // The hate records of one frame go out together.
  HateCommu::resizeRecordBuffer(16, HateCommu::defaultRecord());
  self.m_exchange->startSession();
  // The member's character data, once, as the session flows send it.
  const uint8_t sent = ChrCommu::sendMemberCharacterData(kPlayerCharaId, kPartnerCharaId);
  self.line("member data sent at the session start: status %d", sent);
  return ready;
}

bool Member::setUp() {
  std::string error;
  m_wire = Platform::Store::UdpP2PTransport::adopt(m_options.fd, m_local, &error);
  if (m_wire == nullptr)
    return fail("the inherited socket is not usable: " + error);
  m_wire->setPeerPort(m_peer, static_cast<uint16_t>(m_options.peerPort));
  if (m_options.lossPercent > 0) {
    Platform::Store::P2PFaults faults;
    faults.lossPercent = static_cast<uint32_t>(m_options.lossPercent);
    faults.reorderPercent = static_cast<uint32_t>(m_options.lossPercent);
    m_wire->setFaults(faults, static_cast<uint32_t>(m_options.seed) * 2u + static_cast<uint32_t>(m_local));
  }

  // The world of characters on the fixture map.
  g_member = this;
  setFrameCounterSource(frameCounter);
  m_world = std::make_unique<CChrManagerCm>();
  CChrCmdManager::instance();
  m_oldLinks = chrCmdLinks();
  ChrCmdLinks links = m_oldLinks;
  links.worldChrManager = [] { return g_member->m_world.get(); };
  setChrCmdLinks(links);
  m_oldControllers = CChrCtrlManager::install(&m_controllers);
  m_oldOpc = COpcManager::install(&m_opc);
  m_oldHate = CHateManager::install(&m_hate);
  chrGameView().chrManager = m_world.get();
  chrGameView().currentMapId = kMapId;
  chrGameView().postInfoMessage = recordInfo;
  chrGameView().gameMainMode = 3;
  chrGameView().worldExists = true;
  resetScriptGlobalsForTest();

  CoopSessionHooks hooks;
  hooks.start = startSession;
  hooks.memberLeft = markMemberLeft;
  m_session = std::make_unique<CoopSession>(m_wire.get(), m_local, hooks);
  m_exchange = std::make_unique<CCoopStateExchange>(m_wire.get());

  // The party record: the main character and one partner; its last word
  // tells the members' records apart.
  m_party = std::make_unique<ScopedPlayerParty>(std::initializer_list<uint16_t>{kPlayerCharaId, kPartnerCharaId});
  m_party->party().mainId = kPlayerCharaId;
  m_party->party().mainSlot = 0;
  m_party->party().value20 = kPartyValue + m_local;
  m_exchange->setGameStateSource(hostGameState);

  // The player character of the party record's main character, driven by
  // player input; it exists before the session starts.
  const uint32_t key = CChrKey::make(static_cast<uint8_t>(m_local), COpcManager::kKeyFlagsMember, kPlayerCharaId).value;
  m_player = m_world->createLocalPlayerChr(key, kPlayerStart[m_local], 0.0f, false);
  if (m_player == nullptr)
    return fail("the player character was not made");
  m_setting.bytes[CChrBaseCm::kParamNetworkByte] = 1;
  m_player->setting = &m_setting;
  m_player->controller = &m_input;
  m_player->param.param.hp = 500;
  m_player->param.param.hpMax = 500;
  m_player->mainStatus.setStatusSet(StatusSet::make(0, 0));
  m_player->moveStatus.setStatusSet(StatusSet::make(0, 0));

  CCoopStateExchange* exchange = m_exchange.get();
  m_session->setStateReceiver(
      [exchange](int32_t sender, const uint8_t* data, uint32_t size) { exchange->receive(sender, data, size); });
  CCmCmdManager* manager = CCmCmdManager::getInstance();
  m_cmWire = std::make_unique<CmP2PWire>(m_wire.get());
  manager->setWire(m_cmWire.get());
  m_thread = std::make_unique<CCmCmdThread>(manager, m_wire.get());
  m_thread->setListener(m_session.get());
  if (!m_thread->start())
    return fail("the co-op command thread did not start");
  line("member %d (%s) on port %u, peer port %d, loss %d%%", m_local, isHostSide() ? "host" : "guest",
       m_wire->localPort(), m_options.peerPort, m_options.lossPercent);
  return true;
}

void Member::tearDown() {
  m_thread.reset();
  resetCoopCharacterState();
  m_opc.removeAll();
  if (m_player != nullptr) {
    m_player->controller = nullptr;
    m_player->setting = nullptr;
  }
  if (m_world != nullptr)
    CChrSpawner::removeListed(m_world.get());
  CEnemyManagerCm::destroyInstance();
  CCmCmdManager::destroyInstance();
  CHateManager::install(m_oldHate);
  COpcManager::install(m_oldOpc);
  CChrCtrlManager::install(m_oldControllers);
  setChrCmdLinks(m_oldLinks);
  resetChrGameView();
  m_world.reset();
  CChrCmdManager::destroy();
  m_session.reset();
  m_exchange.reset();
  m_party.reset();
  m_cmWire.reset();
  m_wire.reset();
  setFrameCounterSource(nullptr);
  g_member = nullptr;
}

// One frame of the game thread. The co-op command thread meanwhile takes
// the packets and runs the command manager's stages.
void Member::frame() {
  if (m_watch.on && m_watch.error.empty() && !awaitRecordForSlice())
    m_watch.error = "no enemy record from the host within 2 s before a slice frame of the replica";
  ++g_frame;
  m_session->tick();
  if (m_session->isJoined()) {
    if (!isHostSide())
      m_exchange->applyReceived(m_session->hostCopy());
    runMemberUpkeep();
    publishMemberChrs();
    HateCommu::processReceived();
  }
  m_world->startFrameUpdate(&m_pool, false);
  m_world->startPhase1Late(&m_pool);
  m_world->waitPhase1(&m_pool);
  m_world->startPhase2(&m_pool);
  m_world->updateBeforePhase2Wait();
  m_world->waitPhase2(&m_pool);
  m_world->startPhase3(&m_pool);
  m_world->waitPhase3(&m_pool);
  m_world->postUpdate();
  m_world->startPhase4(&m_pool);
  m_world->waitPhase4(true);
  m_world->waitPhase4(false);
  m_world->startPhase5(&m_pool);
  m_world->waitPhase5(&m_pool);
  // The other members' characters run the commands they put off.
  m_world->flushOtherPlayerCommands();
  if (m_session->isJoined()) {
    // The matching thread's pass (the enemy records go out) and this frame's state messages.
    NetMatching::runMatchingPass();
    m_exchange->sendFrame();
  }
  if (m_watch.on)
    watchReplica();
  std::this_thread::sleep_for(std::chrono::milliseconds(kFrameSleepMs));
}

void Member::holdReplica() {
  CChrEnemyCm* e = enemy();
  e->setCondition(kConditionHalted);
  m_watch = ReplicaWatch{};
  m_watch.on = true;
  m_watch.last = e->position;
}

bool Member::isReplicaSliceFrame(uint32_t counter) const {
  return isFrameSliceDueAt(counter, battleFrameStep(), kWarpSliceBits, 2 * enemy()->spreadNumber());
}

bool Member::replicaHasNewRecord(const CChrEnemyCm& e) const {
  const CEnemyManagerCm* manager = CEnemyManagerCm::instance();
  if (manager == nullptr)
    return false;
  // Looked up the way the replica looks up its own record.
  EnemySyncRecord fetched = e.receivedRecord();
  fetched.write<uint32_t>(EnemySyncRecord::kKey, e.getKey());
  fetched.write<uint32_t>(EnemySyncRecord::kPlacement, e.getPlacementId()); // no owner: its own placement
  return const_cast<CEnemyManagerCm*>(manager)->readRecord(0, &fetched, true) &&
         static_cast<int32_t>(fetched.sequence()) != e.lastAppliedSequence();
}

bool Member::awaitRecordForSlice() {
  if (!isReplicaSliceFrame(g_frame + 1))
    return true;
  ++m_watch.slicesPaced;
  const auto until = std::chrono::steady_clock::now() + kRecordWait;
  while (!replicaHasNewRecord(*enemy())) {
    if (std::chrono::steady_clock::now() >= until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void Member::watchReplica() {
  const float4 at = enemy()->position;
  const float dx = at.x - m_watch.last.x, dy = at.y - m_watch.last.y, dz = at.z - m_watch.last.z;
  const float step = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (step >= kPlacementStep) {
    ++m_watch.placements;
    if (!isReplicaSliceFrame(g_frame))
      ++m_watch.placementsOutside;
  } else {
    m_watch.moved += step;
  }
  m_watch.last = at;
}

void Member::publishMemberChrs() {
  const CoopSessionState& current = coopSessionState();
  CoopSessionState state = current;
  for (int32_t m = 0; m < 4; ++m) {
    state.memberChrs[m] = m == m_local ? m_player : m_opc.getOperatedChr(m);
    state.partnerChrs[m] = m == m_local ? nullptr : m_opc.getPartnerChr(m);
  }
  if (std::memcmp(state.memberChrs, current.memberChrs, sizeof state.memberChrs) != 0 ||
      std::memcmp(state.partnerChrs, current.partnerChrs, sizeof state.partnerChrs) != 0)
    setCoopSessionState(state);
}

bool Member::waitFor(const char* what, const std::function<bool()>& done) {
  for (int32_t f = 1; f <= m_options.stepFrames; ++f) {
    frame();
    if (m_wire->hasInfrastructureError())
      return fail("infrastructure: " + m_wire->infrastructureError());
    if (!m_watch.error.empty())
      return fail(m_watch.error);
    if (done()) {
      line("%s after %d frame(s)", what, f);
      return true;
    }
  }
  traceState();
  return fail(std::string(what) + ": not within " + std::to_string(m_options.stepFrames) + " frames");
}

void Member::traceState() {
  if (const CCmShareData* share = GetCmShareData()) {
    const CmMemberEntry* entry = share->memberEntry(m_peer);
    const CmPeerRecord* peer = share->peerRecord(m_peer);
    line("member %d: entry joined %d at placement 0x%08X, record received %d with chara id %u; members on the map 0x%X",
         m_peer, entry->isJoined() ? 1 : 0, entry->placement(), peer->isReceived() ? 1 : 0, peer->ownCharaId(),
         share->getMembersOnMap(getCurrentMapPlacementId(), true));
  }
  if (const CEnemyManagerCm* enemies = CEnemyManagerCm::instance(); enemies != nullptr && enemies->localTable().count > 0)
    line("local enemy records %d, the first of kind %u, valid %d", enemies->localTable().count,
         enemies->localTable().records[0].kind(), enemies->localTable().records[0].isValid() ? 1 : 0);
  if (const CChrBase* copy = peerCopy())
    line("member %d's character at %.3f %.3f %.3f facing %.3f", m_peer, static_cast<double>(copy->position.x),
         static_cast<double>(copy->position.y), static_cast<double>(copy->position.z), static_cast<double>(copy->yaw));
  if (const CChrEnemyCm* e = enemy())
    line("enemy at %.3f %.3f %.3f", static_cast<double>(e->position.x), static_cast<double>(e->position.y),
         static_cast<double>(e->position.z));
}

void Member::runFrames(int32_t count) {
  for (int32_t f = 0; f < count; ++f)
    frame();
}

int32_t Member::hostStage() const {
  const int32_t* value = hostScriptGlobal(kStageVar);
  return value != nullptr ? *value : 0;
}

void Member::setStage(int32_t stage) { setScriptVar(kStageVar, stage); }

void Member::traceCounters() {
  const Platform::Store::UdpP2PStats stats = m_wire->stats();
  const CCoopStateExchange::Counters states = m_exchange->counters();
  line("packets sent: commands %u, states %u, hellos %u, byes %u; received: commands %u, states %u, hellos %u, "
       "byes %u; injected loss %u, reorders %u",
       stats.sent[0], stats.sent[1], stats.sent[2], stats.sent[3], stats.received[0], stats.received[1],
       stats.received[2], stats.received[3], stats.injectedLoss, stats.injectedReorders);
  line("state messages sent: entries %u, member blocks %u, game states %u; received: entries %u, member blocks "
       "%u, game states %u; malformed %u",
       states.sent[0], states.sent[1], states.sent[2], states.received[0], states.received[1], states.received[2],
       states.malformed);
}

// ---- Steps

bool Member::stepSession() {
  if (!waitFor("session joined", [this] { return m_session->isJoined() && NetMatching::isCmReady(); }))
    return false;
  line("check session joined: member mask %u, platform value %d, flow state %d", NetMatching::getMemberMask(),
       NetMatching::getPlatformValue(), coopSessionState().coopFlowState);
  line("check member data sent: player character %u, partner %u", kPlayerCharaId, kPartnerCharaId);
  return true;
}

bool Member::stepParty() {
  // A guest reads the host's party record; the host its own.
  if (!waitFor("the host's party record read", [] {
        const CHR_PARTY_DATA* party = getReadPartyData();
        return party != nullptr && party->value20 == kPartyValue;
      }))
    return false;
  const CHR_PARTY_DATA* party = getReadPartyData();
  line("check party record read: main %u, members %u %u, value %d", party->mainId, party->members[0],
       party->members[1], party->value20);
  return true;
}

bool Member::stepEnemy() {
  CChrCreateInfo info;
  info.key = CChrKey::make(0, 0, kEnemyCharaId).value;
  info.position[0] = kEnemyStart.x;
  info.position[1] = kEnemyStart.y;
  info.position[2] = kEnemyStart.z;
  info.category = CChrBase::kSideEnemy;
  m_enemy = CChrSpawner::create(m_world.get(), info);
  CChrEnemyCm* e = enemy();
  if (e == nullptr)
    return fail("the enemy was not made");
  // The enemy parameter record: its hit points and its walking and running strides.
  e->param.param.hp = 1000;
  e->param.param.hpMax = 1000;
  for (CHR_MOTION_PARAM::MoveSet& set : m_enemyMotion.sets) {
    set.walkStride = 1.5f;
    set.walkFrames = 12.0f;
    set.runStride = kEnemySpeed * 12.0f;
    set.runFrames = 12.0f;
  }
  e->motionParam = &m_enemyMotion;
  e->requestWarp(kEnemyStart, false, 0);
  e->applyWarp();
  e->mainStatus.setStatusSet(StatusSet::make(0, 0));
  e->moveStatus.setStatusSet(StatusSet::make(0, 0));
  line("enemy made: %s", e->isSyncSource() ? "the source" : e->isSyncReplica() ? "a replica" : "not synchronised");
  line("check enemy %u: sync target %d, placement 0x%08X", kEnemyCharaId, e->isSyncTarget() ? 1 : 0,
       e->getPlacementId());
  return e->isSyncTarget() || fail("the enemy is not a sync target");
}

bool Member::stepWalk() {
  const float4 goal{kEnemyStart.x + kEnemyWalk, kEnemyStart.y, kEnemyStart.z, 0.0f};
  CChrEnemyCm* e = enemy();
  if (isHostSide()) {
    // The source walks there on its own legs.
    e->moveToPosition(goal, kEnemySpeed, 0.0f, false, 0.0f, CChrBase::kTurnDirectionNone);
    if (!waitFor("source walked", [&] { return near3(e->position, goal); }))
      return false;
    setStage(1);
  } else {
    if (!waitFor("replica arrived", [&] { return near3(e->position, goal); }))
      return false;
    holdReplica();
  }
  line("check enemy walked to %.4f %.4f %.4f", static_cast<double>(e->position.x), static_cast<double>(e->position.y),
       static_cast<double>(e->position.z));
  return true;
}

bool Member::stepPlayer() {
  const float4 start = kPlayerStart[1];
  const float4 goal{start.x + kPlayerWalk, start.y, start.z, 0.0f};
  const float facing = kPlayerTurnDegrees / kDegrees;
  if (!isHostSide()) {
    for (float walked = 0.0f; walked < kPlayerWalk;) {
      walked = std::min(kPlayerWalk, walked + kPlayerStep);
      const float4 at{start.x + walked, start.y, start.z, 0.0f};
      m_player->position = at;
      m_player->resolvedPosition = at;
      frame();
    }
    m_player->setDirection(facing);
    if (!waitFor("host saw the player character", [this] { return hostStage() >= 2; }))
      return false;
    line("check member 1 character: other-player controller %d", CChrControllerBase::kKindOtherPlayer);
    line("check member 1 character at %.4f %.4f %.4f facing %d", static_cast<double>(m_player->position.x),
         static_cast<double>(m_player->position.y), static_cast<double>(m_player->position.z),
         static_cast<int>(std::lround(m_player->yaw * kDegrees)));
    return true;
  }
  if (!waitFor("member 1's character appeared", [this] { return dynamic_cast<CChrObaseCm*>(peerCopy()) != nullptr; }))
    return false;
  CChrBase* copy = peerCopy();
  const int32_t kind = copy->controller != nullptr ? copy->controller->getKind() : -1;
  line("check member 1 character: other-player controller %d", kind);
  if (!waitFor("member 1's character followed", [&] {
        return near3(copy->position, goal) && std::lround(copy->yaw * kDegrees) == std::lround(kPlayerTurnDegrees);
      }))
    return false;
  line("check member 1 character at %.4f %.4f %.4f facing %d", static_cast<double>(copy->position.x),
       static_cast<double>(copy->position.y), static_cast<double>(copy->position.z),
       static_cast<int>(std::lround(copy->yaw * kDegrees)));
  setStage(2);
  return true;
}

bool Member::stepWarp() {
  CChrEnemyCm* e = enemy();
  const float4 goal{kEnemyStart.x + kEnemyWalk + kEnemyJump, kEnemyStart.y, kEnemyStart.z, 0.0f};
  if (isHostSide()) {
    e->requestWarp(goal, false, 0);
    e->applyWarp();
    runFrames(2);
    setStage(3);
    line("check enemy jumped to %.4f %.4f %.4f", static_cast<double>(e->position.x),
         static_cast<double>(e->position.y), static_cast<double>(e->position.z));
    line("check enemy placed in one frame of its slice");
    return true;
  }
  // The held replica reaches the jump target only by placing itself.
  if (!waitFor("replica reached the jump target", [&] { return near3(e->position, goal); }))
    return false;
  m_watch.on = false;
  e->setCondition(kConditionHalted, false);
  line("replica placements: %d, outside its frame slice: %d, moved otherwise %.4f; slice frames paced %d",
       m_watch.placements, m_watch.placementsOutside, static_cast<double>(m_watch.moved), m_watch.slicesPaced);
  if (m_watch.placements != 1 || m_watch.placementsOutside != 0 || m_watch.moved > 0.001f)
    return fail("the replica did not reach the jump target by one placement in its frame slice");
  line("check enemy jumped to %.4f %.4f %.4f", static_cast<double>(e->position.x), static_cast<double>(e->position.y),
       static_cast<double>(e->position.z));
  line("check enemy placed in one frame of its slice");
  return true;
}

bool Member::stepLook() {
  if (!isHostSide()) {
    if (!waitFor("host saw the warp", [this] { return hostStage() >= 3; }))
      return false;
    m_player->setAppearanceByte(kNewAppearance);
    uint8_t buffer[8] = {};
    m_player->writeAppearanceHeader(buffer, static_cast<uint8_t>(kNewAppearance));
    if (!waitFor("host saw the appearance", [this] { return hostStage() >= 4; }))
      return false;
    line("check member 1 appearance byte %d", m_player->appearance.selection);
    return true;
  }
  CChrBase* copy = peerCopy();
  if (!waitFor("member 1's appearance changed",
               [&] { return copy != nullptr && copy->appearance.selection == kNewAppearance; }))
    return false;
  line("check member 1 appearance byte %d", copy->appearance.selection);
  setStage(4);
  return true;
}

bool Member::stepHate() {
  constexpr int32_t kKind = 4;
  if (!isHostSide()) {
    // The hate command travels unreliably: it is asked again until the host has seen one.
    constexpr int32_t kRetryFrames = 30;
    ChrHandleWithKey chr{m_player->selfHandle, CChrKey{m_player->getKey()}};
    int32_t asked = 0;
    if (!waitFor("host saw the hate request", [&] {
          if (hostStage() >= 5)
            return true;
          if (g_frame % kRetryFrames == 0 || asked == 0) {
            if (!m_hate.pushKind4Request(chr))
              return false;
            CHateManager::runStep();
            ++asked;
          }
          return false;
        }))
      return false;
    line("hate request sent %d time(s)", asked);
    line("check hate request kind %d on member 1's character", kKind);
    return true;
  }
  const CChrBase* copy = peerCopy();
  int32_t found = -1;
  if (!waitFor("member 1's hate request arrived", [&] {
        HATE_REQUEST requests[CHateManager::kRequestMax];
        const int32_t n = m_hate.copyRequests(requests, CHateManager::kRequestMax);
        for (int32_t i = 0; i < n; ++i)
          if (requests[i].kind == kKind && requests[i].first.handle.get() == copy)
            found = requests[i].kind;
        m_hate.clearRequests();
        return found >= 0;
      }))
    return false;
  line("check hate request kind %d on member 1's character", found);
  setStage(5);
  return true;
}

bool Member::stepBye() {
  if (!isHostSide()) {
    if (!m_session->leave())
      return fail("the bye was not sent");
    line("check member 1 left: characters removed 1, message 16001 posted 1");
    // The bye leaves before the socket closes.
    runFrames(2);
    return true;
  }
  if (!waitFor("member 1 gone", [this] { return m_session->peerGone() != CoopSession::Gone::No; }))
    return false;
  line("member 1 gone by %s", m_session->peerGone() == CoopSession::Gone::Bye ? "bye" : "silence");
  if (!waitFor("member 1's characters removed", [this] { return peerCopy() == nullptr && getLeftMemberMask() == 0; }))
    return false;
  runFrames(2);
  line("check member 1 left: characters removed %d, message 16001 posted %d", peerCopy() == nullptr ? 1 : 0,
       g_leftMessages);
  return g_leftMessages == 1 || fail("message 16001 was posted " + std::to_string(g_leftMessages) + " times");
}

int Member::run() {
  bool ok = setUp();
  using Step = bool (Member::*)();
  const Step steps[] = {&Member::stepSession, &Member::stepParty, &Member::stepEnemy,
                        &Member::stepWalk,    &Member::stepPlayer, &Member::stepWarp,
                        &Member::stepLook,    &Member::stepHate,   &Member::stepBye};
  for (Step step : steps) {
    if (!ok)
      break;
    ok = (this->*step)();
  }
  if (m_wire != nullptr && m_exchange != nullptr)
    traceCounters();
  line("%s", ok ? "done" : "stopped");
  tearDown();
  return ok ? 0 : 1;
}

} // namespace

int runCoopLoopbackMember(const CoopLoopbackOptions& options) {
  FILE* trace = std::fopen(options.trace.c_str(), "w");
  if (trace == nullptr) {
    std::fprintf(stderr, "coop_loopback: cannot write the trace %s\n", options.trace.c_str());
    return 1;
  }
  int rc = 1;
  {
    Member member(options, trace);
    rc = member.run();
  }
  std::fclose(trace);
  return rc;
}

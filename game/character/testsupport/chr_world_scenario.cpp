#include "game/character/testsupport/chr_world_scenario.h"

#include <cstring>
#include <mutex>

#include "game/character/chr_game_view.h"
#include "game/character/model/chr_model.h"
#include "game/character/testsupport/chr_motion_fixture.h"
#include "game/event/event_runtime.h"
#include "system/media/sound.h"

namespace {

constexpr int32_t kRoles = 4;  // step walker, slope walker, pit faller, swimmer
constexpr float kRowZ0 = -12.0f, kRowSpacing = 2.5f;
// Where each role starts and ends along x (its row gives z).
constexpr float kStartX[kRoles] = {0.5f, 4.6f, 10.6f, -9.0f};
constexpr float kGoalX[kRoles] = {3.0f, 9.0f, 14.0f, -18.0f};
// The player stands north of the rows; the enemies start either side of it
// and walk onto its spot.
constexpr float kPlayerX = -1.5f, kPlayerZ = 12.0f;
constexpr float kEnemyOffsetX = 2.0f;
constexpr uint16_t kEnemyCharaId = 0x41;
constexpr float kHate = 5.0f;
constexpr float kHateThreshold = 1.0f;
// A body of a grown-up's size: its sweep between raised points passes over a step.
constexpr float kBodyRadius = 0.3f, kBodyHeight = 1.5f;

CHR_ATTACH_ATTACKED bodyShape() {
  CHR_ATTACH_ATTACKED r{};
  const float radius = kBodyRadius, height = kBodyHeight, depth = 0.0f;
  std::memcpy(r.bytes + 16, &radius, sizeof radius);
  std::memcpy(r.bytes + 20, &height, sizeof height);
  std::memcpy(r.bytes + 24, &depth, sizeof depth);
  return r;
}
const CHR_ATTACH_ATTACKED kBodyShape = bodyShape();

float4 point(float x, float z) { return float4{x, 0.0f, z, 0.0f}; }

} // namespace

ChrWorldScenario::ChrWorldScenario(Scene scene) : m_scene(scene) {
  buildPhysicsFixture(m_world);
  m_world.logQueries = false;
  m_previousWorld = installPhysicsWorld(&m_world);
  m_previousHate = CHateManager::install(&m_hate);
  m_hate.setThreshold(kHateThreshold);
  Reaction::CReactionMng::setInstance(&m_reactions);
  m_party = std::make_unique<ScopedPlayerParty>(std::initializer_list<uint16_t>{kPlayerCharaId});

  const int32_t chars = scene == Scene::Crowd ? kCrowdChars : (scene == Scene::Steps ? kDropChars : 0);
  for (int32_t i = 0; i < chars; ++i) {
    const Role role = roleOf(i);
    uint32_t charaId = static_cast<uint32_t>(200 + i);
    if (role == Role::Player)
      charaId = kPlayerCharaId;
    else if (role == Role::Enemy)
      charaId = kEnemyCharaId + static_cast<uint32_t>(i - kDropChars - 1);
    // The dropped characters and the player probe their way as players do.
    std::unique_ptr<CChrControllerBase> controller;
    if (role != Role::Enemy)
      controller = std::make_unique<CChrControllerBase>(CChrControllerBase::kKindPlayer);
    const bool enemy = role == Role::Enemy;
    addChr(charaId, startPoint(i), std::move(controller), enemy ? CChrBase::kSideEnemy : -1, enemy ? kEnemyRank : -1);
  }
  if (scene == Scene::Crowd) {
    CTestChr* player = m_chrs[kDropChars].get();
    m_manager.setPlayer(player);
    for (int32_t e = kDropChars + 1; e < chars; ++e)
      m_hate.setHate(player, m_chrs[static_cast<size_t>(e)].get(), kHate);
  }
}

std::unique_ptr<CTestChr> ChrWorldScenario::makeChr(uint32_t charaId, const float4& at, CChrControllerBase* controller,
                                                    int32_t side, int32_t rank) {
  m_cells.push_back(std::make_unique<CChrBase*>(nullptr));
  auto chr = std::make_unique<CTestChr>(m_cells.back().get(), charaId << 16);
  chr->withHp(100, 100);
  chr->ownMoveBodies = true;
  chr->ownFrameBodies = true;
  chr->humanModel = true;
  chr->modelBodyRadius = CChrBase::kHumanBodyRadius;
  chr->collisionFlags = CChrBase::kCollisionFlagPush | CChrBase::kCollisionFlagGround;
  chr->stepUpHeight = 0.6f;
  chr->stepAngleDeg = 45.0f;
  chr->slideAngleDeg = 40.0f;
  chr->selfHandle = chr->handle();
  chr->posture.setShapeRecords(&kBodyShape, 1);
  if (side >= 0)
    chr->withSide(side);
  if (rank >= 0)
    chr->dataRank = static_cast<uint8_t>(rank);
  chr->controller = controller;
  chr->position = chr->movedPosition = chr->resolvedPosition = chr->prevPosition = at;
  chr->rebuildCollisionShapes();
  const float lift = chr->getCollisionHeight() * 0.5f + chr->getCollisionRadius() + chr->stepHeight;
  chr->physicsObjectId =
      physicsAddCapsule(float4{at.x, at.y + lift, at.z, 0.0f}, kBodyRadius, kBodyHeight, chr->getCollisionFilter(0));
  return chr;
}

CTestChr& ChrWorldScenario::addChr(uint32_t charaId, const float4& start,
                                   std::unique_ptr<CChrControllerBase> controller, int32_t side, int32_t rank) {
  float4 at = start;
  at.y += kDropHeight;
  auto chr = makeChr(charaId, at, controller.get(), side, rank);
  if (controller != nullptr)
    m_controllers.push_back(std::move(controller));
  m_manager.insertChr(chr.get());
  m_walking.push_back(0);
  m_chrs.push_back(std::move(chr));
  return *m_chrs.back();
}

CTestChr& ChrWorldScenario::recreateChr(int32_t i, const std::function<void(CTestChr&)>& prepare) {
  std::unique_ptr<CTestChr>& slot = m_chrs[static_cast<size_t>(i)];
  CTestChr& old = *slot;
  auto chr = makeChr(old.getCharaId(), old.position, old.controller, old.getSide(true), old.dataRank);
  if (prepare)
    prepare(*chr);
  chr->selfHandle = chr->handle();
  m_manager.insertChr(chr.get());
  chr->replacementHandle = old.selfHandle;
  old.replacementHandle = chr->selfHandle;
  chr->takeOverState(&old);
  if (chr->controller != nullptr)
    chr->controller->character = chr.get();
  if (m_manager.getPlayer() == &old)
    m_manager.setPlayer(chr.get());
  m_manager.removeChr(&old);
  physicsRemoveObject(old.physicsObjectId);
  old.physicsObjectId = -1;
  old.controller = nullptr;
  slot = std::move(chr);
  return *slot;
}

ChrWorldScenario::~ChrWorldScenario() {
  // The characters leave before the world, the managers and the table they use.
  while (m_manager.count() > 0)
    m_manager.removeChr(m_manager.at(m_manager.count() - 1));
  for (const auto& c : m_chrs) {
    physicsRemoveObject(c->physicsObjectId);
    c->physicsObjectId = -1;
    c->controller = nullptr;
  }
  m_chrs.clear();
  m_records.releaseAll();
  m_party.reset();
  Reaction::CReactionMng::setInstance(nullptr);
  CHateManager::install(m_previousHate);
  installPhysicsWorld(m_previousWorld);
}

ChrWorldScenario::Role ChrWorldScenario::roleOf(int32_t i) {
  if (i < kDropChars)
    return static_cast<Role>(i % kRoles);
  return i == kDropChars ? Role::Player : Role::Enemy;
}

const char* ChrWorldScenario::roleName(Role role) {
  switch (role) {
  case Role::StepWalker: return "step";
  case Role::SlopeWalker: return "slope";
  case Role::PitFaller: return "pit";
  case Role::Swimmer: return "swim";
  case Role::Player: return "player";
  default: return "enemy";
  }
}

float4 ChrWorldScenario::startPoint(int32_t i) {
  switch (roleOf(i)) {
  case Role::Player: return point(kPlayerX, kPlayerZ);
  case Role::Enemy: return point(kPlayerX + (i == kDropChars + 1 ? -kEnemyOffsetX : kEnemyOffsetX), kPlayerZ);
  default: break;
  }
  return point(kStartX[i % kRoles], kRowZ0 + static_cast<float>(i / kRoles) * kRowSpacing);
}

float4 ChrWorldScenario::goalPoint(int32_t i) {
  switch (roleOf(i)) {
  case Role::Player: return startPoint(i);
  case Role::Enemy: return point(kPlayerX, kPlayerZ);
  default: break;
  }
  return point(kGoalX[i % kRoles], kRowZ0 + static_cast<float>(i / kRoles) * kRowSpacing);
}

std::vector<uint16_t> ChrWorldScenario::battleOpponents() const {
  std::vector<uint16_t> ids;
  for (int32_t i = 0; i < BattleRecode::CBattleRecodeMng::kRecordCount; ++i)
    if (const BattleRecode::CBattleRecodeBase r = m_records.record(i); !r.isFree())
      ids.push_back(r.opponent.charaId());
  return ids;
}

void ChrWorldScenario::issueRequests() {
  if (m_frame < kWalkFrame || m_scene == Scene::Bare)
    return;
  for (int32_t i = 0; i < count(); ++i) {
    CTestChr& c = *m_chrs[static_cast<size_t>(i)];
    uint8_t& walking = m_walking[static_cast<size_t>(i)];
    if (walking != 0 || roleOf(i) == Role::Player)
      continue;
    c.setMoveDestination(goalPoint(i), kWalkSpeed, 0.0f, true, 0.0f, CChrBase::kTurnDirectionNone);
    walking = 1;
  }
}

void ChrWorldScenario::step(Radad::PThreadPool* pool) {
  issueRequests();
  runChrFrame(m_manager, pool, m_chrs, m_frame, &m_pushes);
  ++m_frame;
}

// ---- The town

namespace {

// Townspeople pace along rows between the stone and the pool; the player
// and its companion stand on the stone north of them.
constexpr float kStoneX = -4.2f, kWaterX = 0.8f;
constexpr float kTownRowZ0 = -12.0f, kTownRowSpacing = 3.0f;
constexpr float kTownPlayerX = -3.5f, kTownPlayerZ = 6.0f;
constexpr float kCompanionStartZ = 12.0f;
constexpr float kCompanionNear = 1.5f;
constexpr float kTurnBack = 0.5f;
constexpr uint32_t kTownCharaBase = 400, kCompanionCharaId = 420;
// Footstep flag bit 6 on the walk and run clips.
constexpr uint32_t kStepFlag = 0x40u;

float townRowZ(int32_t i) { return kTownRowZ0 + static_cast<float>(i) * kTownRowSpacing; }

} // namespace

ChrTownScenario::ChrTownScenario() : m_skeleton(oneJointSkeleton()), m_param(motionTestParam()) {
  m_previousManager = chrGameView().chrManager;
  chrGameView().chrManager = &m_world.manager();
  // The script machine starts every event asked for: it runs for its character.
  m_previousStartEvent = chrGameView().startEvent;
  chrGameView().startEvent = [](int32_t chapter, int32_t number, int32_t, int32_t, void* object, int32_t) {
    return object != nullptr &&
           EventRuntime::beginEventFor(static_cast<CChrBase*>(object)->getKey(), chapter, number);
  };
  EventRuntime::resetEventRuntime();
  SeLog::reset();
  m_world.physics().addWater(kPoolX0, -PhysicsFixture::kExtent, kPoolX1, kPoolZ1, kPoolDepth);
  const int32_t n = kTownsfolk + 2;
  for (int32_t i = 0; i < n; ++i) {
    const bool player = i == kPlayer;
    auto controller = std::make_unique<CChrControllerBase>(player ? CChrControllerBase::kKindPlayer
                                                                   : CChrControllerBase::kKindNpc);
    CChrControllerBase* driver = controller.get();
    const uint32_t charaId = player ? ChrWorldScenario::kPlayerCharaId
                             : i == kCompanion ? kCompanionCharaId
                                               : kTownCharaBase + static_cast<uint32_t>(i);
    const float4 start = player ? float4{kTownPlayerX, 0.0f, kTownPlayerZ, 0.0f}
                         : i == kCompanion ? float4{kTownPlayerX, 0.0f, kCompanionStartZ, 0.0f}
                                           : float4{kStoneX, 0.0f, townRowZ(i), 0.0f};
    CTestChr& c = m_world.addChr(charaId, start, std::move(controller));
    driver->character = &c;
    dress(c);
  }
  m_world.manager().setPlayer(&m_world.chr(kPlayer));
  m_towardWater.assign(static_cast<size_t>(n), 1);
  m_moving.assign(static_cast<size_t>(n), 0);
}

void ChrTownScenario::dress(CTestChr& c) {
  c.ownMotionBodies = true;
  c.setMotionParams(&m_param, nullptr);
  CChrModel* model = useMotionModel(c, makeMotionTestModel(m_skeleton));
  for (CChrMotionEntry& e : model->motions)
    if (e.id == 100 || e.id == 200)
      e.flags |= kStepFlag;
  c.footstepSoundBase = kFootstepSoundBase;
  c.footprintEffectId = kFootprintEffect;
  c.footprintOn = 1;
}

ChrTownScenario::~ChrTownScenario() {
  EventRuntime::resetEventRuntime();
  chrGameView().startEvent = m_previousStartEvent;
  chrGameView().chrManager = m_previousManager;
}

const char* ChrTownScenario::roleName(int32_t i) {
  return i == kPlayer ? "player" : i == kCompanion ? "companion" : "towns";
}

void ChrTownScenario::drive(int32_t i) {
  CTestChr& c = m_world.chr(i);
  const size_t k = static_cast<size_t>(i);
  // The model stands where the character does (its attach points follow).
  if (CChrModel* model = c.modelSet->models[0]; model != nullptr && model->getBaseObject() != nullptr)
    model->getBaseObject()->world.rows[3] = float4{c.position.x, c.position.y, c.position.z, 1.0f};
  if (frame() < kStartFrame) {
    if (c.motionChannels[0].motionId != c.getWaitMotionId())
      c.buildMotionRequestOnChannel(c.getWaitMotionId(), 1.0f, -1.0f, 0.0f, 0, -1, 0);
    return;
  }
  if (i == kPlayer)
    return;
  float4 goal{};
  if (i == kCompanion) {
    // Walks after the player until it is near; stands while near.
    const CTestChr& p = m_world.chr(kPlayer);
    const float dx = c.position.x - p.position.x, dz = c.position.z - p.position.z;
    if (dx * dx + dz * dz < kCompanionNear * kCompanionNear) {
      if (m_moving[k] != 0) {
        c.setMoveDestination(c.position, 0.0f, 0.0f, true, 0.0f, CChrBase::kTurnDirectionNone);
        c.buildMotionRequestOnChannel(c.getWaitMotionId(), 1.0f, -1.0f, 0.0f, 0, -1, 0);
        m_moving[k] = 0;
      }
      return;
    }
    goal = p.position;
  } else {
    goal = float4{m_towardWater[k] != 0 ? kWaterX : kStoneX, 0.0f, townRowZ(i), 0.0f};
    const float dx = c.position.x - goal.x, dz = c.position.z - goal.z;
    if (m_moving[k] != 0 && dx * dx + dz * dz < kTurnBack * kTurnBack) {
      m_towardWater[k] ^= 1u;
      goal.x = m_towardWater[k] != 0 ? kWaterX : kStoneX;
      m_moving[k] = 0;
    }
  }
  if (m_moving[k] == 0 || i == kCompanion) {
    c.setMoveDestination(goal, c.getWalkSpeed(), 0.0f, true, 0.0f, CChrBase::kTurnDirectionNone);
    m_moving[k] = 1;
  }
  if (c.getMotionId(0) != c.getWalkMotionId() && c.motionChannels[0].motionId != c.getWalkMotionId())
    c.buildMotionRequestOnChannel(c.getWalkMotionId(), c.getMoveAnimScale(-1), -1.0f, -1.0f, 0, -1, 0);
}

void ChrTownScenario::step(Radad::PThreadPool* pool) {
  for (int32_t i = 0; i < count(); ++i)
    drive(i);
  const int32_t f = frame();
  CTestChr& player = m_world.chr(kPlayer);
  if (f == kLockFrame) {
    // The lock-on: the target (the base controller keeps none of its own) and the arrow.
    player.setTargetHandle(chr(0).selfHandle);
    player.setArrowToCharacter(0, &chr(0), kArrowStyle);
  }
  if (f >= kStartFrame && f % kVoiceFrames == 0) {
    const int32_t speaker = (f / kVoiceFrames) % kTownsfolk;
    const int32_t before = SeLog::countOf(kVoiceSound + speaker);
    chr(speaker).playVoice(kVoiceSound + speaker, 1.0f, false, 100, 0, true);
    m_voices += SeLog::countOf(kVoiceSound + speaker) - before;
  }
  if (f > kStartFrame && f % kPlaceFrames == 0) {
    chr(kCompanion).placeBesideCharacter(&player, 1.5707964f, float4{0.0f, 0.0f, 1.0f, 0.0f}, true, 0, 0, 0);
    ++m_placements;
  }
  if (f == kEventFrame)
    chr(1).requestEvent(kEventChapter, kEventNumber, 0, 0);
  if (f == kEventEndFrame)
    EventRuntime::stopEventFor(chr(1).getKey(), kEventChapter, kEventNumber);
  m_world.step(pool);
  m_world.manager().processEventRequests();
  collect();
}

void ChrTownScenario::collect() {
  m_sounds.clear();
  const int32_t plays = SeLog::playCount();
  for (int32_t n = m_soundsSeen > plays - kSeSlots ? m_soundsSeen : plays - kSeSlots; n < plays; ++n) {
    sysSePlay play;
    if (SeLog::play(n, &play))
      m_sounds.push_back(Started{play.id, play.ownerKey, play.position});
  }
  m_soundsSeen = plays;
  m_effects.clear();
  std::lock_guard<std::mutex> lock(m_recorder.mutex);
  for (size_t n = m_effectsSeen; n < m_recorder.effects.size(); ++n) {
    const ATTACK_DESC& d = m_recorder.effects[n];
    m_effects.push_back(Started{d.effectId >= 0 ? d.effectId : d.wideEffectId, 0, d.position});
  }
  m_effectsSeen = m_recorder.effects.size();
}

CTestChr& ChrTownScenario::recreate(int32_t i) {
  m_moving[static_cast<size_t>(i)] = 0;
  return m_world.recreateChr(i, [this](CTestChr& c) { dress(c); });
}

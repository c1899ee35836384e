#include "game/character/testsupport/chr_world_scenario.h"

#include <cstring>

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

CTestChr& ChrWorldScenario::addChr(uint32_t charaId, const float4& start,
                                   std::unique_ptr<CChrControllerBase> controller, int32_t side, int32_t rank) {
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
  if (controller != nullptr) {
    chr->controller = controller.get();
    m_controllers.push_back(std::move(controller));
  }
  float4 at = start;
  at.y += kDropHeight;
  chr->position = chr->movedPosition = chr->resolvedPosition = chr->prevPosition = at;
  chr->rebuildCollisionShapes();
  const float lift = chr->getCollisionHeight() * 0.5f + chr->getCollisionRadius() + chr->stepHeight;
  chr->physicsObjectId =
      physicsAddCapsule(float4{at.x, at.y + lift, at.z, 0.0f}, kBodyRadius, kBodyHeight, chr->getCollisionFilter(0));
  m_manager.insertChr(chr.get());
  m_walking.push_back(0);
  m_chrs.push_back(std::move(chr));
  return *m_chrs.back();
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

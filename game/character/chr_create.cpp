#include "game/character/chr_create.h"

#include <cmath>
#include <new>

#include "game/battle/chr_key.h"
#include "game/character/chr_base.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_team.h"

#include "game/character/chr_data_set.h"
#include "game/character/chr_param.h"
#include "game/character/chr_party.h"
#include "game/character/chr_spawner.h"
#include "game/character/chr_records.h"
#include "game/map/physics_objects.h"

namespace {

constexpr int32_t kDirections = 7;
constexpr int32_t kRayLayer = 2;
constexpr float kPi = 3.14159265f;

struct SpawnRing {
  float angles[kDirections];
  // Directions below nearCount use the near distances, the rest the far ones.
  int32_t nearCount;
  float nearTest, nearSpawn, farTest, farSpawn;
};

constexpr SpawnRing kPartyRing = {
    {kPi, 3.0f * kPi / 4.0f, 5.0f * kPi / 4.0f, kPi / 2.0f, 2.670354f, 3.6128316f, 3.0f * kPi / 2.0f},
    3, 2.0f, 1.0f, 3.0f, 2.0f};
constexpr SpawnRing kFrontRing = {
    {0.0f, kPi / 8.0f, -kPi / 8.0f, kPi / 4.0f, -kPi / 4.0f, 3.0f * kPi / 8.0f, -3.0f * kPi / 8.0f},
    kDirections, 2.5f, 1.5f, 2.5f, 1.5f};

float4 aside(const float4& origin, float yaw, float distance) {
  return float4{origin.x + std::sin(yaw) * distance, origin.y, origin.z + std::cos(yaw) * distance, origin.w};
}

float4 findSpawnPoint(const SpawnRing& ring, const float4& origin, float facing, uint32_t start) {
  const int32_t first = start < static_cast<uint32_t>(kDirections) ? static_cast<int32_t>(start) : 0;
  const bool withWorld = physicsWorld() != nullptr;
  for (int32_t step = 0; step < kDirections; ++step) {
    const int32_t i = (first + step) % kDirections;
    const float yaw = wrapAnglePi(facing + ring.angles[i]);
    const bool near = i < ring.nearCount;
    const float4 test = aside(origin, yaw, near ? ring.nearTest : ring.farTest);
    PhysicsHit hit{};
    if (withWorld && physicsRayCast(origin, test, kRayLayer, &hit))
      continue;
    return aside(origin, yaw, near ? ring.nearSpawn : ring.farSpawn);
  }
  return origin;
}

const CHR_PARAM_SETTING* paramOf(uint16_t charaId) {
  const CChrDataSet* set = worldChrDataSet();
  return set != nullptr ? set->findParamSetting(charaId) : nullptr;
}

} // namespace

float4 findPartySpawnPoint(const float4& origin, float facing, uint32_t start) {
  return findSpawnPoint(kPartyRing, origin, facing, start);
}

float4 findFrontSpawnPoint(const float4& origin, float facing) {
  return findSpawnPoint(kFrontRing, origin, facing, 0);
}

void getChrLevels(uint16_t charaId, int32_t* level, int32_t* secondLevel) {
  int32_t a = 1, b = 1;
  if (charaId != 0) {
    const CHR_PROGRESS_DATA* progress = getChrProgressData(charaId);
    const CHR_PARAM_SETTING* param = progress == nullptr ? paramOf(charaId) : nullptr;
    if (progress != nullptr) {
      a = progress->tracks[0].level;
      b = progress->tracks[2].level;
    } else if (param != nullptr) {
      a = param->initialLevel();
      b = param->initialTrack2Level();
    }
  }
  if (level != nullptr)
    *level = a;
  if (secondLevel != nullptr)
    *secondLevel = b;
}

bool isChrWithRecords(uint16_t charaId) {
  const CHR_PARAM_SETTING* param = paramOf(charaId);
  return param != nullptr && param->hasRecords();
}

bool bindChrData(CChrBase* chr, int32_t, int32_t, int32_t, int32_t) {
  if (chr == nullptr)
    return false;
  const CHR_PARAM_SETTING* param = paramOf(CChrKey{chr->getKey()}.charaId());
  chr->setParamRecord(param);
  return param != nullptr;
}

ChrHandle CChrManagerCm::createChr(const CChrCreateInfo& request, CChrControllerBase* controller) {
  CChrBase* chr = CChrSpawner::makeChr(request);
  if (chr == nullptr)
    return ChrHandle{};
  chr->side = static_cast<int32_t>(request.category);

  // Owner byte: carried characters keep the requested peer; others take the
  // first free instance number of their chara id.
  const CChrKey requested{request.key};
  const uint8_t o = request.ownerPeer;
  const bool k = request.keyFlag != 0;
  const uint32_t plainKey = CChrKey::make(o, 0, requested.charaId()).value;
  uint8_t owner;
  if (request.carriedMode == 2) {
    owner = findChrById(plainKey) != nullptr ? (k ? o : 0) : o;
  } else {
    int32_t number = k ? o : 0;
    chooseFreeOwnerNumber(&number, plainKey);
    owner = static_cast<uint8_t>(number);
  }
  uint32_t key = (request.key & ~0xFFu) | owner;
  key = k ? key | (static_cast<uint32_t>(CChrKey::kIdentityFlag) << 8)
          : key & ~(static_cast<uint32_t>(CChrKey::kIdentityFlag) << 8);
  chr->setKey(key);

  const ChrHandle handle = addChr(chr, true);
  if (handle.isEmpty()) {
    if (isListed(chr))
      releaseChr(chr);
    else
      delete chr;
    return ChrHandle{};
  }
  bindChrData(chr, request.dataIdA, request.dataIdB, request.dataBytes[0], request.dataBytes[1]);
  if (controller != nullptr) {
    controller->attach(handle);
    controller->start();
  }

  const int32_t teamId = static_cast<int32_t>(request.teamId);
  if (teamId != -1) {
    if (CTeamBase* team = CTeamManager::instance() != nullptr ? CTeamManager::instance()->findTeam(teamId) : nullptr;
        team != nullptr && team->addMember(handle) >= 0)
      chr->teamId = teamId;
  }
  if (request.enabled == 1)
    chr->displayModeBits |= 0x2u;
  else
    chr->displayModeBits &= static_cast<uint8_t>(~0x2u);
  return handle;
}

CChrBase* CChrManagerCm::createLocalPlayerChr(uint32_t key, const float4& position, float facing, bool temporary) {
  CChrCreateInfo request;
  request.key = key;
  request.ownerPeer = CChrKey{key}.owner();
  request.controllerKind = temporary ? 1 : 0;
  request.carriedMode = 2;
  const CHR_PARTY_DATA* party = getReadPartyData();
  request.category = party != nullptr ? party->side : 0;
  request.teamId = static_cast<int32_t>(key);
  request.keyNotice = 1;
  CChrBase* chr = CChrSpawner::create(this, request).get();

  m_handles[kHandlePlayer].clear();
  playerController = nullptr;
  if (!temporary && chr != nullptr) {
    setPlayer(chr);
    playerController = chr->controller;
  }
  if (chr == nullptr)
    return nullptr;
  chr->displayModeBits |= 0x1u;
  chr->setDirection(facing);
  chr->requestWarp(position, false, 0);
  chr->applyWarp();
  return chr;
}

void CChrManagerCm::releaseLocalPlayerChr() {
  CChrBase* player = getPlayerChr();
  m_handles[kHandlePlayer].clear();
  playerController = nullptr;
  if (player == nullptr)
    return;
  const ChrHandle listed = findChrByKey(player->getKey());
  CChrSpawner::remove(this, listed);
}

CChrBase* CChrManagerCm::recreateLocalPlayerChr(uint32_t key) {
  float4 position{};
  float facing = 0.0f;
  if (const CChrBase* player = getPlayerChr()) {
    position = player->getPosition();
    facing = player->yaw;
  }
  releaseLocalPlayerChr();
  return createLocalPlayerChr(key, position, facing, false);
}

#include "game/character/chr_create.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "game/battle/chr_key.h"
#include "game/character/chr_base.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_team.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_roster.h"
#include "game/character/chr_static.h"
#include "game/character/status/chr_statuses.h"
#include "game/online/cm_member_records.h"
#include "system/mt/mt.h"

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
  // The request places the character, unless a player-input character is
  // made: its caller places it.
  if (request.controllerKind != CChrControllerBase::kKindPlayer) {
    chr->setDirection(request.direction);
    chr->requestWarp(float4{request.position[0], request.position[1], request.position[2], request.position[3]}, false,
                     0);
    chr->applyWarp();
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
  // A named owner character keeps the new one as its follower.
  if (CChrKey{request.ownerKey}.charaId() != 0)
    if (const ChrHandle owner = findChrByKey(request.ownerKey); owner.get() != nullptr)
      chr->ownerHandle = owner;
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
  // Outside the fade and field modes nothing steps the character before it
  // is shown: it stands at the position at once, its ground step off.
  const uint8_t mode = chrGameView().gameMainMode;
  if (mode != 2 && mode != 3 && mode != 4) {
    chr->collisionFlags = static_cast<uint8_t>(chr->collisionFlags & ~CChrBase::kCollisionFlagGround);
    chr->applyWarp();
  }
  requestChrArrangementReset(CChrKey{key}.charaId());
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

namespace {

constexpr int32_t kPartyEntries = 8;
constexpr int32_t kCreatedMembers = 6; // entries 1-6 are created
constexpr int32_t kMaxPlacedMembers = 30;

// The member list of createParty: entry 0 the player, 1-7 the members in
// slot order; with the companions away only the operated member follows and
// the other filled slots' ids go to extras. The count of extras.
int32_t partyEntryList(const CHR_PARTY_DATA* party, bool companionsAway, uint16_t list[kPartyEntries],
                       uint16_t extras[CHR_PARTY_DATA::kSlotCount]) {
  std::fill(list, list + kPartyEntries, uint16_t{0});
  if (party == nullptr)
    return 0;
  list[0] = party->mainId;
  for (int32_t i = 0; i < CHR_PARTY_DATA::kSlotCount; ++i)
    list[i + 1] = party->members[i];
  if (!companionsAway) {
    if (party->operatedSlot < CHR_PARTY_DATA::kSlotCount)
      std::swap(list[0], list[party->operatedSlot + 1]);
    return 0;
  }
  const bool hasMembers =
      std::any_of(std::begin(party->members), std::end(party->members), [](uint16_t m) { return m != 0; });
  if (!hasMembers)
    return 0;
  std::fill(list + 1, list + kPartyEntries, uint16_t{0});
  list[1] = getPartyOperatedChrId(party);
  if (list[1] == list[0]) {
    const uint16_t ofOperatedSlot =
        party->operatedSlot < CHR_PARTY_DATA::kSlotCount ? party->members[party->operatedSlot] : 0;
    const uint16_t ofMainSlot = party->mainSlot >= 0 && party->mainSlot < CHR_PARTY_DATA::kSlotCount
                                    ? party->members[party->mainSlot]
                                    : 0;
    list[0] = ofOperatedSlot != 0 ? ofOperatedSlot : ofMainSlot;
  }
  int32_t count = 0;
  for (const uint16_t id : party->members)
    if (id != 0 && std::find(list, list + kPartyEntries, id) == list + kPartyEntries &&
        std::find(extras, extras + count, id) == extras + count)
      extras[count++] = id;
  return count;
}

void requestIdleMotion(CChrBase& chr) {
  chr.buildMotionRequestOnChannel(chr.getWaitMotionId(), 1.0f, -2.0f, -1.0f, 0, -1, 0);
}

// Back to main status (0, none), move state 0 and the wait motion.
void standStill(CChrBase& chr) {
  chr.requestMainStatus(0, StatusSet::kNone);
  chr.requestMoveState(0);
  requestIdleMotion(chr);
}

void clearMovementAndFall(CChrBase& chr) {
  chr.stopMove();
  if (chr.isAirborne())
    chr.endFall();
}

// Up to 30 members of the player's team other than the player; the count.
int32_t collectPlayerTeam(const CChrBase& player, CChrBase** out) {
  const CTeamManager* teams = CTeamManager::instance();
  const CTeamBase* team = teams != nullptr ? teams->findTeam(player.teamId) : nullptr;
  return team != nullptr ? team->collectMembers(out, kMaxPlacedMembers, &player) : 0;
}

bool mapAssetsReady() {
  const auto ready = chrGameView().mapAssetsReady;
  return ready != nullptr && ready();
}

} // namespace

void CChrManagerCm::createParty(const float4& position, float facing, bool temporary) {
  const CHR_PARTY_DATA* party = getReadPartyData();
  uint16_t list[kPartyEntries];
  uint16_t extras[CHR_PARTY_DATA::kSlotCount] = {};
  const int32_t extraCount = partyEntryList(party, companionsAway != 0, list, extras);
  const int32_t owner = getLocalOwnerIndex();
  const uint8_t ownerByte = static_cast<uint8_t>(owner);

  if (CChrBase* player = createLocalPlayerChr(CChrKey::make(ownerByte, 0, list[0]).value, position, facing, temporary))
    player->updateModelVisibility();

  int32_t created = 0;
  for (int32_t e = 1; e <= kCreatedMembers; ++e) {
    const uint16_t id = list[e];
    if (id == 0)
      continue;
    const float4 point = findPartySpawnPoint(position, facing, static_cast<uint32_t>(created++));
    CChrCreateInfo info = makePartyMemberCreateInfo(id, point, facing, owner);
    info.carriedMode = 2;
    info.positionFlag = 0;
    int32_t level = 1, secondLevel = 1;
    getChrLevels(id, &level, &secondLevel);
    info.valuePair[0] = static_cast<uint16_t>(level);
    info.valuePair[1] = static_cast<uint16_t>(secondLevel);
    info.teamId = owner;
    requestPartyMemberCreate(info);
    requestChrArrangementReset(id);
  }

  const CChrStatic* statics = CChrStatic::instance();
  for (int32_t i = 0; i < extraCount; ++i) {
    const uint8_t extraOwner = statics != nullptr ? statics->getOwnerPeer(extras[i]) : 0;
    resetArrangementSlotOfKey(CChrKey::make(extraOwner, 0, extras[i]).value);
  }
}

void CChrManagerCm::placeParty(const float4& position, float facing) {
  CChrBase* members[kMaxPlacedMembers];
  int32_t memberCount = 0;
  if (CChrBase* player = getPlayerChr()) {
    player->setDirection(facing);
    player->requestWarp(position, false, 0);
    player->applyWarp();
    player->collisionFlags = static_cast<uint8_t>(player->collisionFlags & ~CChrBase::kCollisionFlagGround);
    standStill(*player);
    if (player->jumpStatus.isActive())
      player->jumpStatus.requestStatus(StatusSet::fromWord(StatusSet::kNoneWord), *player);
    if (player->isAirborne())
      player->endFall();
    memberCount = collectPlayerTeam(*player, members);
  }
  for (int32_t i = 0; i < memberCount; ++i) {
    CChrBase& m = *members[i];
    // A NaN point warps to the fallback position (the warp's own rule).
    m.requestWarp(findPartySpawnPoint(position, facing, static_cast<uint32_t>(i)), true, 0);
    clearMovementAndFall(m);
    m.updateModelVisibility();
    m.setDirection(facing);
  }

  // The map's assets stream in first: at least two frames pass.
  MtWait(1);
  do
    MtWait(1);
  while (!mapAssetsReady());

  // Members that left during the wait are not touched again.
  memberCount = 0;
  CChrBase* player = getPlayerChr();
  if (player != nullptr) {
    player->collisionFlags = static_cast<uint8_t>(player->collisionFlags | CChrBase::kCollisionFlagGround);
    player->requestWarp(position, true, 1);
    player->setDirection(facing);
    player->applyWarp();
    standStill(*player);
    memberCount = collectPlayerTeam(*player, members);
  }
  for (int32_t i = 0; i < memberCount; ++i) {
    CChrBase& m = *members[i];
    float4 point = m.getPosition();
    point.y = position.y;
    m.requestWarp(point, true, 1);
    if (m.controller != nullptr)
      m.controller->resetForPlacement(m);
    clearMovementAndFall(m);
    m.updateModelVisibility();
    if (CChrStatusTeamTrace* trace = m.teamTraceStatus; trace != nullptr && trace->isActive())
      trace->placementRefresh = 1;
  }
}

bool getChrFormationPosition(const CChrBase* chr, float4* out, bool rotated, const float* limits) {
  if (chr == nullptr || !chr->isPlayerChara() || chr->teamId == -1)
    return false;
  const CTeamManager* teams = CTeamManager::instance();
  const CTeamBase* team = teams != nullptr ? teams->findTeam(chr->teamId) : nullptr;
  const CChrBase* leader = team != nullptr ? team->getLeader() : nullptr;
  if (leader == nullptr || leader->getKey() < 0x10000u)
    return false;
  float4 place{};
  if (!team->getMemberPlace(&place, CChrManagerCm::handleOf(chr), limits != nullptr ? limits : kFormationPlaceLimits))
    return false;
  if (out == nullptr)
    return true;
  if (!rotated) {
    *out = float4{place.x, 0.0f, place.z, 0.0f};
    return true;
  }
  // The place is in the leader's frame: x to its side, z ahead.
  const float s = std::sin(leader->yaw), c = std::cos(leader->yaw);
  const float4 at = leader->getPosition();
  *out = float4{at.x + place.x * c + place.z * s, at.y + place.y, at.z - place.x * s + place.z * c, at.w};
  return true;
}

CChrBase* createStandaloneChr(uint16_t charaId, int32_t motionId) {
  CChrBase* chr = new (std::nothrow) CChrBase();
  if (chr == nullptr)
    return nullptr;
  chr->setKey(CChrKey::make(0xFE, 0, charaId).value);
  chr->side = 1;
  bindChrData(chr, -1, -1, 0, 0);
  chr->requestMainStatus(0, StatusSet::kNone);
  chr->buildMotionRequestOnChannel(motionId, 1.0f, -2.0f, -1.0f, 0, -1, 0);
  chr->displayModeBits = static_cast<uint8_t>(chr->displayModeBits & ~0x1u);
  return chr;
}

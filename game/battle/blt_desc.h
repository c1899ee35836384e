// The records bullets are made from and request effects with.
//
// ATTACK_DESC is the effect request every visual effect of the game is asked
// for with (the effect manager's createEffect): what it follows, where, its
// rotation and scale, the effect id and display values. BULLET_DESC is the
// bullet creation record a character's attack or a script fills and hands to
// CBltManager::createBullet; it embeds the bullet's body effect request.
// Both are plain values copied field by field; the init functions give the
// defaults below (a zeroed record is not a valid default).
#pragma once

#include <cstdint>

#include "game/battle/util_handle.h"
#include "system/math/vec_math.h"

struct ATTACK_DESC {
  ChrHandle chr;                  // character the effect follows
  uint32_t chrKey = 0;            // key of that character
  BltHandle blt;                  // bullet the effect follows
  uint32_t bltKey = 0x7fff;       // key of that bullet (0x7fff: none)
  uint64_t reserve0 = 0;
  float4 position{};
  float4 rotation{};              // x pitch, y yaw, z roll; radians
  float4 scale{1.0f, 1.0f, 1.0f, 1.0f};
  float4 vectors[4] = {};         // read by the effect manager only
  float4 offset{};                // from the followed object
  float4 reserveVector{};
  float value = 1.0f;             // speed or size factor
  float groundHeight = 0.0f;      // filled by the effect manager for attach kinds 13 and 14
  float timeOffset = 0.0f;
  int32_t displayKind = -1;       // priority group; 200 the special group
  int32_t reserve1 = -1;
  int32_t variant = -1;
  int32_t mode = 3;
  int32_t attachKind = 0;         // 13 and 14 snap to the ground
  int32_t reserve2 = 0;
  int32_t followKind = 0;         // 2 follows the handle; 4 exempt from the live-count check
  int16_t reserveId = -1;
  int16_t effectId = -1;          // -1: no effect
  int16_t subValue = 0;
  int16_t subId = -1;
  int16_t argument = 0;
  int16_t reserve3 = 0;
  uint8_t keyFlag = 0;            // key flag of the requester
  uint8_t reserve4 = 0;
  uint8_t enabled = 1;
  uint8_t reserve5 = 0;
  uint8_t reserve6 = 0;
  // Effects a character starts (CChrBase::playEffect): the attach point (-1
  // none), set for attach points 13 and 14, values 2 and 3 and two bytes
  // passed on, and whether the position is a world position.
  int32_t attachPoint = -1;
  uint8_t pointFlag = 0;
  int32_t value2 = 0;
  float value3 = 0.0f;
  uint8_t byte4 = 0;
  uint8_t byte5 = 0;
  uint8_t worldPosition = 0;
};

// Bullet kinds createBullet chooses.
enum : int32_t { kBltKindPlain = 0, kBltKindEffect = 1, kBltKindModel = 2, kBltKindLaser = 3 };

// What a character's attack hands its bullet beyond aim and owner: the skill
// and its level word, the weapon value, mode, option and caller values the
// bullet reads, and the owner's skill charge rate.
struct BULLET_SKILL_ARGS {
  int32_t values[2] = {};
  int16_t skillId = -1;
  uint16_t levelWord = 0;
  int32_t weaponValue = 0;
  uint8_t modes[3] = {};
  uint16_t skillFlags = 0;
  uint8_t options[3] = {};
  int32_t laterValues[2] = {};
  int32_t finalValue = 0;
  uint8_t bytes[2] = {};
  float chargeRate = 1.0f;
};

struct BULLET_DESC {
  uint32_t key = 0x7fff;          // id 0x7fff (none yet), group, flag
  ChrHandle owner;
  uint32_t ownerKey = 0;          // bits 8-13: the owner's 6-bit bullet counter
  ChrHandle target;
  uint32_t targetKey = 0;
  uint16_t attackId = 0;          // skill-data id
  float4 position{};
  float4 rotation{};
  float scale = 1.0f;
  int32_t kind = kBltKindPlain;   // set by createBullet
  int32_t seed = 0;               // non-zero: the state of the bullet's random source
  float fractions[5] = {};        // two aim fractions, three scatter fractions (0..1)
  float jitterRange = 0.0f;
  float scatterRadius = 0.0f;
  float localTimeRate = 1.0f;
  float laserParam1 = 0.5f;
  float laserParam2 = 60.0f;
  float orbitRadius = 1.0f;
  int32_t playValue = 300;
  int32_t miscValue1 = 0;         // answered by getSkillActionPlayIdChecked
  int32_t miscValue2 = 0;         // answered by getSkillActionPlayIdChecked2
  uint16_t extraMoveFlags = 0;
  uint16_t secondMoveFlags = 0;
  int16_t playArgument = 0;
  int16_t modelCategory = -1;     // body model when both model fields are not negative
  int16_t modelNumber = -1;
  int16_t side = 0;
  int16_t laserKind = -1;         // laser when not negative
  int16_t trailTextureSlot = -1;
  uint8_t laserColour[3] = {0xff, 0xff, 0xff};
  uint8_t trailColour[3] = {0xff, 0xff, 0xff};  // blue, green, red
  int16_t attachPoint = -1;       // kept when not negative (the bullet's default is 12)
  uint16_t heldId = 0;            // answered by getPlayingSkillId while the play runs
  uint8_t reserve = 0;
  uint8_t keyFlag = 0;            // not 0: the bullet's key flag is set
  ATTACK_DESC effect;             // body effect request
  BULLET_SKILL_ARGS skill;
};

void initAttackDesc(ATTACK_DESC* desc);
void copyAttackDesc(ATTACK_DESC* to, const ATTACK_DESC& from);
void initBulletDesc(BULLET_DESC* desc);
void copyBulletDesc(BULLET_DESC* to, const BULLET_DESC& from);

// The owner handle record makeAttackDesc takes.
struct CHR_HANDLE_RECORD {
  ChrHandle handle;
  uint32_t key = 0;
};

// Resets desc and fills an attack's effect request; the follow kind becomes 1
// when the owner handle holds an object with a serial other than -1.
void makeAttackDesc(ATTACK_DESC* desc, int16_t effectId, const CHR_HANDLE_RECORD& owner, const float4& position,
                    const float4& rotation, const float4& scale, int32_t displayKind, float value, int16_t subValue,
                    int16_t subId, int32_t mode);

// The kind createBullet gives a record: 2 with both model fields, else 3 with
// a laser kind, else 1 with a body effect, else the record's own.
int32_t chooseBulletKind(const BULLET_DESC& desc);

// The model cluster id of a body model: ((category & 0x3ff) << 34 |
// (number & 0xffffff)) * 256 + 36, in 64 bits.
uint64_t bulletModelClusterId(int16_t category, int16_t number);

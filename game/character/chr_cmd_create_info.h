// The character creation request: what the spawner reads to make one
// character. Kind 1 character commands carry a byte copy of it, so it stays
// trivially copyable; a new record holds the defaults below.
#pragma once

#include <cstdint>
#include <type_traits>

struct CChrCreateInfo {
  uint32_t key = 0;      // owner peer, flags, chara id in the upper half
  uint32_t ownerKey = 0; // the owning character (chara id 0: none)
  uint8_t ownerPeer = 0;
  uint64_t linkedDisplay = 0; // reference kept by the new character (0: none)
  float position[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float direction = 0.0f; // facing, radians
  int32_t motionId = -1;
  int32_t motionStart = -1;
  uint32_t category = 1; // becomes the side
  uint32_t flagSet = 0;
  int32_t dataIdA = -1;
  int32_t id = -1;
  int32_t dataIdB = -1;
  uint8_t controllerKind = 0xFF; // 0 player, 2 NPC, 7 chain, 8 other player, 10 script
  uint8_t byte0 = 0xFF;
  uint16_t valuePair[2] = {0xFFFF, 0xFFFF};
  uint16_t modelVariants[2] = {0xFFFF, 0xFFFF};
  uint16_t value0 = 0xFFFF;
  uint8_t carriedMode = 0; // 2 for the characters a character carries
  uint8_t byte1 = 0xFF;
  uint8_t keyFlag = 0; // while 0 an existing key is refused (controller kinds 7 and 8 excepted)
  uint8_t positionFlag = 0;
  uint8_t dataBytes[2] = {0, 0};
  uint8_t copiedFlag = 0;
  uint8_t countFlag = 0;
  uint16_t option = 0;
  uint8_t byte2 = 0;
  uint64_t optionBits = 0; // bit 1: related to the player character
  uint8_t colour[3] = {0xFF, 0xFF, 0xFF};
  uint8_t threeBytes[3] = {0, 0, 0};
  uint8_t byte3 = 0;
  uint32_t flagWord = 0;
  uint8_t enabled = 1;
  float vector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float transform[4][4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                           {0.0f, 0.0f, 0.0f, 0.0f}};
  int64_t reference = -1;
  int64_t teamId = -1; // low 32 bits: the team joined (-1 none)
  int32_t value1 = -1;
  uint16_t value2 = 0;
  uint32_t value3 = 0;
  int32_t value4 = -1;
  uint8_t keyNotice = 0;
  uint32_t value5 = 0;
  int32_t value6 = -1;
  uint32_t value7 = 0xC0001;
};
static_assert(std::is_trivially_copyable_v<CChrCreateInfo>);

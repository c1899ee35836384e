// Party roster changes: members join, leave and are replaced through
// CChrManagerCm::setPartyMemberSlot, which keeps the field in step with the
// party record; two upkeep steps keep a co-op field at eight characters or
// fewer and send the companions off the field (and back) where the game
// wants the main character alone.
//
// setPartyMemberSlot runs on a micro-thread and yields (MtWait) while
// character commands concerning the member are pending; the game loop drains
// the command manager in between. The cap and the companions-away upkeep run
// on the frame thread and never wait.
//
// What the roster reaches outside the characters (co-op partner record,
// arrangement slots, camera, play-avatar prizes, the online-play session,
// the sub-map record and the area boxes) goes through ChrRosterLinks; until
// their owners install them, recorders stand in and the queries answer "no".
#pragma once

#include <cstdint>

#include "game/character/chr_cmd_create_info.h"
#include "system/math/vec_math.h"

class CChrManagerCm;

struct ChrRosterLinks {
  // Sends the partner record to the co-op peers with the operated chara id (0: none left).
  void (*sendPartnerData)(uint16_t operatedId) = nullptr;
  // Sends the member's character record (chara id) and partner record
  // (partner chara id) to the co-op peers; false when the send failed.
  bool (*sendMemberCharacterData)(uint16_t charaId, uint16_t partnerId) = nullptr;
  // Online play runs (null: never).
  bool (*isOnlinePlay)() = nullptr;
  // The 88-byte info record of the current sub-map (null or answering null: none).
  const uint8_t* (*currentSubMapInfo)() = nullptr;
  // The point is inside one of the area boxes of the world's area object (null: never).
  bool (*isInsideAreaBoxes)(const float4& point) = nullptr;
  // Resets the arrangement slot holding the key.
  void (*resetArrangementSlotOfKey)(uint32_t key) = nullptr;
  // The arrangement id of the arrangement group holding the key; false when none does.
  bool (*findArrangementGroupOfKey)(uint32_t key, uint32_t* arrangementId) = nullptr;
  // Resets the arrangement slots of a chara id.
  void (*requestChrArrangementReset)(uint16_t charaId) = nullptr;
  // Hands the party's character keys to the game camera, re-placing it when asked.
  void (*setCameraPartyKeys)(CChrManagerCm& manager, bool replace) = nullptr;
  // Refreshes the play-avatar prize records.
  void (*refreshPlayAvatarPrizes)() = nullptr;
  // Creates a character (null: a kind-1 character command); false when refused.
  bool (*requestCharaCreate)(const CChrCreateInfo& info) = nullptr;
};
void setChrRosterLinks(const ChrRosterLinks& links);

// Asks the arrangement manager to reset every slot holding chara id (recorded).
void requestChrArrangementReset(uint16_t charaId);
// Asks the arrangement manager to reset the slot holding key (recorded).
void resetArrangementSlotOfKey(uint32_t key);
// Creates a party member's character through the installed creation link,
// else as a kind-1 character command; false when refused.
bool requestPartyMemberCreate(const CChrCreateInfo& info);

// What the stand-ins saw.
struct ChrRosterRecord {
  int32_t partnerSends = 0;
  uint16_t lastPartnerId = 0xFFFF;
  int32_t memberCharacterSends = 0;
  uint16_t lastMemberCharaId = 0xFFFF;
  uint16_t lastMemberPartnerId = 0xFFFF;
  int32_t slotResets = 0;
  uint32_t lastSlotResetKey = 0;
  int32_t arrangementResets = 0;
  uint16_t lastArrangementReset = 0;
  int32_t cameraHandoffs = 0;
  bool lastCameraReplace = false;
  int32_t prizeRefreshes = 0;
};
ChrRosterRecord& chrRosterRecord();

// The roster's co-op sends through the installed links (recorded either way).
void sendPartnerDataToPeers(uint16_t operatedId);
bool sendMemberCharacterDataToPeers(uint16_t charaId, uint16_t partnerId);

// The co-op population cap: at most eight characters on a co-op field.
constexpr int32_t kCoopPopulationCap = 8;
// Frames the companions-away upkeep waits before it switches, or retries.
constexpr float kCompanionsAwayDelay = 120.0f;
// Progress-flag bit of a member that the co-op cap keeps.
constexpr uint8_t kProgressFlagKeptMember = 0x20;

// The creation request of a party member of chara id at a point, facing yaw,
// for the co-op owner index: an NPC-controlled character of the party's side.
CChrCreateInfo makePartyMemberCreateInfo(uint16_t charaId, const float4& point, float facing, int32_t owner);

// Teams of the world population: a team keeps up to 30 member slots (a
// handle and a trace byte each), the index of its leader's slot and the
// team-wide copies of its members' engagement words; the team manager keeps
// 30 team slots and answers a team by id. The area-box set is the world's
// list of axis-aligned boxes a character may stand in.
//
// Threads: teams change on the frame thread between phases; phase jobs only
// read them.
#pragma once

#include <cstdint>

#include "game/battle/util_handle.h"
#include "system/math/vec_math.h"

class CChrBase;

// A member slot: the member's handle and its trace byte (set: the member
// follows the team's trace).
struct CTeamMemberSlot {
  ChrHandle handle;
  uint8_t trace = 0;
  // The member's formation place relative to the leader (set by the
  // formation code; hasPlace clear: the team gives it none).
  uint8_t hasPlace = 0;
  float4 place{};
};

class CTeamBase {
public:
  static constexpr int32_t kMaxMembers = 30;
  static constexpr int32_t kKindTeam = 1, kKindPartner = 2;

  // Appends a member by its handle; its slot index, or -1 when the team is full.
  int32_t addMember(const ChrHandle& handle, bool trace = false);
  // Appends the character under the handle of its holder cell and serial.
  int32_t addMember(CChrBase* chr, bool trace = false);
  // Takes every slot naming handle's character out (the later slots move
  // down, the leader index follows its member, -1 when the leader left);
  // whether any did.
  bool removeMember(const ChrHandle& handle);
  // The character of slot index (null when empty, out of range or not resolving).
  CChrBase* memberAt(int32_t index) const;
  // The slot whose character has key's identity (chara id, owner peer, key
  // bit 14); -1 when none.
  int32_t findMemberSlot(uint32_t key) const;
  // The member with key's identity, or null.
  CChrBase* findMemberByKey(uint32_t key) const;
  // Up to maximum valid members, in slot order, skipping skip; the count.
  int32_t collectMembers(CChrBase** out, int32_t maximum, const CChrBase* skip) const;
  // The character of the leader's slot, or null.
  CChrBase* getLeader() const { return memberAt(leaderIndex); }
  // The second leader query: the leader while it resolves, else the first
  // valid member.
  CChrBase* getLeader2() const;
  int32_t getLeaderIndex() const { return leaderIndex; }
  // The key of the leader (0 without one).
  uint32_t getLeaderKey() const;
  // The formation place of handle's member for four tuning values (the
  // limits the caller passes; the formation code stores places fitted to
  // them); false when it is no member or has no place.
  bool getMemberPlace(float4* out, const ChrHandle& handle, const float* tuning) const;
  // Gives handle's member a formation place; false when it is no member.
  bool setMemberPlace(const ChrHandle& handle, const float4& place);

  int32_t id = -1;
  int32_t kind = kKindTeam;
  int32_t memberCount = 0;
  int32_t leaderIndex = -1;
  // The co-op owner index a partner team belongs to (-1: none).
  int32_t ownerIndex = -1;
  CTeamMemberSlot members[kMaxMembers];
  // The team's copies of its members' engagement words (read instead of a
  // member's own words where the team speaks for all of them).
  uint32_t hateTargetFlags = 0;
  uint32_t hateHolderFlags = 0;
};

// Whether key is the key of the team's leader (chara id, owner peer, key bit 14).
bool isTeamLeaderKey(const CTeamBase* team, uint32_t key);

// The teams of the world: 30 slots, each null or a team (not owned).
class CTeamManager {
public:
  static constexpr int32_t kSlotCount = 30;

  // Puts team into the first free slot; false when none is free.
  bool registerTeam(CTeamBase* team);
  void unregisterTeam(const CTeamBase* team);
  // The first slot's team with that id, or null (never for -1).
  CTeamBase* findTeam(int32_t id) const;
  // The leader of the team with that id, or null.
  CChrBase* getTeamLeader(int32_t id) const;
  CTeamBase* slot(int32_t index) const { return index >= 0 && index < kSlotCount ? m_slots[index] : nullptr; }
  // Removes handle's character from every team; true when any held it.
  bool removeFromAllTeams(const ChrHandle& handle);
  // Adds handle to the partner team of the co-op owner index; false when
  // there is none, it is full or the handle does not resolve.
  bool addToPartnerTeam(const ChrHandle& handle, int32_t ownerIndex);

  // The world's manager, or null; install answers the previous one.
  static CTeamManager* instance();
  static CTeamManager* install(CTeamManager* manager);

private:
  CTeamBase* m_slots[kSlotCount] = {};
};

namespace TeamFormation {
// The world's formations: each link puts a member team into a formation,
// named by a team id (a formation may itself be a member of another).
class CTeamFormationData {
public:
  static constexpr int32_t kMaxLinks = 30;

  // Adds (or moves) memberTeamId into formationId; false when full or an id is -1.
  bool addLink(int32_t memberTeamId, int32_t formationId);
  void clear() { m_count = 0; }
  // The formation the team is a member of, or -1.
  int32_t findFormationOfMember(int32_t teamId) const;

  // The world's formation data, or null; install answers the previous one.
  static CTeamFormationData* instance();
  static CTeamFormationData* install(CTeamFormationData* data);

private:
  struct Link {
    int32_t member;
    int32_t formation;
  };
  Link m_links[kMaxLinks] = {};
  int32_t m_count = 0;
};
} // namespace TeamFormation

// The world's area boxes: a point test against a list of boxes.
class CAreaBoxSet {
public:
  static constexpr int32_t kMaxBoxes = 64;
  struct Box {
    float4 min;
    float4 max;
  };
  // Appends a box (corners in any order); false when the set is full.
  bool addBox(const float4& a, const float4& b);
  void clear() { m_count = 0; }
  int32_t count() const { return m_count; }
  // Whether p lies in one of the boxes (faces included).
  bool contains(const float4& p) const;
  // p's height kept within the vertical extent of the box nearest to p on
  // the ground plane (the first of equals); p's height without boxes.
  float clampHeightToNearest(const float4& p) const;

  // The world's set, or null; install answers the previous one.
  static CAreaBoxSet* instance();
  static CAreaBoxSet* install(CAreaBoxSet* set);

private:
  Box m_boxes[kMaxBoxes];
  int32_t m_count = 0;
};

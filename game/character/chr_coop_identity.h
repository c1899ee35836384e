// Naming characters across co-op peers: placement ids, resolving a received
// key to the local character, whether a key names a present member's
// character, the members' conditions that need the map or the world, and the
// member summaries and character entries the party screens read.
//
// Queries answer null, false or 0 without the shared state, without the world,
// for an index outside 0-3 or for a member that left. Member entries are read
// under the session lock where stated; member characters without a lock.
// Threads: the game thread, phase jobs and the co-op command thread.
#pragma once

#include <cstdint>

#include "game/battle/util_handle.h"
#include "game/online/cm_member_records.h"
#include "game/online/net_matching.h"

class CChrBase;

// ---- Placement ids

constexpr uint32_t kPlacementNone = 0x4FFFFFFE;
constexpr uint32_t kMapIdNone = 0x0FFFFFFF; // the map id while no map is loaded
constexpr uint32_t kPlacementMapBit = 0x40000000;

// The placement value of a map: (map id & 0x0FFFFFFF) | bit 30; a map id that
// already has bit 30 or 31 set is used unchanged.
uint32_t makeMapPlacementId(uint32_t mapId);
// The current map's placement value (0x4FFFFFFF while no map is loaded).
uint32_t getCurrentMapPlacementId();
// A character's placement id: the id of the arrangement record that placed
// it, else the current map's placement value.
uint32_t getChrPlacementId(const CChrBase& chr);
// The placement names an arrangement record (below bit 30, low 30 bits not 0).
constexpr bool isArrangementPlacement(uint32_t placement) {
  return placement < kPlacementMapBit && (placement & 0x3FFFFFFFu) != 0;
}

// ---- Keys

// The operated character of a member (0-3) whose key equals key; the local
// player's character for this machine's index.
CChrBase* findMemberChrByKey(uint32_t key);
// The local character that key names: a member's character; else the
// character placed by the arrangement record of placement (or one it owns);
// else, unless the placement names another map, the character manager's
// resolution of the chara id and owner. Null when none.
CChrBase* resolveChrKey(uint32_t key, uint32_t placement);
// The key names the own character of a present member of mask (0: the other
// connected members): not a role or condition id nor 19998, a parameter
// record with byte 21 set, owner 0-3 with its bit in mask, the owner's peer
// record received and naming that chara id as its own character.
bool isChrKeyOfPresentPeer(uint32_t key, uint32_t mask);
// The same tests up to the peer record, then: the chara id is one of the
// eight party ids of the owner's peer record.
bool isChrKeyInPeerParty(uint32_t key, uint32_t mask);
// The session record of the key's owner when the key names a present peer's
// character (the owner's bit added to the other members); null otherwise.
const NetMatching::MemberInfo* getPeerInfoOfChrKey(uint32_t key);
// The local player's key: {local index, 0, player chara id of the block to
// read} with the shared state and the co-op flag on; else makeChrKey of that id.
uint32_t getLocalChrKey();

// The display name of member index (UTF-8, at most capacity bytes with the
// terminator): this machine's name of the shared state for the local index;
// another member's typed name while its record is received and online play is
// not allowed; otherwise the name message of chara id 1's profile record
// (message 0 without one). The bytes written with the terminator; 0 when
// nothing fits or the index is outside 0-3.
int32_t getMemberDisplayName(int32_t index, char* out, int32_t capacity);

// ---- Member conditions

// Member condition 42: for the local index byte 77 of the map info of the map
// being loaded (game-main mode not 3) or of the current map; else entry bit 42.
bool isMemberCond42(int32_t index);
uint32_t getMembersCond42();
// The world exists, this member's entry has condition bit 38 (34), and every
// other connected member is valid, joined, names its own character and has
// the bit; read under the session lock.
bool isAllMembersCond38();
bool isAllMembersCond34();

// ---- Member summaries and character entries

// A member's operated character as the party lists read it.
struct CmMemberChrEntry {
  uint32_t word0;     // member entry bytes 0-3
  uint16_t words[2];  // member entry bytes 4-7
  uint32_t placement;
  ChrHandleWithKey chr; // empty handle when the character is not in the world
  uint8_t cond41;       // member condition bit 41
};
static_assert(sizeof(CmMemberChrEntry) == 48);

// One entry per other connected ready member with a character (at most 4);
// the count. Under the session lock.
int32_t collectMemberChrEntries(CmMemberChrEntry* entries);
// The summary of member index: its character and its partner from the live
// characters, else from the published entry, else (another member) from the
// summary cache. False (summary cleared) when the member is not ready or
// names no operated character.
bool fillMemberSummary(CmMemberSummary* summary, int32_t index);
// Summaries of the other connected members fillMemberSummary accepts, in
// member order, at most count; how many. Under the session lock.
int32_t collectMemberSummaries(CmMemberSummary* summaries, int32_t count);

// ---- Agreement

// Whether every member agrees to go on: true while the agreement latch is
// set; false without ask. Alone: only for a player-controlled character
// (latched when latch is set). Otherwise every other member's character must
// answer its owner's sync test with 1, and the local player character must be
// in main state 7 and not in state 9; with latch on the authority's player
// character the answer is whether the game command 28 went out.
bool isAgreedByAllMembers(CChrBase* chr, bool ask, bool latch);
// Clears the agreement latch.
void resetAgreementLatch();

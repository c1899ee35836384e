// The other members as a peer reads them from the shared state: whether a
// member's record is valid or ready, the key of its character, its member
// conditions, and the member summary the party screens show with the cache
// that keeps the last summary of each other member.
//
// Every query answers false, 0 or entry 0 for an index outside 0-3, without
// the shared state, or for a member that is not among the connected others.
// Member entries are read under the session lock where the query says so.
#pragma once

#include <cstdint>

// Peer record flag bit 0 is set and the member is one of the other connected members.
bool isMemberRecordValid(int32_t index);
// isMemberRecordValid, the member entry joined and the peer record naming
// the member's own character; the entry is read under the session lock when lock is set.
bool isMemberReady(int32_t index, bool lock);
// Key {index, flags 0, the peer record's own chara id} of a valid member; 0 otherwise.
uint32_t makeMemberChrKey(int32_t index);
// The local owner index: the member index in a session; offline 0 unless the
// matching object is set up and running and script flag 26 of the block to
// read is set, then the cached own index.
int32_t getLocalOwnerIndex();
// Script flag n of the block to read (the host's copy for a co-op guest).
bool readBlockScriptFlag(int32_t n);

// Member condition 41: for the local index script flag 26 of the block to
// read, for another present member its entry's condition bit 41.
bool isMemberCond41(int32_t index);
// The session member mask filtered by isMemberCond41; alone in the session,
// the local answer decides for the whole mask.
uint32_t getMembersCond41();
// The session member mask filtered by a member test, with the alone shortcut.
uint32_t filterMembersBy(bool (*test)(int32_t index));

// One half of a member summary: the member's character or its partner.
#pragma pack(push, 4)
struct CmMemberSummaryHalf {
  uint32_t key;
  uint32_t value; // the character's level
  int64_t hp;
  int64_t maxHp;
  uint16_t words[2]; // low halves of the second gauge value and its maximum
};
#pragma pack(pop)
static_assert(sizeof(CmMemberSummaryHalf) == 28);

struct CmMemberSummary {
  CmMemberSummaryHalf chr;
  CmMemberSummaryHalf partner;
};
static_assert(sizeof(CmMemberSummary) == 56);

// The cached summary of other member i (0-2); record 0 for an index above 2.
CmMemberSummary* getMemberSummaryCache(int32_t otherIndex);

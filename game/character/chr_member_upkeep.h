// The other co-op members' characters, kept once a frame on the game main's
// back job: members that left lose their characters, members that arrived
// get theirs, member data that came early is applied once its sender is
// announced, and commands that waited for a member's character reach it.
//
// Tables of this file (one per process, cleared by resetCoopCharacterState):
// a waiting list per member index for received commands addressed to a
// member character that does not exist yet; the pending member-data list
// (commands 55, 80 and 89); a second pending list; the members' name records
// and message lines; three per-other-member time records; the left-member
// mask; the upkeep-started flag.
//
// Threads: the co-op command thread appends to the lists (their own locks);
// the steps run on the back job; the co-op flow sets left-member bits on the
// game thread. The mask is changed only by atomic or/and, so a departure
// noted while the back job clears another bit is never lost.
#pragma once

#include <cstdint>

#include "game/online/cm_cmd_node.h"

class CChrBase;

constexpr int32_t kCoopMembers = 4;
constexpr uint32_t kMemberNameRecordSize = 36;
constexpr uint32_t kMemberMessageLineSize = 128;
constexpr uint32_t kMemberTimeRecordSize = 16;
constexpr int32_t kMemberArrivedInfo = 16000;
constexpr int32_t kMemberLeftInfo = 16001;
constexpr int32_t kMemberNameMessage = 518861;
constexpr int32_t kMemberCountByteVar = 254;
constexpr uint32_t kMemberChrRole = 54004;
constexpr uint32_t kMemberPartnerRole = 54005;
// Where the characters of a member that left are put before they go.
constexpr float kParkingX = 10000.0f;

// ---- Lists
// Member index's waiting list (list 0 for an index above 3 or negative).
CCmCmdList& getMemberWaitingList(int32_t member);
// The pending member-data list and the second pending list.
CCmCmdList& getPendingMemberDataList();
CCmCmdList& getSecondPendingList();
// Moves node to the end of the pending member-data list; false for null.
bool pushPendingMemberData(CCmCmdNode* node);

// ---- Left members and the started flag
// Marks member 0-3 as left (atomic or); other indices do nothing.
void markMemberLeft(int32_t member);
uint16_t getLeftMemberMask();
void setCoopUpkeepStarted(bool started);
bool isCoopUpkeepStarted();

// ---- Steps
// Every member of the left-member mask (only in game-main modes 2 and 3).
void removeLeftMembers();
// Creates and announces the characters of present members.
void spawnMemberCharacters();
// Applies queued member data of announced senders; the rest stays queued.
void processPendingMemberData();
// Hands waiting commands to the member characters that exist now.
void deliverMemberCommands();
// The back job's upkeep: the four steps in order (arrival only while the
// matching object's member characters are enabled), only while the matching
// object is set up and not shutting down and the upkeep has started.
void runMemberUpkeep();
// Clears every table and list of this file and unlinks the routing handlers.
void resetCoopCharacterState();

// ---- Names
// Fills member 0-3's message line (message 518861 with the display name and
// the platform name) and its name record (the platform name cut to 32).
void buildMemberName(int32_t member);
void clearMemberName(int32_t member);
// The member's message line and name record (member 0's for another index).
const char* getMemberMessageLine(int32_t member);
const char* getMemberNameRecord(int32_t member);

// ---- Member summaries and time records
// Clears half 0 (character) or 1 (partner) of member's summary cache entry.
void clearMemberSummaryHalf(int32_t member, int32_t half);
// The 16-byte time record of other member 0-2 (record 0 for another index).
uint8_t* getMemberTimeRecord(int32_t otherIndex);

// ---- Met players
// The platform players met in co-op: the roster keeps each id once with the
// value given the last time.
struct MetPlayerEntry {
  uint64_t platformId;
  uint32_t value;
};
constexpr uint32_t kMetPlayerCapacity = 64;
void recordMetPlayer(uint64_t platformId, uint32_t value);
uint32_t getMetPlayerCount();
const MetPlayerEntry* getMetPlayers();
void clearMetPlayers();

// ---- Script byte variable 254
// Stores the number of other members into byte variable 254: the host's
// copy when this machine reads the host's state, else the local area.
void storeMemberCountByteVar(int32_t count);

// Questions that tie the characters in play to the local party record, and
// small party-wide actions of the game loop, events, skills and co-op play.
// Everything runs on the game thread between phases; every operation
// tolerates a missing party record, manager or character.
#pragma once

#include <cstdint>

class CChrBase;
class CChrManagerCm;

// True unless one of the party's chara ids (main character first) has a
// character that is not down; true also when none of them exists.
bool isPartyAllDown(const CChrManagerCm* manager);

// Up to n keys of the party's characters {local owner, 0, id}, main
// character first (left out with skipMain); with the single-companion flag
// only the operated member joins the main character. The number written.
int32_t collectPartyMemberKeys(const CChrManagerCm* manager, uint32_t* keys, int32_t n, bool skipMain);

// The local party's characters (main character, then the seven slots) that
// are in the manager's index, appended to out while it has room; the number
// found in the index.
int32_t collectLocalPartyChrs(const CChrManagerCm* manager, CChrBase** out, int32_t capacity);

// The team member (other than chr) with the lowest HP above 0, else the first
// member seen; null for a missing or remote character or an empty team.
CChrBase* findLowestHpAlly(const CChrBase* chr);

// The player's character and up to seven other members of its team mark
// their buffs of category 2 dirty and re-apply them.
void refreshPlayerTeamBuffs(const CChrManagerCm* manager);

// Every character of the table takes its parameter record anew (none when no
// table has its chara id); after the parameter tables were reloaded.
void rebindChrDataRecords(const CChrManagerCm* manager);

// Every other character of the table loses the buffs chr gave.
void removeBuffsFromSource(const CChrManagerCm* manager, const CChrBase* chr);

// Every member of the player's team but the one with key warps to that
// member's position and takes its facing. Nothing without party members or
// without such a member.
void gatherTeamAtMember(const CChrManagerCm* manager, uint32_t key);

// The gate kind of an input action: 1 for 168, 5 for 169, else 0.
int32_t getActionGateKind(int32_t actionId);
// Kind 1: open while script global 1 is below 51, else flag 1054; kind 5:
// below 500, else flag 1053; other kinds closed. Read from the host's copy
// for a co-op guest.
bool isActionGateOpen(int32_t kind);

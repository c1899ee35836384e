// Routing of received co-op character commands: the receive-stage handler
// that hands each received command to the character it names (or keeps it
// until that character exists, or queues member data for the upkeep), and
// the dispatch-stage handler that decides what becomes of a request.
//
// Received packets are outside input: before a field is read the routing
// checks it lies inside the node. A node too short for its character head,
// a raid sync command whose payload length field is below 4, reaches past the
// node or is too short for its sub-kind, or member data whose sender index is
// outside 0-3 is dropped: the handler answers kRouteDropped and releases it.
// The bodies of character commands are checked by the command objects that
// execute them.
//
// Threads: both handlers run on the co-op command thread inside the command
// manager's stages; they read the member characters without a lock and move
// nodes between lists under the lists' locks. Registering and releasing run
// at session start and end.
#pragma once

#include <cstdint>

class CChrBase;
class CCmCmdNode;

constexpr uint16_t kCharaCommandHandlerOrder = 101;
constexpr int kRouteNotTaken = 0;
constexpr int kRouteTaken = 1;
constexpr int kRouteDropped = 10;

constexpr uint8_t kCmdRaidSync = 54;
constexpr uint8_t kCmdPartnerData = 55;
constexpr uint8_t kCmdMemberData = 80;
constexpr uint8_t kCmdMemberData89 = 89;
constexpr uint8_t kCmdPlacementRequest = 30;

// The receive stage: 1 when the node was taken (handed on, queued or
// completed), 10 when it was dropped as malformed (released), 0 when the
// manager shall offer it to the next handler.
int receiveCharaCommand(CCmCmdNode* node);
// The dispatch stage: 1 accept, 3 refuse, 4-7 forward to member 0-3, 0 when
// no character takes it. A found character's command object decides
// (checkChrDispatch); an enemy accepts.
int dispatchCharaCommand(CCmCmdNode* node);
// A raid sync command (54) into the active raid manager: 1 when taken (and
// completed), 0 when no raid manager is active, 10 when too short (released).
int takeRaidSyncCommand(CCmCmdNode* node);
// Moves node into chr's received list: chr must be a synchronised character
// that takes it.
bool deliverToCharacter(CChrBase* chr, CCmCmdNode* node);

// The co-op session start: makes the command manager, clears the member
// upkeep's state, installs the other members' characters' command applier,
// registers both handlers at priority 101 and the member-left handler, then
// sets the upkeep-started flag. False without a manager.
bool startCoopCharaCommands();
// Adds both handlers to the co-op command manager when it exists (true
// then); adding them again keeps one link each.
bool registerCharaCommandHandler();
// Takes both handlers out of their stages when they are linked.
void releaseCharaCommandHandler();
bool isCharaCommandHandlerLinked();

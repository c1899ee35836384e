// Routing of received co-op character commands: the receive-stage handler
// that hands each received command to the part of the game that keeps it.
//
// Taken so far: hate commands (21), handed to HateCommu::onHateCommand.
// Every other command is not taken here, so the command manager offers it to
// its next handler and releases it when nobody takes it.
//
// Threads: the handler runs on the co-op command thread inside the command
// manager's receive stage; registering and releasing run at session start
// and end.
#pragma once

#include <cstdint>

class CCmCmdNode;

constexpr uint16_t kCharaCommandHandlerOrder = 101;

// 1 when the node was taken (a hate command the hate layer accepted, status
// bits 0-2 clear), else 0 (null node, no payload, any other command).
int receiveCharaCommand(CCmCmdNode* node);

// Adds the handler to the co-op command manager's receive stage when the
// manager exists (true then); adding it again keeps one link.
bool registerCharaCommandHandler();
// Takes the handler out of the receive stage when it is linked.
void releaseCharaCommandHandler();
bool isCharaCommandHandlerLinked();

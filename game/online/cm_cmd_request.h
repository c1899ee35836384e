// Building and sending one co-op command: the request record a caller fills,
// the accessor interface through which a command object acquires, builds,
// sends and releases a node, and the request runner every character action
// goes through (runCmCmdRequest).
//
// Command objects live on the stack of the operation that sends; a request's
// node comes from the manager's pools (modes 0, 1: fixed; 3, 4: fluid) or, in
// mode 2, from the owner's own command queue, completed over later frames by
// the owner's send machine.
#pragma once

#include <cstdint>

class CCmCmdNode;

// Result codes of the accessor operations (low three bits 0: success).
enum : uint8_t {
  kCmResultDone = 0,
  kCmResultWaiting = 1,
  kCmResultAccepted = 2,
  kCmResultBadRequest = 10, // a kind the builder does not know, or no node
  kCmResultRefused = 18,    // not sent at once / refused
  kCmResultBusy = 26,       // ended with reply A: retry
  kCmResultTimedOut = 34,   // ended with reply B or timed out
  kCmResultNoMemory = 50,
  kCmResultNoNode = 58,
  kCmResultNoSession = 66,
};
constexpr bool isCmResultOk(uint8_t code) { return (code & 7u) == 0; }

// The data record of a request: sub-kind, parameter, total length with these
// four bytes; the data follows it in memory.
struct CmCmdPayload {
  uint8_t subKind;
  uint8_t param;
  uint16_t length;
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};
static_assert(sizeof(CmCmdPayload) == 4);

// Request modes.
enum : uint8_t {
  kCmModeFixedOnce = 0,  // fixed pool node, one send, released at once
  kCmModeFixedKept = 1,  // fixed pool node, sent reliably (goes home once sent)
  kCmModeQueued = 2,     // a slot of the owner's command queue, driven by its send machine
  kCmModeFluidOnce = 3,
  kCmModeFluidKept = 4,
};

// Built on the caller's stack.
struct CmCmdRequest {
  uint8_t id = 0;
  uint8_t mode = kCmModeFixedOnce;
  const CmCmdPayload* payload = nullptr;
  uint8_t extraFlag = 0; // nonzero: bit 3 of the packet's flag byte
};

// Send options (the low three bits of the option byte).
enum : uint8_t {
  kCmSendAlwaysRelease = 1, // the node is released after the send, whatever the mode
  kCmSendKeepOnSuccess = 2, // sent reliably
  kCmSendNow = 3,
};

// What a command object does with its node.
class ICmCmdAccessor {
public:
  virtual ~ICmCmdAccessor() = default;
  // The owner's queue holds a current node.
  virtual bool hasCurrentNode() const = 0;
  // A node for the request (a queue slot in mode 2, else a pool node); null when none.
  virtual CCmCmdNode* acquireNode(const CmCmdRequest& request) = 0;
  // Hands a built node to the manager (or the owner's current node when null).
  virtual uint8_t submitNode(CCmCmdNode* node, uint8_t option) = 0;
  // Advances the current node's wait counter and applies the owner's wait rule.
  virtual uint8_t checkWait() = 0;
  // The current node's state as a result code.
  virtual uint8_t getNodeResult() = 0;
  // Runs the owner's current node (the character command objects execute it
  // locally) and answers its code; kCmResultNoNode without one.
  virtual uint8_t checkNode() = 0;
  // Releases the owner's current node and pops its queue.
  virtual void releaseNode() = 0;
  // Builds the command of request into node.
  virtual uint8_t createCommand(CCmCmdNode* node, const CmCmdRequest& request) = 0;
};

// The owner's machine that completes mode-2 requests over later frames.
class ICmCmdSendMachine {
public:
  virtual ~ICmCmdSendMachine() = default;
  virtual bool isActive() const = 0;
  // Steps the machine with this accessor, at most 32 steps.
  virtual void run(ICmCmdAccessor& accessor) = 0;
};

// Acquires a node, builds the command into it and sends it (or starts the
// owner's send machine for mode 2). True when the request was handed over.
// A node that failed to build is released; a pool node goes home once it is
// sent, in the kept modes (1, 4) and with option 2 too: nothing acknowledges
// a command, so a node kept for its acknowledgement would never be freed.
bool runCmCmdRequest(ICmCmdSendMachine* sendMachine, ICmCmdAccessor& accessor, const CmCmdRequest& request,
                     uint8_t option);

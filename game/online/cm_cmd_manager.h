// The co-op command manager: the one object through which co-op commands leave
// this machine and received ones reach the game.
//
// It owns a pool of fixed nodes and one of fluid nodes (their free lists are
// their home lists), assigns serials, resolves target tags into member masks
// and sends each command to its members through the wire, looping this
// member's own copy back into its receive rings. Received packets wait in two
// rings (fixed: up to 64 bytes; fluid: longer); the receive stage moves them
// into pool nodes and runs the receive handlers until one takes the node;
// requests (categories 1 and 5) go on to the dispatch stage, whose handlers
// answer what to do with them (share, forward to a member, drop). The host
// relays a guest's category-4 command to the other guests before its own
// handlers run it.
//
// Not here yet: fragmentation, acknowledgement and resends, the word-filter
// ticket, replies and forwards other than sharing. A command travels as one
// packet of up to 2047 bytes (longer than 64 only with the large flag);
// longer ones are refused by send and dropped on receipt.
//
// Threads: game threads allocate, add handlers and send; the wire's receive
// path calls onReceive; the matching thread runs the stages. The manager mutex
// guards the pools, lists and the serial counter; the rings have a lock of
// their own.
#pragma once

#include <cstdint>
#include <mutex>

#include "game/online/cm_cmd_node.h"
#include "game/online/cm_cmd_proc.h"
#include "game/online/cm_cmd_queue.h"

// The transport the manager sends packets through.
class ICmWire {
public:
  virtual ~ICmWire() = default;
  // Sends one packet to member 0-3; false when the transport refused it.
  virtual bool sendPacket(int32_t member, const uint8_t* data, uint32_t size, bool reliable) = 0;
};

// Answers of the dispatch handlers.
enum : int32_t {
  kCmDispatchShare = 1,      // send the request on to its members
  kCmDispatchReplyA = 2,
  kCmDispatchReplyB = 3,
  kCmDispatchForwardFirst = 4, // 4-7: forward unchanged to member 0-3
  kCmDispatchShareDirect = 8, // share without the relay through the host
  kCmDispatchForward = 11,
  kCmDispatchDrop = 12,
};

class CCmCmdManager {
public:
  static constexpr uint32_t kFixedPoolSize = 1024;
  static constexpr uint32_t kFluidPoolSize = 512;

  // The manager, created on first use in area 21; null when it cannot be made.
  static CCmCmdManager* getInstance();
  // The manager when it exists, else null.
  static CCmCmdManager* instance();
  // Destroys the manager (session end; tests).
  static void destroyInstance();

  CCmCmdManager();
  ~CCmCmdManager();
  CCmCmdManager(const CCmCmdManager&) = delete;
  CCmCmdManager& operator=(const CCmCmdManager&) = delete;

  // The first node of the fixed or fluid free list, or null when it is empty.
  CCmCmdFixed* allocFixed();
  CCmCmdFluid* allocFluid();
  uint32_t freeFixedCount() const { return m_fixedFree.count(); }
  uint32_t freeFluidCount() const { return m_fluidFree.count(); }

  // The member mask of a target tag, limited to this member and the session's members.
  uint32_t resolveTargets(int32_t code) const;
  // Sends node's command to the members of its target tag: serial assigned on
  // the first send, reliable flag set as asked, each other member through the
  // wire, this member through the loop-back. The node stays with the caller;
  // its target becomes the resolved mask and its state done. False when the
  // mask is empty, the node holds no header or is longer than one packet, or
  // the wire refused a packet.
  bool send(CCmCmdNode* node, bool reliable);

  // Adds a handler to the receive stage (by priority); false for null.
  bool addProcNode(CCmCmdProcNode* node);
  // Adds a handler to the dispatch stage (by priority); false for null.
  bool addDispatchNode(CCmCmdProcNode* node);

  // A packet from member 0-3: into the fixed (up to 64 bytes) or fluid ring.
  // Short, fragmented or overlong packets and full rings drop it (false).
  bool onReceive(int32_t member, const uint8_t* packet, uint32_t length);
  // Receive stage: ring entries into pool nodes; requests go to the dispatch
  // list, every other command through the receive handlers until one answers
  // nonzero (taken); a command nobody takes is released.
  void receive();
  // Dispatch stage: each waiting request through the dispatch handlers; the
  // first nonzero answer decides (share, drop; others release the node).
  void dispatch();
  // Both stages.
  void runPass() {
    receive();
    dispatch();
  }

  // The lock of the manager's lists; lists of received commands kept
  // elsewhere take it too.
  CmCmdListLock* listLock() { return &m_listLock; }

  // The wire (null: only the loop-back delivers).
  void setWire(ICmWire* wire) { m_wire = wire; }
  uint32_t pendingReceived() const;
  uint32_t pendingDispatch() const { return m_dispatchList.count(); }

private:
  void shareRequest(CCmCmdNode* node, int32_t answer);
  // On the host: a guest's command of route class 4 to the members other than
  // its sender and this one, as route class 0.
  void relayToOthers(CCmCmdNode* node);
  // Sends the node's bytes unchanged to member (not this one, not absent).
  void forwardTo(CCmCmdNode* node, int32_t member);
  template <class NodeT>
  NodeT* takeFree(CCmCmdList& list);
  uint16_t nextSerial();

  mutable std::recursive_mutex m_mutex; // pools, lists, handler lists, serial counter
  std::mutex m_recvLock;                // the receive rings
  CmCmdListLock m_listLock;
  CCmCmdList m_fixedFree;
  CCmCmdList m_fluidFree;
  CCmCmdList m_receivedList;
  CCmCmdList m_dispatchList;
  CCmCmdFixed m_fixedPool[kFixedPoolSize];
  CCmCmdFluid m_fluidPool[kFluidPoolSize];
  TCmCmdQueueFixed<512> m_fixedRing;
  TCmCmdQueueFluid<256> m_fluidRing;
  CCmCmdProcList m_receiveHandlers;
  CCmCmdProcList m_dispatchHandlers;
  ICmWire* m_wire = nullptr;
  uint32_t m_serial = 0;
};

// Queues the game command 28 (header only) for every member; whether it could.
// False outside a session or without a node.
bool sendGameCommand28();

// The co-op wait-flag word: bits under mask become those of bits, atomically;
// the word afterwards. Bit 1 (mask 2): a member was announced; bit 0: the
// session's start wait.
uint32_t cmUpdateSyncFlags(uint32_t mask, uint32_t bits);
uint32_t cmSyncFlags();

// The member-left command (12): header, then the member index that left as
// a 32-bit word. The host sends it to the remaining members; false outside a
// session, for an index outside 0-3 or without a node.
constexpr uint8_t kCmMemberLeftCommand = 12;
constexpr uint32_t kCmMemberLeftSize = 12;
bool sendMemberLeftCommand(int32_t member);
// Receive handler of command 12: clears the named member's slot in the shared
// state. 1 when taken; 0 for another command; a node too short or naming a
// member outside 0-3 is taken and dropped.
int takeMemberLeftCommand(CCmCmdNode* node);

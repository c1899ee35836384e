// The enemy sync manager: the world-wide keeper of the enemy sync records
// (game/character/enemy_sync_record.h). One local table holds the records the
// enemies of this machine write each frame; one table per other member holds
// the records received from it. The manager sends due local records to the
// members on this map (co-op command 64: full records from the host, short
// forms from a guest), stores received ones, answers an enemy's question for
// a member's record or for the record reported nearest to a player, and
// forgets records whose enemy left the world.
//
// Threads: the frame thread (phase starts and the enemies' phase-5 writes),
// the game main's back job (member departures), the co-op command thread
// (receiving) and the matching thread (the send pass) all touch the tables
// under the session lock. updateLocalRecord, readRecord and readNearestRecord
// take it only when asked, because the phase starts already hold it. The send
// pass copies its records under the lock and sends after releasing it.
#pragma once

#include <atomic>
#include <cstdint>

#include "game/battle/chr_reject_listener.h"
#include "game/character/enemy_sync_record.h"
#include "game/online/cm_cmd_accessor.h"
#include "game/online/cm_cmd_proc.h"
#include "system/thread/singleton_destroy_list.h"

class CChrBase;
class CChrManagerCm;

// The command object of one enemy sync command.
class CEnemySyncCmCmdObj : public CCmCmdAccessor {
public:
  static constexpr uint8_t kCommandId = 64;
  static constexpr uint32_t kShortSize = 28;

  CEnemySyncCmCmdObj(const EnemySyncRecord& record, uint16_t targetMask, bool shortForm)
      : m_record(record), m_targetMask(targetMask), m_shortForm(shortForm) {}

  // Builds the command of the record: 66 outside a session; 10 without a
  // node, for another command id or a record length other than 60 or 64
  // (full form); 50 when the payload cannot be had; 0 when built. Reliable
  // for send modes 1, 2 and 4. The short form goes to the host as a relayed
  // plain command; the full form to the target mask (every other member when
  // empty), plain from the host and as a relayed request from a guest.
  uint8_t createCommand(CCmCmdNode* node, const CmCmdRequest& request) override;

private:
  const EnemySyncRecord& m_record;
  uint16_t m_targetMask;
  bool m_shortForm;
};

class CEnemyManagerCm {
public:
  static constexpr uint16_t kHandlerOrder = 100;
  static constexpr int32_t kPeerTables = 3;
  static constexpr uint8_t kNoMember = 255;

  // The manager, made on first use (alignment 16, the first heap area) and
  // registered for destruction at shutdown; null when it cannot be made.
  static CEnemyManagerCm* getInstance();
  // The manager when it exists, else null.
  static CEnemyManagerCm* instance();
  // Destroys the manager (shutdown; tests).
  static void destroyInstance();

  // Empty tables; the send pass is handed to the matching layer.
  CEnemyManagerCm();
  // Detaches the listener and unlinks the handlers and the send pass.
  ~CEnemyManagerCm();
  CEnemyManagerCm(const CEnemyManagerCm&) = delete;
  CEnemyManagerCm& operator=(const CEnemyManagerCm&) = delete;

  // ---- Session
  // Session start: reset; the removal listener joins chrManager's listeners
  // (when given and not attached yet); the receive handler and the
  // classifier join the co-op command manager when it exists.
  void startSession(CChrManagerCm* chrManager);
  // Session end: reset.
  void endSession() { reset(); }
  // Unlinks both handlers; empties every table, clearing each record's bit 0.
  void reset();
  // A member's departure: empties that member's table under the session lock
  // (nothing for this machine or an index outside 0-3).
  void clearPeerTable(int32_t member);

  // ---- Records
  // Stores the record of one of this machine's enemies (see storeEnemyLocalRecord).
  void updateLocalRecord(const EnemySyncRecord& record, bool lock);
  // Stores a record received from sender 0-3 (see storeEnemyPeerRecord);
  // nothing for a null record, another index or this machine.
  void storePeerRecord(const EnemySyncRecord* record, int32_t sender);
  // The stored record of member 0-3 matching record's key and placement id
  // (the local table for this machine) copied into record; false when there
  // is none or for another index.
  bool readRecord(int32_t member, EnemySyncRecord* record, bool lock);
  // The member whose record for this enemy has the smallest distance byte
  // (ties to the lower index), its copy in record; 255 when no member has one.
  uint8_t readNearestRecord(EnemySyncRecord* record, bool lock);
  // The first entry of [first, last) whose character the record names (chara
  // id and placement, a placement of 0 read as the current map's), or last.
  static CChrBase* const* findChrForRecord(CChrBase* const* first, CChrBase* const* last,
                                           const EnemySyncRecord& record);
  // The phase-5 check, under the session lock the caller holds: bit 0 of
  // every valid local record whose character is not in [first, last) is cleared.
  void checkLocalRecords(CChrBase* const* first, CChrBase* const* last);
  // A character left the world: under the session lock, the first local
  // record naming it by chara id and spawn record id (unchanged, 0 included)
  // is removed. Null does nothing.
  void onChrRemoved(CChrBase* chr, int16_t index);

  // ---- Commands
  // The send pass (the matching thread, every pass): due kind-2 local
  // records to the other members on this map. Always pending (1).
  TProceed sendSyncRecords();
  // Receive handler: 1 for a command 64, whose record is stored when it is
  // well formed (readEnemySyncCommand) and whose node is released; 0 for any
  // other node or a node without payload.
  int onSyncCommand(CCmCmdNode* node);
  // Classifier: 1 for a node whose payload starts with 64, else 0.
  static int isSyncCommand(CCmCmdNode* node);

  // ---- Inspection
  const EnemySyncTable& localTable() const { return m_local; }
  // The table of member 0-3 (null for this machine or another index).
  const EnemySyncTable* peerTable(int32_t member) const;
  bool isReceiveLinked() const { return m_receiveNode.isLinked(); }
  bool isClassifierLinked() const { return m_classifierNode.isLinked(); }
  bool isListenerAttached() const { return m_removalNode.isAttached(); }
  CNetProcNode& sendNode() { return m_sendNode; }

private:
  EnemySyncTable* peerTableOf(int32_t member);

  CCmCmdProcNode m_receiveNode;
  CCmCmdProcNode m_classifierNode;
  CNetProcNode m_sendNode;
  EnemySyncTable m_local;
  EnemySyncTable m_peers[kPeerTables];
  TChrRejectListenerNode m_removalNode;
};

// ---- Member target masks

// The members of the member mask (this machine included) whose record for
// enemy is valid and has bit 2 (A) or bit 3 (B) of state byte C; 0 without an
// enemy or without the manager. Read under the session lock when lock is set.
uint32_t getEnemyTargetMaskA(const CChrBase* enemy, bool lock);
uint32_t getEnemyTargetMaskB(const CChrBase* enemy, bool lock);

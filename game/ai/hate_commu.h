// Hate requests across co-op members. Every request the local game queues
// in the hate manager (except kinds 7, 9, 15, 16 and 18, which stay local)
// is packed into a hate sync record of at most 28 bytes and sent to the host
// as co-op command 21; a received record is unpacked into a request of the
// same kind and queued in the local hate manager.
//
// Threads: packing, sending and unpacking run inside the hate manager's
// pass; onHateCommand runs on the co-op command thread. The received list
// is touched only under the command manager's list lock.
#pragma once

#include <cstdint>

#include "game/ai/hate_manager.h"
#include "game/online/cm_cmd_accessor.h"

class CCmCmdNode;

// A packed hate request, little-endian; only length bytes cross.
struct HateSyncRecord {
  uint8_t marker;     // 1
  uint8_t kind;       // request kind + 1 (1-24)
  uint16_t length;    // 12, 20, 24 or 28
  uint32_t key1;      // first character
  uint32_t placement1;
  uint32_t key2;      // second character (20 bytes and more)
  uint32_t placement2;
  uint16_t values[3]; // half floats (24 bytes and more)
  uint16_t pad;
};
static_assert(sizeof(HateSyncRecord) == 28);

namespace HateCommu {

constexpr uint8_t kHateCommandId = 21;

// The record a slot holds before packing: kind 0, length 4.
HateSyncRecord defaultRecord();
// The record length of a request kind (0-23); 0 for kinds that stay local.
uint16_t packedLength(int32_t requestKind);
// The record length a received record of kind (1-24) must carry; 0 for kinds
// the receiver does not take.
uint16_t expectedLength(uint8_t recordKind);

// Packs request as kind into slot; true when the kind crosses and every
// character it names resolves (the slot is untouched otherwise).
bool packRequest(HateSyncRecord* slot, const HATE_REQUEST& request, int32_t kind);

// The process's outgoing record buffer (heap area 21). Resizing to the
// current capacity does nothing (false); otherwise the records that fit are
// kept, the rest of the slots hold fill; false and an empty buffer when the
// allocation fails; capacity 0 frees it.
bool resizeRecordBuffer(uint64_t capacity, const HateSyncRecord& fill);
// With the buffer full the oldest record is dropped first; then the packed
// request is appended while there is room. True when appended.
bool appendRequest(const HATE_REQUEST& request);
uint64_t recordCount();
uint64_t recordCapacity();
// The buffered records in age order (null when empty).
const HateSyncRecord* records();
// One hate command per buffered record (a refused one is skipped), then the
// buffer is emptied. The number sent.
int32_t sendRecords();

// The command object of the hate command.
class CHateCmCmdObj : public CCmCmdAccessor {
public:
  // Builds command 21 for the record request.payload points at into node:
  // 66 outside a session, 10 without a node or for another type, 50 when no
  // payload can be had, else 0.
  void buildCommand(uint8_t* result, CCmCmdNode* node, const CmCmdRequest& request);
  uint8_t createCommand(CCmCmdNode* node, const CmCmdRequest& request) override;
};

// Takes a received hate command into the received list: 0, or 10 for null.
uint8_t onHateCommand(CCmCmdNode* node);
// The nodes waiting in the received list.
uint32_t receivedCount();
// Unpacks every received hate command into the hate manager and returns its
// node home; true when a node was taken. Nothing before the co-op command
// handlers are registered.
bool processReceived();
// Unpacks one record of size bytes and queues its request in the hate
// manager: 0 (also a record naming a character an event holds: dropped), 10
// a bad kind, a length field that does not match the kind or the bytes, or
// a value that is not finite; 18 a character does not resolve, a check fails
// or the pool is full; 66 no hate manager or a kind that is not taken.
uint8_t unpackRecord(const uint8_t* data, uint32_t size);

} // namespace HateCommu

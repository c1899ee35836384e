// What character commands hand back and what handlers keep their nodes in:
// the result records and their holders, the character sinks of the
// companion spawn routines, and the node queues of the handlers.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "game/battle/util_handle.h"
#include "game/character/chr_cmd_node.h"

// A result record: type byte (1 one character, 2 a list), length byte, then
// the payload.
struct ChrCmdResHeader {
  uint8_t type = 0;
  uint8_t length = 0;
};

// One character: the creating commands' answer.
struct ChrCmdResChara : ChrCmdResHeader {
  static constexpr uint8_t kType = 1;
  ChrCmdResChara() : ChrCmdResHeader{kType, 24} {}
  uint8_t reserved[6] = {};
  ChrHandle handle;
};
static_assert(sizeof(ChrCmdResChara) == 24 && std::is_trivially_copyable_v<ChrCmdResChara>);

// A list of characters: the companion spawns' answer. The holder takes the
// array over.
struct ChrCmdResCharaList : ChrCmdResHeader {
  static constexpr uint8_t kType = 2;
  ChrCmdResCharaList() : ChrCmdResHeader{kType, 32} {}
  std::vector<ChrHandle> handles;
};

// Where a finished command delivers its record, in slot order after the
// destructor: setFromBytes (1) takes a record given as bytes, setFromRecord
// (2) a record object; takeFrom takes a record over (a list's array is moved
// out of it). Each sets hasResult (the valid byte) when the record is of the
// holder's type and clears it otherwise.
class IChrCmdResult {
public:
  virtual ~IChrCmdResult() = default;
  // When bytes[0] is the holder's type: copies bytes[1] bytes (the record's
  // length byte, at most the record's size) over the record and sets
  // hasResult; otherwise clears it. Answers hasResult.
  virtual uint8_t setFromBytes(const uint8_t* bytes) = 0;
  virtual void setFromRecord(const ChrCmdResHeader& record) = 0;
  virtual void takeFrom(ChrCmdResHeader& record) = 0;
  virtual uint8_t getType() const = 0;

  bool hasResult = false;
};

template <class Record>
class TChrCmdResult final : public IChrCmdResult {
public:
  uint8_t setFromBytes(const uint8_t* bytes) override {
    hasResult = false;
    if constexpr (std::is_trivially_copyable_v<Record>) {
      if (bytes != nullptr && bytes[0] == Record::kType) {
        // Every record of this type carries its full size as its length.
        assert(bytes[1] <= sizeof(Record));
        const size_t length = bytes[1] <= sizeof(Record) ? bytes[1] : sizeof(Record);
        std::memcpy(static_cast<void*>(&value), bytes, length);
        hasResult = true;
      }
    }
    return hasResult ? 1 : 0;
  }
  void setFromRecord(const ChrCmdResHeader& record) override {
    hasResult = record.type == Record::kType;
    if (hasResult)
      copyFrom(static_cast<const Record&>(record));
  }
  void takeFrom(ChrCmdResHeader& record) override {
    hasResult = record.type == Record::kType;
    if (hasResult)
      moveFrom(static_cast<Record&>(record));
  }
  uint8_t getType() const override { return Record::kType; }

  Record value;

private:
  void copyFrom(const Record& record) { value = record; }
  void moveFrom(Record& record) { value = std::move(record); }
};

namespace ChrCreator {
// The sink of the companion spawn routines: reserve n entries, then append
// each character made. The bare sink keeps nothing and answers true.
class _IChrBuf {
public:
  virtual ~_IChrBuf() = default;
  virtual bool reserve(int32_t /*n*/) { return true; }
  virtual bool append(const ChrHandle& /*handle*/) { return true; }
};

// Writes into a handle array: reserve resizes it (new entries empty),
// append fills the first empty entry while there is room.
class _CChrBuf final : public _IChrBuf {
public:
  explicit _CChrBuf(std::vector<ChrHandle>* target) : m_target(target) {}
  bool reserve(int32_t n) override;
  bool append(const ChrHandle& handle) override;

private:
  std::vector<ChrHandle>* m_target;
  size_t m_used = 0;
};
} // namespace ChrCreator

// A handler's node queue.
template <class Node>
class IChrCmdQueue {
public:
  virtual ~IChrCmdQueue() = default;
  virtual bool isEmpty() const = 0;
  virtual bool isFull() const = 0;
  // Reserves the back entry; its node, or null when full.
  virtual Node* pushBack() = 0;
  virtual void popFront() = 0;
  // The front node, or null when empty.
  virtual Node* front() = 0;
};

// The queue of one fixed node the handlers of this game own.
class TChrCmdQueueFixed final : public IChrCmdQueue<CChrCmdNode> {
public:
  bool isEmpty() const override { return !m_used; }
  bool isFull() const override { return m_used; }
  CChrCmdNode* pushBack() override {
    if (m_used)
      return nullptr;
    m_used = true;
    return &m_node;
  }
  void popFront() override { m_used = false; }
  CChrCmdNode* front() override { return m_used ? &m_node : nullptr; }

  CChrCmdFixed& node() { return m_node; }

private:
  CChrCmdFixed m_node;
  bool m_used = false;
};

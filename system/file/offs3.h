// "OFS3" containers: the read-only format of data tables, message tables,
// layouts and the tables the back end delivers, often containers of containers.
//
// A container is a 16-byte header, a row count, a table of rows and a data area.
// Every offset in the rows is relative to the row count (file offset 16, the
// "base"). Each row names one block of the data area and carries either an id
// (the rows are then sorted by id and sizes follow from the next row's offset)
// or the block's size, and in kinds 1 and 2 a name.
//
// COffs3 reads a container in place: it checks the whole container once, in
// parse, against the size of the buffer it was given, and then answers lookups
// without copying or allocating. It owns nothing; the buffer must outlive it.
// Containers come from files and from the network, so parse refuses anything
// that would make a lookup read outside the buffer: a short buffer, a negative
// or oversized row count, a data area past the buffer, row data outside the data
// area, ids out of order, names not terminated inside the buffer.
#pragma once

#include <cstdint>

// Layout of the container header as stored (little-endian).
struct Offs3Header {
  char magic[4];       // "OFS3"
  uint32_t unused4;    // not read
  uint8_t kind;        // 0, 1 or 2 (see Offs3Kind)
  uint8_t unused9[2];  // not read
  uint8_t idFlag;      // non-zero: the rows carry ids
  uint32_t endOffset;  // end of the data area from the base; kind 1: start of the name block
  int32_t count;       // row count; the base of all row offsets
};
static_assert(sizeof(Offs3Header) == 20);

// Row of kinds 0 and 1.
struct Offs3Row8 {
  int32_t dataOffset;  // from the base; 0: the row has no data
  int32_t idOrSize;    // the id with the id flag, else the size of the data in bytes
};
static_assert(sizeof(Offs3Row8) == 8);

// Row of kind 2.
struct Offs3Row12 {
  int32_t dataOffset;   // from the base; 0: the row has no data
  int32_t idOrSize;     // the id with the id flag, else the size of the data in bytes
  uint32_t nameOffset;  // from the base: the row's NUL-terminated name
};
static_assert(sizeof(Offs3Row12) == 12);

enum Offs3Kind : int32_t {
  kOffs3Plain = 0,       // 8-byte rows, no names
  kOffs3NameBlock = 1,   // 8-byte rows, names packed in row order at base + end offset
  kOffs3NameColumn = 2,  // 12-byte rows with a name offset each
};

// True when buffer holds at least four bytes and they are "OFS3": tells a
// delivered or loaded container from raw data.
bool isOffs3Data(const void* buffer, int64_t size);

class COffs3 {
 public:
  // An empty reader: not valid, every lookup absent.
  COffs3() = default;
  // Attaches the container of size bytes at header and checks it (see parse).
  COffs3(const void* header, int64_t size);
  virtual ~COffs3() = default;
  COffs3(const COffs3&) = default;
  COffs3& operator=(const COffs3&) = default;

  // Attaches the container and checks all of it against size; true when valid.
  // A rejected container leaves the reader detached (as after reset), whatever
  // it held before.
  bool parse(const void* header, int64_t size);
  // Detaches: no header, not valid, every lookup absent. minId and maxId stay.
  void reset();

  bool isValid() const { return m_valid; }
  // The attached container and its base (header + 16); null when detached.
  const uint8_t* getHeader() const { return m_header; }
  const uint8_t* getBase() const { return m_base; }
  // Ids of the first and last row with ids; -1 and -1 without ids or rows.
  int32_t getMinId() const { return m_minId; }
  int32_t getMaxId() const { return m_maxId; }

  // -1 when not valid; maxId + 1 (the id slots from 0) when the container has
  // ids and forceIndex is false; else the row count.
  int32_t getCount(bool forceIndex) const;
  // -1 when not valid, else the kind byte.
  int32_t getKind() const { return m_valid ? m_kind : -1; }
  // The id flag (false when not valid).
  bool hasIds() const { return m_hasIds; }

  // Row index of the row with that id; -1 without ids or when absent.
  int32_t findIndexById(int32_t id) const;
  // Data of the row with that id; null without ids or when absent.
  const uint8_t* getById(int32_t id) const;
  // As getById (kept for callers that may hold a detached reader; both are safe).
  const uint8_t* getByIdChecked(int32_t id) const { return getById(id); }
  // With ids and forceIndex false: getById(key). Otherwise the data of row key;
  // null when key is out of range or the row has no data. Null when not valid.
  const uint8_t* getByIndex(int32_t key, bool forceIndex) const;
  const uint8_t* getByIndexChecked(int32_t key, bool forceIndex) const { return getByIndex(key, forceIndex); }
  // Id of row index; -1 without ids or when index is out of range.
  int32_t getIdByIndex(int32_t index) const;
  // With ids: byIndex, key is a row index whose id is not negative; else a
  // present id. Without ids: key is a row index.
  bool hasEntry(int32_t key, bool byIndex) const;
  // Size in bytes of a row's data. Without ids: the stored size word of row key
  // (0 out of range). With ids (key an id, or a row index when byIndex): the
  // next row's data offset minus the row's, the end offset for the last row;
  // 0 when absent or, by index, when the row's id is negative.
  int32_t getSize(int32_t key, bool byIndex) const;
  // -1 when not valid, else getSize.
  int32_t getSizeChecked(int32_t key, bool byIndex) const { return m_valid ? getSize(key, byIndex) : -1; }
  // Data offset of row index from the base; 0 when index is out of range.
  int32_t getDataOffset(int32_t index) const;

  // Name of row index (kind 1: from the name block, kind 2: at its name
  // offset); null for kind 0, when not valid and for an index out of range.
  const char* getString(int32_t index) const;
  // First row whose name equals name exactly: its id with ids, its index
  // without; -1 when not valid, for kind 0 or when absent.
  int32_t findIndexByName(const char* name) const;
  // Row index (never the id) of the row with that name; -1 when not valid, for
  // kind 0 or when absent. Kind 1 walks the name block; kind 2 bisects rows
  // sorted by name, comparing first characters as signed bytes and only when
  // they are equal the whole names as unsigned bytes: the tables were sorted to
  // match, so a name starting with a byte of 0x80 or more sorts before "A".
  int32_t findIndexByNameSorted(const char* name) const;
  // getByIndex(findIndexByName(name), false); null when not valid, for kind 0
  // or when absent.
  const uint8_t* getByName(const char* name) const;

  // Row count stored at a base of size bytes; 0 for null or fewer than 4 bytes.
  static int32_t readCount(const void* base, int64_t size);
  // End offset stored in a header of size bytes; 0 for null or a short header.
  static uint32_t readEndOffset(const void* header, int64_t size);

 private:
  int32_t rowWord(int32_t index, int32_t word) const;
  int32_t searchId(int32_t id) const;

  const uint8_t* m_header = nullptr;
  const uint8_t* m_base = nullptr;
  const uint8_t* m_rows = nullptr;  // first row (8- or 12-byte rows by kind)
  uint32_t m_endOffset = 0;
  int32_t m_count = 0;
  int32_t m_rowSize = 0;
  int32_t m_kind = 0;
  int32_t m_minId = -1;
  int32_t m_maxId = -1;
  bool m_hasIds = false;
  bool m_valid = false;
};

#include "system/file/offs3.h"

#include <bit>
#include <climits>
#include <cstddef>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "containers are read in place as little-endian");

namespace {

constexpr int64_t kHeaderSize = sizeof(Offs3Header);
constexpr int64_t kBaseOffset = offsetof(Offs3Header, count);

// Containers sit at any offset inside other containers, so words are read
// without assuming alignment.
inline int32_t loadI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

inline uint32_t loadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

// Order of the sorted-name tables: first characters as signed bytes, then the
// whole names as unsigned bytes.
int32_t compareSortedName(const char* a, const char* b) {
  const auto a0 = static_cast<signed char>(a[0]);
  const auto b0 = static_cast<signed char>(b[0]);
  if (a0 != b0) return a0 < b0 ? -1 : 1;
  const auto* ua = reinterpret_cast<const unsigned char*>(a);
  const auto* ub = reinterpret_cast<const unsigned char*>(b);
  while (*ua != 0 && *ua == *ub) {
    ++ua;
    ++ub;
  }
  if (*ua == *ub) return 0;
  return *ua < *ub ? -1 : 1;
}

}  // namespace

bool isOffs3Data(const void* buffer, int64_t size) {
  return buffer != nullptr && size >= 4 && std::memcmp(buffer, "OFS3", 4) == 0;
}

COffs3::COffs3(const void* header, int64_t size) {
  if (header != nullptr) parse(header, size);
}

void COffs3::reset() {
  m_header = nullptr;
  m_base = nullptr;
  m_rows = nullptr;
  m_endOffset = 0;
  m_count = 0;
  m_rowSize = 0;
  m_kind = 0;
  m_hasIds = false;
  m_valid = false;
}

bool COffs3::parse(const void* header, int64_t size) {
  reset();
  if (header == nullptr || size < kHeaderSize) return false;
  const auto* bytes = static_cast<const uint8_t*>(header);
  Offs3Header h;
  std::memcpy(&h, bytes, sizeof(h));
  if (std::memcmp(h.magic, "OFS3", 4) != 0) return false;
  if (h.kind > kOffs3NameColumn) return false;
  const int64_t rowSize = h.kind == kOffs3NameColumn ? sizeof(Offs3Row12) : sizeof(Offs3Row8);
  if (h.count < 0 || h.count * rowSize > size - kHeaderSize) return false;

  // Everything below is measured from the base, like the offsets in the rows.
  const uint8_t* base = bytes + kBaseOffset;
  const int64_t baseSize = size - kBaseOffset;
  const int64_t rowsEnd = (kHeaderSize - kBaseOffset) + h.count * rowSize;
  const int64_t end = h.endOffset;
  // Offsets and sizes are signed 32-bit: a data area past that is not addressable.
  if (end < rowsEnd || end > baseSize || end > INT32_MAX) return false;

  const bool ids = h.idFlag != 0;
  const uint8_t* rows = bytes + kHeaderSize;
  // A name at offset o is terminated inside the buffer when some NUL lies at o
  // or after it: one scan for the last NUL makes every name check constant time.
  int64_t lastNul = -1;
  if (h.kind == kOffs3NameColumn) {
    const void* nul = memrchr(base, 0, static_cast<size_t>(baseSize));
    if (nul != nullptr) lastNul = static_cast<const uint8_t*>(nul) - base;
  }
  int32_t prevId = 0;
  int64_t prevOffset = 0;
  for (int32_t i = 0; i < h.count; ++i) {
    const uint8_t* row = rows + i * rowSize;
    const int64_t offset = loadI32(row + offsetof(Offs3Row8, dataOffset));
    const int32_t word = loadI32(row + offsetof(Offs3Row8, idOrSize));
    if (ids) {
      // Sizes follow from the next row's offset: the blocks must lie in row
      // order inside the data area, and the search needs ascending ids.
      if (offset < rowsEnd || offset > end) return false;
      if (i > 0 && (word <= prevId || offset < prevOffset)) return false;
      prevId = word;
      prevOffset = offset;
    } else if (offset != 0) {
      if (offset < rowsEnd || word < 0 || offset + word > end) return false;
    }
    if (h.kind == kOffs3NameColumn) {
      const int64_t name = loadU32(row + offsetof(Offs3Row12, nameOffset));
      if (name < rowsEnd || name > lastNul) return false;
    }
  }
  // getCount answers maxId + 1 slots, which must stay representable.
  if (ids && h.count > 0 && prevId == INT32_MAX) return false;
  if (h.kind == kOffs3NameBlock) {
    int64_t at = end;
    for (int32_t i = 0; i < h.count; ++i) {
      const void* nul = at < baseSize ? std::memchr(base + at, 0, static_cast<size_t>(baseSize - at)) : nullptr;
      if (nul == nullptr) return false;
      at = static_cast<const uint8_t*>(nul) - base + 1;
    }
  }

  m_header = bytes;
  m_base = base;
  m_rows = rows;
  m_endOffset = h.endOffset;
  m_count = h.count;
  m_rowSize = static_cast<int32_t>(rowSize);
  m_kind = h.kind;
  m_hasIds = ids;
  m_minId = -1;
  m_maxId = -1;
  if (ids && h.count > 0) {
    m_minId = rowWord(0, 1);
    m_maxId = rowWord(h.count - 1, 1);
  }
  m_valid = true;
  return true;
}

int32_t COffs3::rowWord(int32_t index, int32_t word) const {
  return loadI32(m_rows + static_cast<int64_t>(index) * m_rowSize + word * 4);
}

int32_t COffs3::getCount(bool forceIndex) const {
  if (!m_valid) return -1;
  if (m_hasIds && !forceIndex) return m_maxId + 1;
  return m_count;
}

int32_t COffs3::searchId(int32_t id) const {
  // First and last rows first (tables are often probed at their ends), then a
  // bisection for the last row whose id is not above the one sought. parse
  // checked that ids ascend strictly, so that row is the one match if any; the
  // step is a conditional move rather than a branch the processor mispredicts
  // half the time.
  const int32_t last = m_count - 1;
  if (last < 0) return -1;
  if (rowWord(0, 1) == id) return 0;
  if (rowWord(last, 1) == id) return last;
  int32_t first = 0;
  int32_t length = m_count;
  while (length > 1) {
    const int32_t half = length / 2;
    first = rowWord(first + half, 1) <= id ? first + half : first;
    length -= half;
  }
  return rowWord(first, 1) == id ? first : -1;
}

int32_t COffs3::findIndexById(int32_t id) const {
  // The range test rejects most misses without touching the rows.
  if (!m_hasIds || id < m_minId || id > m_maxId) return -1;
  return searchId(id);
}

const uint8_t* COffs3::getById(int32_t id) const {
  const int32_t index = findIndexById(id);
  if (index < 0) return nullptr;
  return m_base + rowWord(index, 0);
}

const uint8_t* COffs3::getByIndex(int32_t key, bool forceIndex) const {
  if (!m_valid) return nullptr;
  if (m_hasIds && !forceIndex) return getById(key);
  if (key < 0 || key >= m_count) return nullptr;
  const int32_t offset = rowWord(key, 0);
  return offset == 0 ? nullptr : m_base + offset;
}

int32_t COffs3::getIdByIndex(int32_t index) const {
  if (!m_hasIds || index < 0 || index >= m_count) return -1;
  return rowWord(index, 1);
}

bool COffs3::hasEntry(int32_t key, bool byIndex) const {
  if (m_hasIds && !byIndex) return findIndexById(key) >= 0;
  if (key < 0 || key >= m_count) return false;
  return !m_hasIds || rowWord(key, 1) >= 0;
}

int32_t COffs3::getSize(int32_t key, bool byIndex) const {
  if (!m_hasIds) {
    if (key < 0 || key >= m_count) return 0;
    return rowWord(key, 1);
  }
  if (byIndex) {
    if (key < 0 || key >= m_count) return 0;
    key = rowWord(key, 1);
    if (key < 0) return 0;
  }
  if (m_count == 0) return 0;
  if (key == m_maxId) return static_cast<int32_t>(m_endOffset) - rowWord(m_count - 1, 0);
  const int32_t index = findIndexById(key);
  if (index < 0) return 0;
  return rowWord(index + 1, 0) - rowWord(index, 0);
}

int32_t COffs3::getDataOffset(int32_t index) const {
  if (index < 0 || index >= m_count) return 0;
  return rowWord(index, 0);
}

const char* COffs3::getString(int32_t index) const {
  if (!m_valid || index < 0 || index >= m_count) return nullptr;
  if (m_kind == kOffs3NameColumn) {
    return reinterpret_cast<const char*>(m_base + static_cast<uint32_t>(rowWord(index, 2)));
  }
  if (m_kind != kOffs3NameBlock) return nullptr;
  const char* name = reinterpret_cast<const char*>(m_base + m_endOffset);
  for (int32_t i = 0; i < index; ++i) name += std::strlen(name) + 1;
  return name;
}

int32_t COffs3::findIndexByName(const char* name) const {
  if (!m_valid || name == nullptr || m_kind == kOffs3Plain) return -1;
  const char* rowName = m_kind == kOffs3NameBlock ? reinterpret_cast<const char*>(m_base + m_endOffset) : nullptr;
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_kind == kOffs3NameColumn) rowName = getString(i);
    if (std::strcmp(rowName, name) == 0) return m_hasIds ? rowWord(i, 1) : i;
    if (m_kind == kOffs3NameBlock) rowName += std::strlen(rowName) + 1;
  }
  return -1;
}

int32_t COffs3::findIndexByNameSorted(const char* name) const {
  if (!m_valid || name == nullptr) return -1;
  if (m_kind == kOffs3NameBlock) {
    const char* rowName = reinterpret_cast<const char*>(m_base + m_endOffset);
    for (int32_t i = 0; i < m_count; ++i) {
      if (std::strcmp(rowName, name) == 0) return i;
      rowName += std::strlen(rowName) + 1;
    }
    return -1;
  }
  if (m_kind != kOffs3NameColumn) return -1;
  int32_t lo = 0;
  int32_t hi = m_count - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t c = compareSortedName(name, getString(mid));
    if (c == 0) return mid;
    if (c < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return -1;
}

const uint8_t* COffs3::getByName(const char* name) const {
  if (!m_valid || m_kind == kOffs3Plain) return nullptr;
  const int32_t key = findIndexByName(name);
  if (key == -1) return nullptr;
  return getByIndex(key, false);
}

int32_t COffs3::readCount(const void* base, int64_t size) {
  if (base == nullptr || size < 4) return 0;
  return loadI32(static_cast<const uint8_t*>(base));
}

uint32_t COffs3::readEndOffset(const void* header, int64_t size) {
  if (header == nullptr || size < static_cast<int64_t>(offsetof(Offs3Header, count))) return 0;
  return loadU32(static_cast<const uint8_t*>(header) + offsetof(Offs3Header, endOffset));
}

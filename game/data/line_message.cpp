#include "game/data/line_message.h"

#include <atomic>
#include <cstring>
#include <iterator>

#include "game/data/sys_tables.h"

namespace {

constexpr int32_t kSpeakerKinds[] = {0, 73, 74, 75, 81, 82, 83};
constexpr int32_t kSpeakerColumns[] = {0, 89, 90, 91, 99, 100, 101};

// Character ids by column: the position in this list is the column (-1 holes
// are columns no fixed id uses: 41 is character 50 once grown up).
constexpr int32_t kColumnCharacters[] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,  13,  14,  15,   16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
    27, 28, 29, 30, 40, 50, 51, 52, 53, 54, 55, 100, 101, 102, 1010, -1, 80, 60, 61, 62, 63, 64, 65, 66, 67,
};
constexpr int32_t kGrownCharacter = 50;
constexpr int32_t kGrownColumn = 41;
constexpr int32_t kProfileColumnBase = 89;
constexpr int32_t kProfileKinds = 20;

LineCharacterQueries g_queries;

int32_t defaultRandomBelow(int32_t count) {
  static std::atomic<uint32_t> state{0x9E3779B9u};
  uint32_t x = state.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = x;
    next ^= next << 13;
    next ^= next >> 17;
    next ^= next << 5;
  } while (!state.compare_exchange_weak(x, next, std::memory_order_relaxed));
  return static_cast<int32_t>(next % static_cast<uint32_t>(count));
}

int32_t columnOfCharacter(int32_t character) {
  for (int32_t column = 0; column < static_cast<int32_t>(std::size(kColumnCharacters)); ++column) {
    if (kColumnCharacters[column] != character)
      continue;
    if (character == kGrownCharacter && g_queries.level != nullptr && g_queries.level(character) >= 2)
      return kGrownColumn;
    return column;
  }
  if (character == 1100)
    return 1;
  if ((character >= 1000 && character <= 1003) || character == 1090)
    return 9;
  if (character == 48801)
    return 40;
  if (g_queries.profileKind != nullptr) {
    const int32_t kind = g_queries.profileKind(character);
    if (kind >= 0 && kind < kProfileKinds)
      return kProfileColumnBase + kind;
  }
  return -1;
}

// The record at index (records are read by copy: the table may sit at any alignment).
LINE_MSG_DATA recordAt(const uint8_t* table, int32_t index) {
  LINE_MSG_DATA record;
  std::memcpy(&record, table + static_cast<size_t>(index) * sizeof(LINE_MSG_DATA), sizeof record);
  return record;
}

uint32_t keyAt(const uint8_t* table, int32_t index) {
  uint32_t key;
  std::memcpy(&key, table + static_cast<size_t>(index) * sizeof(LINE_MSG_DATA), sizeof key);
  return key;
}

int16_t positionAt(const uint8_t* table, int32_t index) {
  int16_t position;
  std::memcpy(&position, table + static_cast<size_t>(index) * sizeof(LINE_MSG_DATA) + 4, sizeof position);
  return position;
}

} // namespace

void setLineCharacterQueries(const LineCharacterQueries& queries) { g_queries = queries; }

int32_t getLineSpeakerColumnIndex(int32_t kind) {
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kSpeakerKinds)); ++i)
    if (kSpeakerKinds[i] == kind)
      return i;
  return -1;
}

int32_t getLineColumn(int32_t character, int32_t speakerKind) {
  const int32_t speaker = speakerKind >= 0 ? getLineSpeakerColumnIndex(speakerKind) : -1;
  return speaker >= 0 ? kSpeakerColumns[speaker] : columnOfCharacter(character);
}

int32_t getLineMessageId(int32_t character, int32_t key, uint32_t* value, bool pickVariant, int32_t speakerKind) {
  const int32_t column = getLineColumn(character, speakerKind);
  if (column < 0)
    return 0;
  const uint8_t* table = getSysTable(kLineMsgTable);
  if (table == nullptr || sysTableSize[kLineMsgTable] <= 0)
    return 0;
  const int32_t count = sysTableSize[kLineMsgTable] / static_cast<int32_t>(sizeof(LINE_MSG_DATA));
  const uint32_t wanted = static_cast<uint32_t>(key < 0 ? 0 : key);

  int32_t low = 0;
  int32_t high = count;
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    if (keyAt(table, middle) < wanted)
      low = middle + 1;
    else
      high = middle;
  }
  if (low >= count || keyAt(table, low) != wanted)
    return 0;
  int32_t index = low;

  const int16_t position = positionAt(table, index);
  if (pickVariant && position >= 0 && position <= index) {
    const int32_t start = index - position;
    int32_t variants = 0;
    while (variants < kLineMaxVariants && start + variants < count && positionAt(table, start + variants) == variants)
      ++variants;
    if (variants > 0) {
      const int32_t pick = g_queries.randomBelow != nullptr ? g_queries.randomBelow(variants) : defaultRandomBelow(variants);
      index = start + (pick >= 0 && pick < variants ? pick : 0);
    }
  }
  const LINE_MSG_DATA record = recordAt(table, index);
  if (value != nullptr)
    *value = record.value;
  return static_cast<int32_t>(record.messageIds[column]);
}

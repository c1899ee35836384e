#include "engine/cluster/packed_fixup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/core/tty.h"

namespace Radad::PSerialization::PBinary {
namespace {

using Bytes = std::vector<uint8_t>;

// Collects messages while installed.
class MessageLog : public PTTYCallback {
public:
  MessageLog() { ttySetCallback(this); }
  ~MessageLog() override { ttySetCallback(nullptr); }
  int32_t print(uint32_t level, const char* text) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_messages.push_back(std::to_string(level) + ":" + text);
    return 0;
  }
  std::mutex m_lock;
  std::vector<std::string> m_messages;
};

// Appends a packed unsigned.
void appendNumber(Bytes& out, uint32_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

// The table in a heap block of exactly its size, so that a read past its end
// is an address-sanitizer report.
struct Table {
  explicit Table(const Bytes& bytes) : m_size(bytes.size()), m_bytes(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]) {
    if (!bytes.empty())
      std::memcpy(m_bytes.get(), bytes.data(), bytes.size());
  }
  PPackedFixupCursor cursor() const { return {m_bytes.get(), m_bytes.get(), m_bytes.get() + m_size}; }
  size_t m_size;
  std::unique_ptr<uint8_t[]> m_bytes;
};

template <class Record>
struct Decoded {
  PResult m_result = 0;
  size_t m_consumed = 0;
  std::vector<Record> m_records;
};

// Decodes one list from bytes into exactly recordCount records.
Decoded<PPointerFixup> decodePointers(const Bytes& bytes, uint32_t recordCount, uint32_t objectCount) {
  Table table(bytes);
  PPackedFixupCursor cursor = table.cursor();
  Decoded<PPointerFixup> out;
  auto records = std::make_unique<PPointerFixup[]>(recordCount);
  out.m_result = unpackPointerFixups(cursor, records.get(), recordCount, objectCount);
  out.m_consumed = static_cast<size_t>(cursor.m_position - cursor.m_begin);
  out.m_records.assign(records.get(), records.get() + recordCount);
  return out;
}

Decoded<PArrayFixup> decodeArrays(const Bytes& bytes, uint32_t recordCount, uint32_t objectCount) {
  Table table(bytes);
  PPackedFixupCursor cursor = table.cursor();
  Decoded<PArrayFixup> out;
  auto records = std::make_unique<PArrayFixup[]>(recordCount);
  out.m_result = unpackArrayFixups(cursor, records.get(), recordCount, objectCount);
  out.m_consumed = static_cast<size_t>(cursor.m_position - cursor.m_begin);
  out.m_records.assign(records.get(), records.get() + recordCount);
  return out;
}

std::string describe(const PPointerFixup& r) {
  char text[160];
  std::snprintf(text, sizeof text, "{member %08X obj %u target %u list %u offset %u element %u user %08X}", r.m_member,
                r.m_objectIndex, r.m_targetObjectIndex, r.m_targetListIndex, r.m_targetOffset, r.m_elementIndex,
                r.m_userFixupIndex);
  return text;
}

std::string describe(const PArrayFixup& r) {
  char text[96];
  std::snprintf(text, sizeof text, "{member %08X obj %u count %u offset %u}", r.m_member, r.m_objectIndex,
                r.m_elementCount, r.m_dataOffset);
  return text;
}

template <class Record>
std::string describeAll(const std::vector<Record>& records) {
  std::string text;
  for (const Record& r : records)
    text += describe(r) + "\n";
  return text;
}

constexpr uint32_t kNone = kNoUserFixup;

PPointerFixup ptr(uint32_t member, uint32_t object, uint32_t target, uint32_t list, uint32_t offset = 0,
                  uint32_t element = 0, uint32_t user = kNone) {
  return {member, object, target, list, offset, element, user};
}

struct PointerCase {
  const char* m_name;
  Bytes m_bytes;
  uint32_t m_objects;
  std::vector<PPointerFixup> m_expected;
  size_t m_consumed;
  std::vector<std::string> m_messages;
};

TEST(PackedPointerFixups, DecodesReferenceStreams) {
  const std::vector<PointerCase> cases = {
      {"each object, shared flags",
       {0x58, 0x04, 0x00, 0x01, 0x01, 0x01, 0x02, 0x01},
       3,
       {ptr(2, 0, 0, 1), ptr(2, 1, 1, 1), ptr(2, 2, 2, 1)},
       8,
       {}},
      {"shared values: bitmap then listed",
       {0x49, 0x00, 0x04, 0x01, 0x05, 0x02, 0x00, 0x03, 0x00, 0x02, 0x01, 0x03},
       4,
       {ptr(0, 0, 0, 0, 0, 0, 0), ptr(0, 2, 0, 0, 0, 0, 0), ptr(0, 1, 3, 0), ptr(0, 3, 3, 0)},
       12,
       {}},
      {"shared values: unknown sub-kind after its value set",
       {0x59, 0x00, 0x05, 0x00, 0x00, 0x02, 0x01, 0x00, 0x01, 0x00},
       1,
       {ptr(0, 0, 1, 0)},
       10,
       {"3:Unexpected unpacking value for group'1'\n"}},
      // User fix-up value 1: index 0 and no target fields; 0: the target fields follow.
      {"user fix-up values",
       {0x05, 0x21, 0x02, 0x00, 0x01, 0x07, 0x01, 0x00, 0x04, 0x09, 0x03, 0x06},
       2,
       {ptr(0x80000010, 0, 0, 0, 0, 7, 0), ptr(0x80000010, 1, 4, 9, 3, 6)},
       12,
       {}},
      {"shared target list, listed objects in list order",
       {0x7A, 0x06, 0x05, 0x02, 0x02, 0x00, 0x0A, 0x0B},
       3,
       {ptr(3, 2, 10, 5), ptr(3, 0, 11, 5)},
       8,
       {}},
      {"group kind 7 makes nothing",
       {0x2F, 0x02, 0x09, 0x1E, 0x08, 0x00, 0x00, 0x01, 0x01, 0x02, 0x03},
       4,
       {ptr(4, 0, 1, 2, 3)},
       11,
       {"3:Unexpected unpacking value '7'\n"}},
      {"progression wraps at 32 bits",
       {0x5E, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x02, 0x02, 0x07, 0x00, 0x08, 0x00},
       4,
       {ptr(0, 0xFFFFFFFF, 7, 0), ptr(0, 1, 8, 0)},
       13,
       {}},
      {"progression with step 0 repeats the object",
       {0x5E, 0x00, 0x02, 0x00, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00},
       4,
       {ptr(0, 2, 1, 0), ptr(0, 2, 2, 0), ptr(0, 2, 3, 0)},
       11,
       {}},
  };
  for (const PointerCase& c : cases) {
    SCOPED_TRACE(c.m_name);
    MessageLog log;
    const auto out = decodePointers(c.m_bytes, static_cast<uint32_t>(c.m_expected.size()), c.m_objects);
    EXPECT_EQ(out.m_result, kResultOk);
    EXPECT_EQ(out.m_consumed, c.m_consumed);
    EXPECT_EQ(describeAll(out.m_records), describeAll(c.m_expected));
    EXPECT_EQ(log.m_messages, c.m_messages);
  }
}

struct ArrayCase {
  const char* m_name;
  Bytes m_bytes;
  uint32_t m_objects;
  std::vector<PArrayFixup> m_expected;
  size_t m_consumed;
  std::vector<std::string> m_messages;
};

TEST(PackedArrayFixups, DecodesReferenceStreams) {
  const std::vector<ArrayCase> cases = {
      {"each object", {0x00, 0x02, 0x03, 0x00, 0x02, 0x0C}, 2, {{1, 0, 3, 0}, {1, 1, 2, 12}}, 6, {}},
      {"explicit record of a one-object list has no index", {0x0D, 0x00, 0x01, 0x10}, 1, {{0, 0, 0, 16}}, 4, {}},
      {"group kind 7 reported, then explicit records",
       {0x07, 0x00, 0x05, 0x00, 0x01, 0x01, 0x02, 0x03},
       2,
       {{0, 1, 2, 3}},
       8,
       {"3:Unexpected unpacking value '7'\n"}},
      {"listed objects of a one-object list carry their index",
       {0x0A, 0x00, 0x01, 0x00, 0x05},
       1,
       {{0, 0, 0, 5}},
       5,
       {}},
      {"all but listed, one-byte indices", {0x0B, 0x02, 0x02, 0x00, 0x02, 0x04, 0x08}, 4, {{1, 1, 0, 4}, {1, 3, 0, 8}}, 7, {}},
      {"all but listed with none excluded", {0x0B, 0x00, 0x00, 0x01, 0x02, 0x03}, 3, {{0, 0, 0, 1}, {0, 1, 0, 2}, {0, 2, 0, 3}}, 6, {}},
      // Everything excluded: no records and no value sets; the next group follows.
      {"all but listed with every object excluded",
       {0x0B, 0x00, 0x02, 0x00, 0x01, 0x0D, 0x00, 0x01, 0x01, 0x09},
       2,
       {{0, 1, 0, 9}},
       10,
       {}},
      // 9 objects: two bitmap bytes; only bit 0 of the second can select.
      {"bitmap of nine objects",
       {0x0C, 0x00, 0x01, 0xFF, 0x0A, 0x0B},
       9,
       {{0, 0, 0, 10}, {0, 8, 0, 11}},
       6,
       {}},
      {"byte-offset member", {0x08, 0x21, 0x07}, 1, {{0x80000010, 0, 0, 7}}, 3, {}},
      {"overlong numbers keep their low 32 bits",
       {0x08, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x83, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
       2,
       {{0, 0, 0, 0xFFFFFFFF}, {0, 1, 0, 3}},
       14,
       {}},
      {"multi-byte numbers", {0x05, 0x00, 0x01, 0xAC, 0x02, 0xFF, 0x00, 0x80, 0x80, 0x04}, 1000, {{0, 300, 127, 0x10000}}, 10, {}},
      {"shared values: all-but-listed and progression sub-groups",
       {0x01, 0x02, 0x03, 0x03, 0x04, 0x01, 0x01, 0x06, 0x00, 0x03, 0x01, 0x01, 0x01},
       3,
       {{1, 0, 3, 4}, {1, 2, 3, 4}, {1, 1, 0, 3}},
       13,
       {}},
  };
  for (const ArrayCase& c : cases) {
    SCOPED_TRACE(c.m_name);
    MessageLog log;
    const auto out = decodeArrays(c.m_bytes, static_cast<uint32_t>(c.m_expected.size()), c.m_objects);
    EXPECT_EQ(out.m_result, kResultOk);
    EXPECT_EQ(out.m_consumed, c.m_consumed);
    EXPECT_EQ(describeAll(out.m_records), describeAll(c.m_expected));
    EXPECT_EQ(log.m_messages, c.m_messages);
  }
}

TEST(PackedArrayFixups, SelectionIndexWidthFollowsObjectCount) {
  // Below 256 objects an index is one byte; from 256 it is a packed number.
  const Bytes narrow = {0x0A, 0x00, 0x02, 0xFE, 0x80, 0x01, 0x02};
  auto out = decodeArrays(narrow, 2, 255);
  ASSERT_EQ(out.m_result, kResultOk);
  EXPECT_EQ(out.m_consumed, narrow.size());
  EXPECT_EQ(describeAll(out.m_records), describeAll(std::vector<PArrayFixup>{{0, 254, 0, 1}, {0, 128, 0, 2}}));

  const Bytes wide = {0x0A, 0x00, 0x02, 0xFF, 0x01, 0x05, 0x01, 0x02};
  out = decodeArrays(wide, 2, 256);
  ASSERT_EQ(out.m_result, kResultOk);
  EXPECT_EQ(out.m_consumed, wide.size());
  EXPECT_EQ(describeAll(out.m_records), describeAll(std::vector<PArrayFixup>{{0, 255, 0, 1}, {0, 5, 0, 2}}));

  // Explicit records and progressions always use packed numbers.
  const Bytes explicitIndex = {0x0D, 0x00, 0x01, 0xFF, 0x01, 0x03};
  out = decodeArrays(explicitIndex, 1, 10);
  ASSERT_EQ(out.m_result, kResultOk);
  EXPECT_EQ(out.m_records[0].m_objectIndex, 255u);
}

TEST(PackedArrayFixups, ListsShareOneCursor) {
  // Three lists: 2 records, none, 1 record. The empty list consumes nothing.
  const Bytes bytes = {0x00, 0x02, 0x03, 0x00, 0x02, 0x0C, 0x0D, 0x00, 0x01, 0x10};
  Table table(bytes);
  PPackedFixupCursor cursor = table.cursor();
  PArrayFixup records[3] = {};
  ASSERT_EQ(unpackArrayFixups(cursor, records, 2, 2), kResultOk);
  EXPECT_EQ(cursor.m_position - cursor.m_begin, 6);
  ASSERT_EQ(unpackArrayFixups(cursor, records + 2, 0, 5), kResultOk);
  EXPECT_EQ(cursor.m_position - cursor.m_begin, 6);
  ASSERT_EQ(unpackArrayFixups(cursor, records + 2, 1, 1), kResultOk);
  EXPECT_EQ(cursor.m_position, cursor.m_end);
  EXPECT_EQ(records[2].m_dataOffset, 16u);
}

TEST(PackedPointerArrayFixups, DecodeLikeArrayFixups) {
  const Bytes bytes = {0x00, 0x02, 0x03, 0x00, 0x02, 0x0C};
  Table table(bytes);
  PPackedFixupCursor cursor = table.cursor();
  PPointerArrayFixup records[2] = {};
  ASSERT_EQ(unpackArrayFixups(cursor, records, 2, 2), kResultOk);
  EXPECT_EQ(records[1].m_member, 1u);
  EXPECT_EQ(records[1].m_objectIndex, 1u);
  EXPECT_EQ(records[1].m_elementCount, 2u);
  EXPECT_EQ(records[1].m_dataOffset, 12u);
}

TEST(PackedArrayFixups, LargeListRoundTrip) {
  // 1000 objects: a bitmap of every third object, then the rest by all-but-listed
  // with packed (two-byte) indices.
  const uint32_t objects = 1000;
  Bytes bytes = {0x0C, 0x00};
  Bytes bitmap((objects + 7) / 8, 0);
  for (uint32_t i = 0; i < objects; i += 3)
    bitmap[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  bytes.insert(bytes.end(), bitmap.begin(), bitmap.end());
  std::vector<PArrayFixup> expected;
  for (uint32_t i = 0; i < objects; i += 3) {
    appendNumber(bytes, i * 4);
    expected.push_back({0, i, 0, i * 4});
  }
  bytes.push_back(0x0B);
  bytes.push_back(0x02);
  appendNumber(bytes, (objects + 2) / 3);
  for (uint32_t i = 0; i < objects; i += 3)
    appendNumber(bytes, i);
  for (uint32_t i = 0; i < objects; ++i) {
    if (i % 3 != 0) {
      appendNumber(bytes, i);
      expected.push_back({1, i, 0, i});
    }
  }
  const auto out = decodeArrays(bytes, static_cast<uint32_t>(expected.size()), objects);
  ASSERT_EQ(out.m_result, kResultOk);
  EXPECT_EQ(out.m_consumed, bytes.size());
  EXPECT_EQ(describeAll(out.m_records), describeAll(expected));
}

// Every stream above must be read to its last byte: any shorter table ends
// inside a group and fails without reading past its end.
TEST(PackedFixupsMalformed, EveryTruncationFails) {
  struct Case {
    bool m_pointers;
    Bytes m_bytes;
    uint32_t m_records;
    uint32_t m_objects;
  };
  const std::vector<Case> cases = {
      {true, {0x58, 0x04, 0x00, 0x01, 0x01, 0x01, 0x02, 0x01}, 3, 3},
      {true, {0x49, 0x00, 0x04, 0x01, 0x05, 0x02, 0x00, 0x03, 0x00, 0x02, 0x01, 0x03}, 4, 4},
      {true, {0x59, 0x00, 0x05, 0x00, 0x00, 0x02, 0x01, 0x00, 0x01, 0x00}, 1, 1},
      {false, {0x00, 0x02, 0x03, 0x00, 0x02, 0x0C}, 2, 2},
      {false, {0x07, 0x00, 0x05, 0x00, 0x01, 0x01, 0x02, 0x03}, 1, 2},
      {false, {0x0C, 0x00, 0x01, 0xFF, 0x0A, 0x0B}, 2, 9},
      {false, {0x0B, 0x02, 0x02, 0x00, 0x02, 0x04, 0x08}, 2, 4},
  };
  MessageLog log;
  for (const Case& c : cases) {
    for (size_t length = 0; length < c.m_bytes.size(); ++length) {
      SCOPED_TRACE(testing::Message() << "case " << (&c - cases.data()) << " length " << length);
      const Bytes prefix(c.m_bytes.begin(), c.m_bytes.begin() + static_cast<std::ptrdiff_t>(length));
      const PResult result = c.m_pointers ? decodePointers(prefix, c.m_records, c.m_objects).m_result
                                          : decodeArrays(prefix, c.m_records, c.m_objects).m_result;
      EXPECT_EQ(result, kResultInvalidData);
    }
  }
}

TEST(PackedFixupsMalformed, RejectsWhatWouldOverrunOrLoop) {
  struct Case {
    const char* m_name;
    Bytes m_bytes;
    uint32_t m_records;
    uint32_t m_objects;
    size_t m_consumed;  // where decoding stopped
  };
  const std::vector<Case> cases = {
      {"number that never ends", {0x0D, 0x00, 0x01, 0x90, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, 1, 1, 10},
      // An overlong first number leaves the second too close to the end.
      {"overlong number, then one past the end", {0x00, 0x00, 0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x85}, 1, 1, 10},
      {"excluded indices descending", {0x0B, 0x00, 0x02, 0x02, 0x01, 0x05, 0x06}, 2, 4, 5},
      {"excluded index repeated", {0x0B, 0x00, 0x02, 0x01, 0x01, 0x05, 0x06}, 2, 4, 5},
      {"excluded index past the list", {0x0B, 0x00, 0x01, 0x04, 0x05, 0x06, 0x07}, 3, 4, 4},
      // 61 of 63 excluded: a first index of 40 would leave 40 records before it.
      {"excluded gap wider than the records left", {0x0B, 0x00, 0x3D, 0x28, 0x29}, 13, 63, 4},
      {"more excluded than objects", {0x0B, 0x00, 0x05, 0x00, 0x01, 0x02}, 1, 4, 3},
      {"each object makes more records than the list has", {0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}, 2, 3, 2},
      {"listed count past the records", {0x0A, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00}, 2, 3, 7},
      {"explicit count past the records", {0x0D, 0x00, 0x03, 0x00, 0x01, 0x01, 0x02, 0x02, 0x03}, 2, 3, 3},
      {"progression count past the records", {0x0E, 0x00, 0x00, 0x01, 0x03, 0x01, 0x02, 0x03}, 2, 3, 5},
      {"bitmap selects more than the records", {0x0C, 0x00, 0x07, 0x01, 0x02, 0x03}, 2, 3, 3},
      {"bitmap past the table's end", {0x0C, 0x00, 0xFF, 0xFF}, 2, 1000, 2},
      {"sub-group selects more than the list has", {0x01, 0x00, 0x06, 0x05, 0x00, 0x00, 0x01, 0x03}, 3, 2, 8},
      {"all-but-listed sub-group past the records", {0x01, 0x00, 0x03, 0x05, 0x00, 0x00}, 2, 3, 6},
      // Only unknown kinds and sub-kinds: decoding runs until the table ends.
      {"unknown group kinds only", {0x07, 0x00, 0x07, 0x00, 0x07, 0x00}, 1, 1, 6},
      {"unknown sub-kinds only", {0x01, 0x00, 0x05, 0x01, 0x07, 0x00, 0x00, 0x03}, 1, 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_name);
    MessageLog log;
    const auto out = decodeArrays(c.m_bytes, c.m_records, c.m_objects);
    EXPECT_EQ(out.m_result, kResultInvalidData);
    EXPECT_EQ(out.m_consumed, c.m_consumed);
    ASSERT_FALSE(log.m_messages.empty());
    EXPECT_NE(log.m_messages.back().find("1:Packed fixup table malformed at byte"), std::string::npos)
        << log.m_messages.back();
  }
}

TEST(PackedFixupsMalformed, PointerGroupsStopAtTheirRecords) {
  MessageLog log;
  // A progression of 3 records (shared target list) into a list expecting 2;
  // a target offset that runs past the table's end.
  EXPECT_EQ(decodePointers({0x7E, 0x00, 0x01, 0x00, 0x01, 0x03}, 2, 4).m_result, kResultInvalidData);
  EXPECT_EQ(decodePointers({0x0D, 0x00, 0x01, 0x00, 0x01, 0x02, 0xFF, 0xFF}, 1, 1).m_result, kResultInvalidData);
  // Records of a failed list decoded before the fault are kept; nothing past them is written.
  const auto out = decodePointers({0x5D, 0x00, 0x02, 0x00, 0x09, 0x00, 0x01}, 2, 4);
  EXPECT_EQ(out.m_result, kResultInvalidData);
  EXPECT_EQ(describe(out.m_records[0]), describe(ptr(0, 0, 9, 0)));
}

// Decodes one list with the compact decoder and puts each group's records back
// at their place.
Decoded<PPointerFixup> decodePointersCompact(const Bytes& bytes, uint32_t recordCount, uint32_t objectCount,
                                             uint32_t groupRoom) {
  Table table(bytes);
  PPackedFixupCursor cursor = table.cursor();
  auto records = std::make_unique<PPointerFixup[]>(recordCount + 1);
  auto targets = std::make_unique<uint32_t[]>(recordCount + 1);
  std::vector<PPointerFixupGroup> groups(groupRoom + 1);
  PPointerFixupSink sink;
  sink.m_records = records.get();
  sink.m_targets = targets.get();
  sink.m_groups = groups.data();
  sink.m_groupRoom = groupRoom;
  Decoded<PPointerFixup> out;
  out.m_result = unpackPointerFixupsCompact(cursor, sink, recordCount, objectCount);
  out.m_consumed = static_cast<size_t>(cursor.m_position - cursor.m_begin);
  uint32_t done = 0;
  for (uint32_t g = 0; g < sink.m_groupCount; ++g) {
    const PPointerFixupGroup& group = groups[g];
    out.m_records.insert(out.m_records.end(), records.get() + done, records.get() + group.m_recordsBefore);
    done = group.m_recordsBefore;
    uint32_t largest = 0;
    for (uint32_t k = 0; k < group.m_count; ++k) {
      PPointerFixup r = group.m_pattern;
      r.m_objectIndex = k;
      r.m_targetObjectIndex = group.m_targets[k];
      out.m_records.push_back(r);
      largest = std::max(largest, r.m_targetObjectIndex);
    }
    if (out.m_result == kResultOk) {
      EXPECT_EQ(largest, group.m_largestTarget);
    }
  }
  out.m_records.insert(out.m_records.end(), records.get() + done, records.get() + sink.m_recordCount);
  return out;
}

// The compact decoder against the plain one on random streams of "each object"
// groups it keeps compact, mixed with groups it does not (other flags, explicit
// records, listed objects), with room for none, some or all groups, and on
// damaged copies: the same result, messages and cursor, and for a decoded list
// the same records in the same order.
TEST(PackedPointerFixups, CompactGroupsGiveThePlainRecords) {
  std::mt19937 random(20240615);
  const auto number = [&random](Bytes& out) {
    const uint32_t roll = random() % 8;
    appendNumber(out, roll < 5 ? random() % 100 : roll < 7 ? random() % 100000 : static_cast<uint32_t>(random()));
  };
  uint32_t decodedLists = 0;  // both kinds of outcome must be common
  uint32_t failedLists = 0;
  for (uint32_t round = 0; round < 600; ++round) {
    const uint32_t objects = 1 + random() % (round % 3 == 0 ? 300 : 40);
    Bytes bytes;
    uint32_t records = 0;
    uint32_t compactGroups = 0;
    const uint32_t groups = 1 + random() % 5;
    for (uint32_t g = 0; g < groups; ++g) {
      const uint32_t kind = random() % 4;
      const uint32_t member = random() % 12;
      if (kind == 0) {  // each object, only the target index per record: kept compact
        bytes.insert(bytes.end(), {0x78});
        appendNumber(bytes, member * 2);
        number(bytes);
        for (uint32_t i = 0; i < objects; ++i) {
          number(bytes);
        }
        records += objects;
        ++compactGroups;
      } else if (kind == 1) {  // each object with the target list per record
        bytes.insert(bytes.end(), {0x58});
        appendNumber(bytes, member * 2);
        for (uint32_t i = 0; i < objects; ++i) {
          number(bytes);
          number(bytes);
        }
        records += objects;
      } else if (kind == 2) {  // explicit records
        const uint32_t count = random() % 5;
        bytes.insert(bytes.end(), {0x7D});
        appendNumber(bytes, member * 2);
        number(bytes);
        appendNumber(bytes, count);
        for (uint32_t k = 0; k < count; ++k) {
          if (objects != 1) {
            appendNumber(bytes, random() % objects);
          }
          number(bytes);
        }
        records += count;
      } else {  // listed objects
        const uint32_t count = random() % (objects < 4 ? objects + 1 : 4);
        bytes.insert(bytes.end(), {0x7A});
        appendNumber(bytes, member * 2);
        number(bytes);
        appendNumber(bytes, count);
        for (uint32_t k = 0; k < count; ++k) {
          if (objects >= 256) {
            appendNumber(bytes, random() % objects);
          } else {
            bytes.push_back(static_cast<uint8_t>(random() % objects));
          }
        }
        for (uint32_t k = 0; k < count; ++k) {
          number(bytes);
        }
        records += count;
      }
    }
    if (records == 0) {
      continue;
    }
    Bytes damaged = bytes;
    if (round % 2 == 1) {
      for (uint32_t k = 1 + random() % 3; k > 0; --k) {
        damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
      }
    }
    const uint32_t expected = round % 5 == 4 ? records + 1 - 2 * (random() % 2) : records;
    for (uint32_t room : {0u, 1u, compactGroups, compactGroups + 1}) {
      SCOPED_TRACE(testing::Message() << "round " << round << " room " << room);
      MessageLog plainLog;
      const auto plain = decodePointers(damaged, expected, objects);
      const std::vector<std::string> plainMessages = plainLog.m_messages;
      plainLog.m_messages.clear();
      const auto compact = decodePointersCompact(damaged, expected, objects, room);
      ASSERT_EQ(plain.m_result, compact.m_result);
      ASSERT_EQ(plain.m_consumed, compact.m_consumed);
      ASSERT_EQ(plainMessages, plainLog.m_messages);
      if (plain.m_result == kResultOk) {
        ASSERT_EQ(describeAll(plain.m_records), describeAll(compact.m_records));
      }
      (plain.m_result == kResultOk ? decodedLists : failedLists) += 1;
    }
  }
  EXPECT_GT(decodedLists, 800u);
  EXPECT_GT(failedLists, 200u);
}

// Decodes one list of array fix-ups with the compact decoder and puts each
// group's records back at their place.
Decoded<PArrayFixup> decodeArraysCompact(const Bytes& bytes, uint32_t recordCount, uint32_t objectCount,
                                         uint32_t groupRoom, bool quiet) {
  Table table(bytes);
  PPackedFixupCursor cursor = table.cursor();
  auto records = std::make_unique<PArrayFixup[]>(recordCount + 1);
  auto values = std::make_unique<uint32_t[]>(2 * (size_t{recordCount} + 1));
  std::vector<PArrayFixupGroup> groups(groupRoom + 1);
  PArrayFixupSink sink;
  sink.m_records = records.get();
  sink.m_values = values.get();
  sink.m_groups = groups.data();
  sink.m_groupRoom = groupRoom;
  Decoded<PArrayFixup> out;
  out.m_result = unpackArrayFixupsCompact(cursor, sink, recordCount, objectCount, quiet);
  out.m_consumed = static_cast<size_t>(cursor.m_position - cursor.m_begin);
  uint32_t done = 0;
  for (uint32_t g = 0; g < sink.m_groupCount; ++g) {
    const PArrayFixupGroup& group = groups[g];
    out.m_records.insert(out.m_records.end(), records.get() + done, records.get() + group.m_recordsBefore);
    done = group.m_recordsBefore;
    uint32_t largestCount = 0;
    uint32_t largestOffset = 0;
    for (uint32_t k = 0; k < group.m_count; ++k) {
      out.m_records.push_back(PArrayFixup{group.m_member, k, group.m_values[2 * k], group.m_values[2 * k + 1]});
      largestCount = std::max(largestCount, group.m_values[2 * k]);
      largestOffset = std::max(largestOffset, group.m_values[2 * k + 1]);
    }
    if (out.m_result == kResultOk) {
      EXPECT_EQ(largestCount, group.m_largestCount);
      EXPECT_EQ(largestOffset, group.m_largestOffset);
    }
  }
  out.m_records.insert(out.m_records.end(), records.get() + done, records.get() + sink.m_recordCount);
  return out;
}

// The same for array fix-ups, and both compact decoders quiet: a list the
// plain decoder decodes without a message gives the same; one that prints
// fails and prints nothing.
TEST(PackedArrayFixups, CompactGroupsGiveThePlainRecordsAndQuietDecodingPrintsNothing) {
  std::mt19937 random(20240616);
  const auto number = [&random](Bytes& out) {
    const uint32_t roll = random() % 8;
    appendNumber(out, roll < 5 ? random() % 100 : roll < 7 ? random() % 100000 : static_cast<uint32_t>(random()));
  };
  uint32_t decodedLists = 0;
  uint32_t printedLists = 0;
  for (uint32_t round = 0; round < 600; ++round) {
    const uint32_t objects = 1 + random() % (round % 3 == 0 ? 300 : 40);
    Bytes bytes;
    uint32_t records = 0;
    uint32_t compactGroups = 0;
    for (uint32_t g = 1 + random() % 4; g > 0; --g) {
      const uint32_t kind = random() % 4;
      const uint32_t member = random() % 12;
      if (kind == 0 || kind == 1) {  // each object; with element counts (kept compact) or without
        bytes.push_back(kind == 0 ? 0x00 : 0x08);
        appendNumber(bytes, member * 2);
        for (uint32_t i = 0; i < objects; ++i) {
          if (kind == 0) {
            number(bytes);
          }
          number(bytes);
        }
        records += objects;
        compactGroups += kind == 0 ? 1 : 0;
      } else if (kind == 2) {  // progression
        const uint32_t count = random() % 4;
        bytes.push_back(0x06);
        appendNumber(bytes, member * 2);
        appendNumber(bytes, random() % objects);
        appendNumber(bytes, 1);
        appendNumber(bytes, count);
        for (uint32_t k = 0; k < 2 * count; ++k) {
          number(bytes);
        }
        records += count;
      } else {  // an unknown group kind: a message, nothing made
        bytes.insert(bytes.end(), {0x07, 0x00});
      }
    }
    if (records == 0) {
      continue;
    }
    Bytes damaged = bytes;
    if (round % 2 == 1) {
      damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
    }
    for (uint32_t room : {0u, 1u, compactGroups + 1}) {
      SCOPED_TRACE(testing::Message() << "round " << round << " room " << room);
      MessageLog log;
      const auto plain = decodeArrays(damaged, records, objects);
      const std::vector<std::string> plainMessages = log.m_messages;
      log.m_messages.clear();
      const auto compact = decodeArraysCompact(damaged, records, objects, room, false);
      ASSERT_EQ(plain.m_result, compact.m_result);
      ASSERT_EQ(plain.m_consumed, compact.m_consumed);
      ASSERT_EQ(plainMessages, log.m_messages);
      if (plain.m_result == kResultOk) {
        ASSERT_EQ(describeAll(plain.m_records), describeAll(compact.m_records));
      }
      log.m_messages.clear();
      const auto quiet = decodeArraysCompact(damaged, records, objects, room, true);
      const auto quietPointers = [&] {
        Table table(damaged);
        PPackedFixupCursor cursor = table.cursor();
        std::vector<PPointerFixup> pointerRecords(records + 1);
        std::vector<uint32_t> targets(records + 1);
        std::vector<PPointerFixupGroup> pointerGroups(room + 1);
        PPointerFixupSink sink;
        sink.m_records = pointerRecords.data();
        sink.m_targets = targets.data();
        sink.m_groups = pointerGroups.data();
        sink.m_groupRoom = room;
        return unpackPointerFixupsCompact(cursor, sink, records, objects, true);
      }();
      EXPECT_TRUE(log.m_messages.empty());
      MessageLog pointerLog;
      const auto plainPointers = decodePointers(damaged, records, objects);
      if (plainMessages.empty()) {
        ASSERT_EQ(plain.m_result, quiet.m_result);
        ASSERT_EQ(plain.m_consumed, quiet.m_consumed);
        if (plain.m_result == kResultOk) {
          ASSERT_EQ(describeAll(plain.m_records), describeAll(quiet.m_records));
        }
      } else {
        ASSERT_EQ(kResultInvalidData, quiet.m_result);
      }
      EXPECT_EQ(pointerLog.m_messages.empty() ? plainPointers.m_result : kResultInvalidData, quietPointers);
      decodedLists += plain.m_result == kResultOk ? 1 : 0;
      printedLists += plainMessages.empty() ? 0 : 1;
    }
  }
  EXPECT_GT(decodedLists, 300u);
  EXPECT_GT(printedLists, 300u);
}

} // namespace
} // namespace Radad::PSerialization::PBinary

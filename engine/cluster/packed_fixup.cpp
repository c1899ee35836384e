#include "engine/cluster/packed_fixup.h"

#include <algorithm>
#include <type_traits>

#include "engine/core/tty.h"

namespace Radad::PSerialization::PBinary {

namespace {

// Group header byte: bits 0-2 the kind, then the flags below; bit 7 is unused.
constexpr uint32_t kKindMask = 0x07;
constexpr uint32_t kFlagMask = 0x78;
constexpr uint32_t kNoElement = 0x08;         // no element index (pointers) or element count (arrays)
constexpr uint32_t kNoUserFixupFlag = 0x10;   // pointers only: every record points inside the cluster
constexpr uint32_t kSharedTargetList = 0x20;  // pointers only: the target list follows the member, once
constexpr uint32_t kNoTargetOffset = 0x40;    // pointers only: target offsets stay 0

enum GroupKind : uint32_t {
  kEachObject = 0,
  kSharedValues = 1,
  kListedObjects = 2,
  kAllButListed = 3,
  kObjectBitmap = 4,
  kExplicitRecords = 5,
  kProgression = 6,
};

// Object selections write one byte per index in lists of fewer objects.
constexpr uint32_t kWideIndexObjectCount = 256;

// Reads the packed stream; every read is checked against the table's end.
// A failed read names the problem for the message.
class PackedReader {
public:
  PackedReader(const uint8_t* position, const uint8_t* end) : m_position(position), m_end(end) {}

  bool fail(const char* problem) {
    m_problem = problem;
    return false;
  }

  bool readByte(uint32_t& value) {
    if (m_position == m_end) [[unlikely]]
      return fail("table ends inside a group");
    value = *m_position++;
    return true;
  }

  // Base-128 groups, least significant first; bits above 31 are dropped.
  // Inlined everywhere: it is the decoders' inner loop.
  [[gnu::always_inline]] bool readNumber(uint32_t& value) {
    if (m_position == m_end) [[unlikely]]
      return fail("table ends inside a group");
    uint32_t byte = *m_position++;
    if (byte < 0x80) [[likely]] {
      value = byte;
      return true;
    }
    uint32_t result = byte & 0x7F;
    if (m_end - m_position >= 4) [[likely]] {
      // Far enough from the end for a number of five bytes: no bounds checks
      // up to the fifth. A branch per byte, not a branch-free gather: the
      // predicted length lets the next number's load start at once.
      const uint8_t* p = m_position;
      result |= (p[0] & 0x7Fu) << 7;
      if (p[0] < 0x80) {
        m_position = p + 1;
        value = result;
        return true;
      }
      result |= (p[1] & 0x7Fu) << 14;
      if (p[1] < 0x80) {
        m_position = p + 2;
        value = result;
        return true;
      }
      result |= (p[2] & 0x7Fu) << 21;
      if (p[2] < 0x80) {
        m_position = p + 3;
        value = result;
        return true;
      }
      result |= static_cast<uint32_t>(p[3]) << 28;  // bits above 31 drop out
      m_position = p + 4;
      if (p[3] < 0x80) {
        value = result;
        return true;
      }
      // Groups past the fifth add nothing to a 32-bit value.
      do {
        if (m_position == m_end) [[unlikely]]
          return fail("number runs past the table's end");
        byte = *m_position++;
      } while (byte & 0x80);
      value = result;
      return true;
    }
    uint32_t shift = 7;
    do {
      if (m_position == m_end) [[unlikely]]
        return fail("number runs past the table's end");
      byte = *m_position++;
      if (shift < 32) {
        result |= (byte & 0x7F) << shift;
        shift += 7;
      }
    } while (byte & 0x80);
    value = result;
    return true;
  }

  // Moves over count bytes and returns where they start; null when they do
  // not fit in the table.
  const uint8_t* skip(uint64_t count) {
    if (count > static_cast<uint64_t>(m_end - m_position)) {
      fail("object bitmap runs past the table's end");
      return nullptr;
    }
    const uint8_t* start = m_position;
    m_position += count;
    return start;
  }

  const uint8_t* m_position;
  const uint8_t* m_end;
  const char* m_problem = nullptr;
};

// Rotated left by one when written, so that the byte-offset flag costs one bit.
uint32_t unrotateMember(uint32_t stored) {
  return (stored >> 1) | (stored << 31);
}

// The pointer fix-up record: group template and value set. Value sets are
// read with the group's flags as template arguments: a group's records all
// have the same layout, so the tests leave the per-record loop.
struct PointerCoding {
  using Record = PPointerFixup;
  static constexpr uint32_t kUsedFlags = kNoElement | kNoUserFixupFlag | kSharedTargetList | kNoTargetOffset;

  // Groups of this layout can be kept compact: the target index per record.
  using Sink = PPointerFixupSink;
  static constexpr bool kCompacts = true;
  static constexpr uint32_t kCompactFlags = kNoElement | kNoUserFixupFlag | kSharedTargetList | kNoTargetOffset;
  static constexpr uint32_t kValuesPerRecord = 1;
  static uint32_t* values(Sink& sink) { return sink.m_targets; }

  static bool readCompact(PackedReader& reader, uint32_t* targets, uint32_t count, const Record& group,
                          uint32_t recordsBefore, Sink& sink) {
    bool ok = true;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t target;
      if (!reader.readNumber(target)) [[unlikely]] {
        ok = false;
        break;
      }
      targets[i] = target;
      largest = std::max(largest, target);
    }
    sink.m_groups[sink.m_groupCount++] = PPointerFixupGroup{group, recordsBefore, count, targets, largest};
    return ok;
  }

  static Record makeTemplate(uint32_t member) { return Record{member, 0, 0, 0, 0, 0, kNoUserFixup}; }

  static bool readGroupFields(PackedReader& reader, uint32_t flags, Record& group) {
    return (flags & kSharedTargetList) == 0 || reader.readNumber(group.m_targetListIndex);
  }

  template <uint32_t Flags>
  [[gnu::always_inline]] static bool readValues(PackedReader& reader, Record& record) {
    bool targetFields = true;
    if constexpr ((Flags & kNoUserFixupFlag) == 0) {
      uint32_t user;
      if (!reader.readNumber(user))
        return false;
      record.m_userFixupIndex = user - 1;  // 0 wraps to kNoUserFixup
      targetFields = user == 0;
    }
    if (targetFields) {
      if (!reader.readNumber(record.m_targetObjectIndex))
        return false;
      if constexpr ((Flags & kSharedTargetList) == 0) {
        if (!reader.readNumber(record.m_targetListIndex))
          return false;
      }
      if constexpr ((Flags & kNoTargetOffset) == 0) {
        if (!reader.readNumber(record.m_targetOffset))
          return false;
      }
    }
    if constexpr ((Flags & kNoElement) == 0)
      return reader.readNumber(record.m_elementIndex);
    return true;
  }
};

// The array and pointer-array fix-up records, packed alike.
template <class R>
struct ArrayCoding {
  using Record = R;
  static constexpr uint32_t kUsedFlags = kNoElement;

  // Array fix-ups with an element count and a data offset per record can be kept compact.
  using Sink = PArrayFixupSink;
  static constexpr bool kCompacts = std::is_same_v<R, PArrayFixup>;
  static constexpr uint32_t kCompactFlags = 0;
  static constexpr uint32_t kValuesPerRecord = 2;
  static uint32_t* values(Sink& sink) { return sink.m_values; }

  static bool readCompact(PackedReader& reader, uint32_t* values, uint32_t count, const Record& group,
                          uint32_t recordsBefore, Sink& sink) {
    bool ok = true;
    uint32_t largestCount = 0;
    uint32_t largestOffset = 0;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t elements;
      uint32_t offset;
      if (!reader.readNumber(elements) || !reader.readNumber(offset)) [[unlikely]] {
        ok = false;
        break;
      }
      values[2 * i] = elements;
      values[2 * i + 1] = offset;
      largestCount = std::max(largestCount, elements);
      largestOffset = std::max(largestOffset, offset);
    }
    sink.m_groups[sink.m_groupCount++] =
        PArrayFixupGroup{group.m_member, recordsBefore, count, values, largestCount, largestOffset};
    return ok;
  }

  static Record makeTemplate(uint32_t member) { return Record{member, 0, 0, 0}; }

  static bool readGroupFields(PackedReader&, uint32_t, Record&) { return true; }

  template <uint32_t Flags>
  [[gnu::always_inline]] static bool readValues(PackedReader& reader, Record& record) {
    if constexpr ((Flags & kNoElement) == 0) {
      if (!reader.readNumber(record.m_elementCount))
        return false;
    }
    return reader.readNumber(record.m_dataOffset);
  }
};

// Calls fn with the flags as a compile-time constant (only the flags the
// coding looks at).
template <class Coding, uint32_t Flags = 0, class Fn>
bool withFlags(uint32_t flags, Fn&& fn) {
  if constexpr (Flags > kFlagMask) {
    return false;  // not reached: flags are masked with kUsedFlags
  } else if constexpr ((Flags & ~Coding::kUsedFlags) != 0) {
    return withFlags<Coding, Flags + kNoElement>(flags, fn);
  } else {
    if (flags == Flags)
      return fn(std::integral_constant<uint32_t, Flags>{});
    return withFlags<Coding, Flags + kNoElement>(flags, fn);
  }
}

// Decodes the groups of one list. Every group checks how many records it
// makes against the records left before it writes one.
template <class Coding>
class ListDecoder {
public:
  using Record = typename Coding::Record;

  ListDecoder(const PPackedFixupCursor& cursor, Record* records, uint32_t recordCount, uint32_t objectCount,
              typename Coding::Sink* sink = nullptr, bool quiet = false)
      : m_reader(cursor.m_position, cursor.m_end),
        m_out(records),
        m_left(recordCount),
        m_objects(objectCount),
        m_wideIndices(objectCount >= kWideIndexObjectCount),
        m_sink(sink),
        m_firstOut(records),
        m_valuesOut(sink != nullptr ? Coding::values(*sink) : nullptr),
        m_quiet(quiet) {}

  bool run() {
    while (m_left != 0) {
      if (!decodeGroup())
        return false;
    }
    return true;
  }

  PackedReader m_reader;

  const Record* outputEnd() const { return m_out; }

private:
  void put(const Record& from, uint32_t objectIndex) {
    *m_out = from;
    m_out->m_objectIndex = objectIndex;
    ++m_out;
    --m_left;
  }

  bool readIndex(uint32_t& value) { return m_wideIndices ? m_reader.readNumber(value) : m_reader.readByte(value); }

  bool decodeGroup() {
    uint32_t header;
    uint32_t member;
    if (!m_reader.readByte(header) || !m_reader.readNumber(member))
      return false;
    const uint32_t flags = header & kFlagMask & Coding::kUsedFlags;
    Record group = Coding::makeTemplate(unrotateMember(member));
    if (!Coding::readGroupFields(m_reader, flags, group))
      return false;

    const uint32_t kind = header & kKindMask;
    switch (kind) {
    case kEachObject:
      if (m_objects > m_left)
        return m_reader.fail("group makes more records than the list has");
      return withFlags<Coding>(flags, [&](auto f) { return eachObject<decltype(f)::value>(group); });
    case kSharedValues:
      return withFlags<Coding>(flags, [&](auto f) { return sharedValues<decltype(f)::value>(group); });
    case kListedObjects:
    case kAllButListed:
    case kObjectBitmap:
    case kProgression: {
      // The selection comes first, then one value set per selected object.
      Record* first = m_out;
      if (!select(kind, group, m_left))
        return false;
      return withFlags<Coding>(flags, [&](auto f) { return valueSets<decltype(f)::value>(first); });
    }
    case kExplicitRecords: {
      uint32_t count;
      if (!m_reader.readNumber(count))
        return false;
      if (count > m_left)
        return m_reader.fail("group makes more records than the list has");
      return withFlags<Coding>(flags, [&](auto f) { return explicitRecords<decltype(f)::value>(group, count); });
    }
    default:
      if (m_quiet)
        return m_reader.fail("would print a message");
      ttyPrintf(3, "Unexpected unpacking value '%d'\n", static_cast<int32_t>(kind));
      return true;
    }
  }

  // The hot loops keep the reading position and the output in locals: the
  // records are 32-bit fields, which the compiler must otherwise assume may
  // overwrite this decoder's counts.
  template <uint32_t Flags>
  bool eachObject(const Record& group) {
    if constexpr (Coding::kCompacts && Flags == Coding::kCompactFlags) {
      if (m_sink != nullptr && m_sink->m_groupCount < m_sink->m_groupRoom && m_objects != 0)
        return eachObjectCompact(group);
    }
    PackedReader reader = m_reader;
    Record* out = m_out;
    const uint32_t count = m_objects;
    bool ok = true;
    const Record pattern = group;
    for (uint32_t i = 0; ok && i < count; ++i) {
      Record& record = out[i];
      record = pattern;
      record.m_objectIndex = i;
      ok = Coding::template readValues<Flags>(reader, record);
    }
    m_reader = reader;
    m_out = out + count;
    m_left -= count;
    return ok;
  }

  // eachObject for a group kept compact: only the values that vary are stored.
  bool eachObjectCompact(const Record& group) {
    PackedReader reader = m_reader;
    const uint32_t count = m_objects;
    const bool ok = Coding::readCompact(reader, m_valuesOut, count, group, static_cast<uint32_t>(m_out - m_firstOut),
                                        *m_sink);
    m_reader = reader;
    m_valuesOut += uint64_t{count} * Coding::kValuesPerRecord;
    m_left -= count;
    return ok;
  }

  // One value set for each record from first to the output position.
  template <uint32_t Flags>
  bool valueSets(Record* first) {
    PackedReader reader = m_reader;
    Record* const last = m_out;
    bool ok = true;
    for (Record* record = first; ok && record != last; ++record)
      ok = Coding::template readValues<Flags>(reader, *record);
    m_reader = reader;
    return ok;
  }

  // Object index (none in a list of one object) and value set, count times.
  template <uint32_t Flags>
  bool explicitRecords(const Record& group, uint32_t count) {
    PackedReader reader = m_reader;
    Record* out = m_out;
    const bool readIndex = m_objects != 1;
    bool ok = true;
    for (uint32_t k = 0; ok && k < count; ++k) {
      Record& record = out[k];
      record = group;
      record.m_objectIndex = 0;
      ok = (!readIndex || reader.readNumber(record.m_objectIndex)) && Coding::template readValues<Flags>(reader, record);
    }
    m_reader = reader;
    m_out = out + count;
    m_left -= count;
    return ok;
  }

  // Sub-groups that each give every object of their selection the same values,
  // until the group has made one record per object of the list.
  template <uint32_t Flags>
  bool sharedValues(const Record& group) {
    Record shared = group;  // values not read by a sub-group keep the previous sub-group's
    uint32_t made = 0;
    do {
      uint32_t subKind;
      if (!m_reader.readByte(subKind) || !Coding::template readValues<Flags>(m_reader, shared))
        return false;
      if (subKind == kListedObjects || subKind == kAllButListed || subKind == kObjectBitmap ||
          subKind == kProgression) {
        const uint32_t before = m_left;
        if (!select(subKind, shared, std::min(m_left, m_objects - made)))
          return false;
        made += before - m_left;
      } else {
        if (m_quiet)
          return m_reader.fail("would print a message");
        ttyPrintf(3, "Unexpected unpacking value for group'%d'\n", static_cast<int32_t>(kSharedValues));
      }
    } while (made != m_objects);
    return true;
  }

  // Writes a copy of from for every object of a selection, in selection order;
  // more than limit records is malformed.
  bool select(uint32_t kind, const Record& from, uint32_t limit) {
    switch (kind) {
    case kListedObjects: {
      uint32_t count;
      if (!m_reader.readNumber(count))
        return false;
      if (count > limit)
        return m_reader.fail("group makes more records than the list has");
      for (uint32_t k = 0; k < count; ++k) {
        uint32_t index;
        if (!readIndex(index))
          return false;
        put(from, index);
      }
      return true;
    }
    case kAllButListed: {
      uint32_t excluded;
      if (!m_reader.readNumber(excluded))
        return false;
      if (excluded > m_objects || m_objects - excluded > limit)
        return m_reader.fail("group makes more records than the list has");
      // Strictly ascending indices below the object count make exactly
      // m_objects - excluded records. The records before an index are written
      // before the later indices are read, so a gap too wide for the indices
      // still to come is refused at once.
      const uint32_t total = m_objects - excluded;
      uint32_t made = 0;
      uint32_t next = 0;
      for (uint32_t k = 0; k < excluded; ++k) {
        uint32_t index;
        if (!readIndex(index))
          return false;
        if (index < next || index >= m_objects || index - next > total - made)
          return m_reader.fail("excluded objects not ascending or out of the list");
        made += index - next;
        for (; next < index; ++next)
          put(from, next);
        next = index + 1;
      }
      for (; next < m_objects; ++next)
        put(from, next);
      return true;
    }
    case kObjectBitmap: {
      const uint64_t bytes = (static_cast<uint64_t>(m_objects) + 7) / 8;
      const uint8_t* bitmap = m_reader.skip(bytes);
      if (bitmap == nullptr)
        return false;
      uint32_t made = 0;
      for (uint64_t b = 0; b < bytes; ++b) {
        uint32_t bits = bitmap[b];
        // Bits past the last object of the list select nothing.
        const uint64_t inByte = std::min<uint64_t>(8, m_objects - b * 8);
        bits &= (1u << inByte) - 1;
        while (bits != 0) {
          if (made == limit)
            return m_reader.fail("group makes more records than the list has");
          const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(bits));
          bits &= bits - 1;
          put(from, static_cast<uint32_t>(b * 8 + bit));
          ++made;
        }
      }
      return true;
    }
    case kProgression: {
      uint32_t start;
      uint32_t step;
      uint32_t count;
      if (!m_reader.readNumber(start) || !m_reader.readNumber(step) || !m_reader.readNumber(count))
        return false;
      if (count > limit)
        return m_reader.fail("group makes more records than the list has");
      for (uint32_t k = 0; k < count; ++k, start += step)
        put(from, start);
      return true;
    }
    default:
      return m_reader.fail("unknown selection");
    }
  }

  Record* m_out;
  uint32_t m_left;  // records still expected from this list
  const uint32_t m_objects;
  const bool m_wideIndices;
  typename Coding::Sink* const m_sink;  // where compact groups go, or null
  Record* const m_firstOut;            // the list's first record
  uint32_t* m_valuesOut;               // the next compact group's values
  const bool m_quiet;               // fail where a message would be printed
};

template <class Coding>
PResult unpack(PPackedFixupCursor& cursor, typename Coding::Record* records, uint32_t recordCount,
               uint32_t objectCount, typename Coding::Sink* sink = nullptr, bool quiet = false) {
  ListDecoder<Coding> decoder(cursor, records, recordCount, objectCount, sink, quiet);
  const bool ok = decoder.run();
  cursor.m_position = decoder.m_reader.m_position;
  if (sink != nullptr)
    sink->m_recordCount = static_cast<uint32_t>(decoder.outputEnd() - records);
  if (ok)
    return kResultOk;
  if (quiet)
    return kResultInvalidData;
  const uint32_t offset = cursor.m_begin != nullptr ? static_cast<uint32_t>(cursor.m_position - cursor.m_begin) : 0;
  ttyPrintf(1, "Packed fixup table malformed at byte %u: %s\n", offset, decoder.m_reader.m_problem);
  return kResultInvalidData;
}

} // namespace

PResult unpackPointerFixups(PPackedFixupCursor& cursor, PPointerFixup* records, uint32_t recordCount,
                            uint32_t objectCount) {
  return unpack<PointerCoding>(cursor, records, recordCount, objectCount);
}

PResult unpackPointerFixupsCompact(PPackedFixupCursor& cursor, PPointerFixupSink& sink, uint32_t recordCount,
                                   uint32_t objectCount, bool quiet) {
  sink.m_recordCount = 0;
  sink.m_groupCount = 0;
  return unpack<PointerCoding>(cursor, sink.m_records, recordCount, objectCount, &sink, quiet);
}

PResult unpackArrayFixupsCompact(PPackedFixupCursor& cursor, PArrayFixupSink& sink, uint32_t recordCount,
                                 uint32_t objectCount, bool quiet) {
  sink.m_recordCount = 0;
  sink.m_groupCount = 0;
  return unpack<ArrayCoding<PArrayFixup>>(cursor, sink.m_records, recordCount, objectCount, &sink, quiet);
}

PResult unpackArrayFixups(PPackedFixupCursor& cursor, PArrayFixup* records, uint32_t recordCount,
                          uint32_t objectCount, bool quiet) {
  return unpack<ArrayCoding<PArrayFixup>>(cursor, records, recordCount, objectCount, nullptr, quiet);
}

PResult unpackArrayFixups(PPackedFixupCursor& cursor, PPointerArrayFixup* records, uint32_t recordCount,
                          uint32_t objectCount) {
  return unpack<ArrayCoding<PPointerArrayFixup>>(cursor, records, recordCount, objectCount);
}

} // namespace Radad::PSerialization::PBinary

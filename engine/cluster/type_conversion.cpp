#include "engine/cluster/type_conversion.h"

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

#include "engine/container/red_black_tree.h"
#include "engine/reflection/builtin_types.h"

namespace Radad::PSerialization {

namespace {

// A bool member as stored: any byte, not only 0 or 1. Read as its byte so
// that a file holding 2 is not an invalid bool in memory.
struct BoolByte {
  uint8_t m_value;
};

// A PUInt128 value, read and written as two halves.
struct QWordValue {
  uint64_t m_low;
  uint64_t m_high;
};

template <class T>
constexpr bool kIsFloating = std::is_floating_point_v<T>;

// Truncation toward zero to a signed 32-bit integer; NaN and values outside
// the range give the x86 "integer indefinite" 0x80000000.
template <class F>
int32_t truncateToInt32(F value) {
  const double wide = value;  // exact for float and double
  if (wide > -2147483649.0 && wide < 2147483648.0)
    return static_cast<int32_t>(wide);
  return INT32_MIN;
}

// The same to 64 bits; the indefinite value is 0x8000000000000000.
template <class F>
int64_t truncateToInt64(F value) {
  if (value >= static_cast<F>(-9223372036854775808.0) && value < static_cast<F>(9223372036854775808.0))
    return static_cast<int64_t>(value);
  return INT64_MIN;
}

// Unsigned 64-bit truncation as the MSVC helper does it: values in
// [2^63, 2^64) are truncated after taking 2^63 off; everything else (negative
// values, 2^64 and above, NaN) goes through the signed truncation.
template <class F>
uint64_t truncateToUInt64(F value) {
  const F twoTo63 = static_cast<F>(9223372036854775808.0);
  if (value >= twoTo63) {
    const F rest = value - twoTo63;
    if (rest < twoTo63)
      return static_cast<uint64_t>(truncateToInt64(rest)) | (uint64_t{1} << 63);
  }
  return static_cast<uint64_t>(truncateToInt64(value));
}

// An unsigned 64-bit value converted as signed, with 2^64 added in the
// destination precision when bit 63 is set (which rounds twice).
template <class F>
F unsigned64ToFloating(uint64_t value) {
  const int64_t asSigned = static_cast<int64_t>(value);
  F result = static_cast<F>(asSigned);
  if (asSigned < 0)
    result += static_cast<F>(18446744073709551616.0);
  return result;
}

// One value of source type S to destination type D; the rule follows from the
// two types (see the table in registerConversionsFrom).
template <class S, class D>
D convertValue(S value) {
  if constexpr (std::is_same_v<S, BoolByte>) {
    // A bool converts like the byte it is stored as.
    return convertValue<uint8_t, D>(value.m_value);
  } else if constexpr (std::is_same_v<D, BoolByte>) {
    if constexpr (std::is_same_v<S, QWordValue>)
      return BoolByte{static_cast<uint8_t>(value.m_low != 0)};  // the high half is not looked at
    else
      return BoolByte{static_cast<uint8_t>(value != 0)};  // NaN is not zero; -0.0 is
  } else if constexpr (std::is_same_v<D, QWordValue>) {
    if constexpr (std::is_same_v<S, QWordValue>)
      return value;
    else if constexpr (kIsFloating<S>)
      return QWordValue{truncateToUInt64(value), 0};
    else
      return QWordValue{static_cast<uint64_t>(value), 0};  // sign-extended to 64 bits for the small signed types
  } else if constexpr (kIsFloating<D>) {
    if constexpr (std::is_same_v<S, QWordValue>)
      return static_cast<D>(static_cast<int64_t>(value.m_low));  // the low half as signed
    else if constexpr (std::is_same_v<S, uint64_t>)
      return unsigned64ToFloating<D>(value);
    else
      return static_cast<D>(value);
  } else {
    if constexpr (std::is_same_v<S, QWordValue>) {
      return static_cast<D>(value.m_low);
    } else if constexpr (kIsFloating<S>) {
      if constexpr (std::is_same_v<D, uint64_t>)
        return truncateToUInt64(value);
      else if constexpr (std::is_same_v<D, uint32_t> || std::is_same_v<D, int64_t>)
        return static_cast<D>(truncateToInt64(value));
      else
        return static_cast<D>(truncateToInt32(value));
    } else {
      // Integers: the low bytes when narrower or as wide, else sign or zero
      // extension by the source's signedness.
      return static_cast<D>(value);
    }
  }
}

template <class S, class D>
void convertMember(const void* source, void* destination, const PConversionJob& job,
                   const PConversionMember& member) {
  const uint8_t* from = static_cast<const uint8_t*>(source) + member.m_sourceOffset;
  uint8_t* to = static_cast<uint8_t*>(destination) + member.m_destinationOffset;
  for (uint32_t i = 0; i < job.m_count; ++i, from += job.m_sourceStride, to += job.m_destinationStride) {
    S value;
    std::memcpy(&value, from, sizeof value);
    const D result = convertValue<S, D>(value);
    std::memcpy(to, &result, sizeof result);
  }
}

// The stored form of each built-in type, in the table's order.
template <class... T>
struct TypeList {};
using StoredTypes = TypeList<BoolByte, PChar, PUInt8, PInt16, PUInt16, PInt32, PUInt32, PUInt64, PInt64, float,
                             double, QWordValue>;
constexpr uint32_t kTypeCount = 12;

static_assert(sizeof(QWordValue) == sizeof(PQWord));

const PType* builtinType(uint32_t index) {
  switch (index) {
  case 0: return &PTypeDefault<bool>::getType();
  case 1: return &PTypeDefault<PChar>::getType();
  case 2: return &PTypeDefault<PUInt8>::getType();
  case 3: return &PTypeDefault<PInt16>::getType();
  case 4: return &PTypeDefault<PUInt16>::getType();
  case 5: return &PTypeDefault<PInt32>::getType();
  case 6: return &PTypeDefault<PUInt32>::getType();
  case 7: return &PTypeDefault<PUInt64>::getType();
  case 8: return &PTypeDefault<PInt64>::getType();
  case 9: return &PTypeDefault<float>::getType();
  case 10: return &PTypeDefault<double>::getType();
  default: return &PTypeDefault<PQWord>::getType();
  }
}

// functions[source][destination], in the table's type order.
template <class S, class... D>
constexpr std::array<PTypeConversionFunction, kTypeCount> rowOf(TypeList<D...>) {
  return {&convertMember<S, D>...};
}
template <class... S>
constexpr std::array<std::array<PTypeConversionFunction, kTypeCount>, kTypeCount> tableOf(TypeList<S...>) {
  return {rowOf<S>(StoredTypes{})...};
}
constexpr auto kFunctions = tableOf(StoredTypes{});

// A table entry; the entries are static and never freed, the tree only links them.
struct PTypeConversion : PRedBlackTreeNode {
  const PType* m_source = nullptr;
  const PType* m_destination = nullptr;
  PTypeConversionFunction m_function = nullptr;
};

bool keyLess(const PTypeConversion& a, const PType* source, const PType* destination) {
  const std::less<const PType*> less;
  return a.m_source != source ? less(a.m_source, source) : less(a.m_destination, destination);
}

bool keyGreater(const PTypeConversion& a, const PType* source, const PType* destination) {
  const std::less<const PType*> less;
  return a.m_source != source ? less(source, a.m_source) : less(destination, a.m_destination);
}

struct ConversionTable {
  PRedBlackTree m_tree;
  // Filled once; clearTypeConversions re-creates the flag so that the next
  // lookup fills the table again.
  std::once_flag m_filled;
  PTypeConversion m_entries[kTypeCount * kTypeCount];
};

ConversionTable& conversionTable() {
  static ConversionTable table;
  return table;
}

// Links the entry unless its pair is present already (the first entry stays).
void insertConversion(ConversionTable& table, PTypeConversion& entry) {
  PRedBlackTreeNode* parent = nullptr;
  bool asLeftChild = false;
  PRedBlackTreeNode* node = table.m_tree.root();
  while (!table.m_tree.isSentinel(node)) {
    const PTypeConversion& present = static_cast<const PTypeConversion&>(*node);
    parent = node;
    if (keyGreater(present, entry.m_source, entry.m_destination)) {
      asLeftChild = true;
      node = node->m_left;
    } else if (keyLess(present, entry.m_source, entry.m_destination)) {
      asLeftChild = false;
      node = node->m_right;
    } else {
      return;
    }
  }
  table.m_tree.linkLeaf(parent, asLeftChild, &entry);
  table.m_tree.rebalanceAfterInsert(&entry);
}

// Inserts the twelve conversions from one source type, destinations in table order.
void registerConversionsFrom(ConversionTable& table, uint32_t source) {
  for (uint32_t destination = 0; destination < kTypeCount; ++destination) {
    PTypeConversion& entry = table.m_entries[source * kTypeCount + destination];
    entry.m_source = builtinType(source);
    entry.m_destination = builtinType(destination);
    entry.m_function = kFunctions[source][destination];
    insertConversion(table, entry);
  }
}

void fillTable() {
  ConversionTable& table = conversionTable();
  for (uint32_t source = 0; source < kTypeCount; ++source)
    registerConversionsFrom(table, source);
}

} // namespace

void registerBuiltinTypeConversions() {
  std::call_once(conversionTable().m_filled, fillTable);
}

PTypeConversionFunction findTypeConversion(const PType* source, const PType* destination) {
  registerBuiltinTypeConversions();
  ConversionTable& table = conversionTable();
  const PRedBlackTreeNode* node = table.m_tree.root();
  while (!table.m_tree.isSentinel(node)) {
    const PTypeConversion& entry = static_cast<const PTypeConversion&>(*node);
    if (keyGreater(entry, source, destination))
      node = node->m_left;
    else if (keyLess(entry, source, destination))
      node = node->m_right;
    else
      return entry.m_function;
  }
  return nullptr;
}

void clearTypeConversions() {
  ConversionTable& table = conversionTable();
  table.m_tree.removeAll();
  std::destroy_at(&table.m_filled);
  std::construct_at(&table.m_filled);
}

void copySingleByteMember(const void* source, void* destination, const PConversionJob& job,
                          const PConversionMember& member) {
  const uint8_t* from = static_cast<const uint8_t*>(source) + member.m_sourceOffset;
  uint8_t* to = static_cast<uint8_t*>(destination) + member.m_destinationOffset;
  for (uint32_t i = 0; i < job.m_count; ++i, from += job.m_sourceStride, to += job.m_destinationStride)
    *to = *from;
}

} // namespace Radad::PSerialization

#include "system/file/offs3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "system/testsupport/offs3_builder.h"

namespace {

std::string bytesAt(const uint8_t* p, int32_t size) {
  return p == nullptr ? std::string("<null>") : std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(size));
}

// A row as the tests describe it; the builder writes it.
struct RowSpec {
  int32_t id;
  const char* bytes;
  const char* name;
};

struct ValidCase {
  const char* label;
  int32_t kind;
  bool ids;
  std::vector<RowSpec> rows;
};

std::vector<uint8_t> buildCase(const ValidCase& c) {
  Offs3Builder b(c.kind, c.ids);
  for (const RowSpec& r : c.rows) b.add(r.id, offs3Bytes(r.bytes), r.name);
  return b.build();
}

const std::vector<ValidCase>& validCases() {
  static const std::vector<ValidCase> cases = {
      {"plain", kOffs3Plain, false, {{0, "alpha", ""}, {0, "", ""}, {0, "gamma!", ""}}},
      {"plain with ids", kOffs3Plain, true, {{3, "three", ""}, {7, "", ""}, {10, "ten", ""}}},
      {"name block", kOffs3NameBlock, false, {{0, "a", "first"}, {0, "bb", ""}, {0, "ccc", "third"}}},
      {"name block with ids", kOffs3NameBlock, true, {{-4, "neg", "minus"}, {0, "zero", "zero"}, {9, "n", "nine"}}},
      {"name column", kOffs3NameColumn, false, {{0, "x", "Apple"}, {0, "yy", "apple"}, {0, "zzz", "banana"}}},
      {"name column with ids", kOffs3NameColumn, true, {{1, "one", "a"}, {2, "two", "b"}, {40, "forty", "c"}}},
      {"single row", kOffs3NameColumn, true, {{5, "five", "only"}}},
  };
  return cases;
}

TEST(Offs3Valid, EveryRowReadsBackByIndexIdAndName) {
  for (const ValidCase& c : validCases()) {
    SCOPED_TRACE(c.label);
    const std::vector<uint8_t> buf = buildCase(c);
    COffs3 r(buf.data(), static_cast<int64_t>(buf.size()));
    ASSERT_TRUE(r.isValid());
    EXPECT_EQ(r.getHeader(), buf.data());
    EXPECT_EQ(r.getBase(), buf.data() + 16);
    EXPECT_EQ(r.getKind(), c.kind);
    EXPECT_EQ(r.hasIds(), c.ids);
    const auto n = static_cast<int32_t>(c.rows.size());
    EXPECT_EQ(r.getCount(true), n);
    EXPECT_EQ(r.getCount(false), c.ids ? c.rows.back().id + 1 : n);
    EXPECT_EQ(r.getMinId(), c.ids ? c.rows.front().id : -1);
    EXPECT_EQ(r.getMaxId(), c.ids ? c.rows.back().id : -1);
    for (int32_t i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      const RowSpec& row = c.rows[static_cast<size_t>(i)];
      const auto size = static_cast<int32_t>(std::strlen(row.bytes));
      EXPECT_EQ(bytesAt(r.getByIndex(i, true), size), row.bytes);
      // By index, a row with a negative id has no size.
      const int32_t sizeByIndex = c.ids && row.id < 0 ? 0 : size;
      EXPECT_EQ(r.getSize(i, true), sizeByIndex);
      EXPECT_EQ(r.getSizeChecked(i, true), sizeByIndex);
      EXPECT_TRUE(r.hasEntry(i, true) || (c.ids && row.id < 0));
      const int32_t key = c.ids ? row.id : i;
      EXPECT_EQ(bytesAt(r.getByIndex(key, false), size), row.bytes);
      EXPECT_EQ(r.getSize(key, false), size);
      EXPECT_TRUE(r.hasEntry(key, false));
      if (c.ids) {
        EXPECT_EQ(r.getIdByIndex(i), row.id);
        EXPECT_EQ(r.findIndexById(row.id), i);
        EXPECT_EQ(r.getById(row.id), r.getByIndex(i, true));
        EXPECT_EQ(r.getByIdChecked(row.id), r.getByIndex(i, true));
      } else {
        EXPECT_EQ(r.getIdByIndex(i), -1);
        EXPECT_EQ(r.findIndexById(i), -1);
        EXPECT_EQ(r.getById(i), nullptr);
      }
      if (c.kind == kOffs3Plain) {
        EXPECT_EQ(r.getString(i), nullptr);
        continue;
      }
      ASSERT_NE(r.getString(i), nullptr);
      EXPECT_STREQ(r.getString(i), row.name);
      // The first row with the name wins; names within a case are unique.
      EXPECT_EQ(r.findIndexByName(row.name), key);
      EXPECT_EQ(r.findIndexByNameSorted(row.name), i);
      EXPECT_EQ(r.getByName(row.name), r.getByIndex(i, true));
    }
    // Out of range and absent keys.
    for (int32_t bad : {-1, n, INT32_MIN, INT32_MAX}) {
      EXPECT_EQ(r.getByIndex(bad, true), nullptr);
      EXPECT_EQ(r.getSize(bad, true), 0);
      EXPECT_EQ(r.getString(bad), nullptr);
      EXPECT_EQ(r.getIdByIndex(bad), -1);
      EXPECT_EQ(r.getDataOffset(bad), 0);
      EXPECT_FALSE(r.hasEntry(bad, true));
    }
    EXPECT_EQ(r.findIndexByName("missing"), -1);
    EXPECT_EQ(r.findIndexByNameSorted("missing"), -1);
    EXPECT_EQ(r.getByName("missing"), nullptr);
    EXPECT_EQ(r.findIndexByName(nullptr), -1);
  }
}

TEST(Offs3Valid, SparseIdsAnswerAbsentBetweenAndOutsideAndSizeLastRowFromEndOffset) {
  const std::vector<uint8_t> buf =
      Offs3Builder(kOffs3Plain, true).add(3, offs3Bytes("abcd")).add(7, offs3Bytes("ef")).add(10, offs3Bytes("ghijkl")).build();
  COffs3 r(buf.data(), static_cast<int64_t>(buf.size()));
  ASSERT_TRUE(r.isValid());
  for (int32_t id : {5, 2, 11, 0, -1, 8, 9, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(r.getById(id), nullptr);
    EXPECT_EQ(r.findIndexById(id), -1);
    EXPECT_EQ(r.getSize(id, false), 0);
    EXPECT_FALSE(r.hasEntry(id, false));
  }
  EXPECT_EQ(r.getCount(false), 11);
  EXPECT_EQ(r.getCount(true), 3);
  const int32_t end = static_cast<int32_t>(COffs3::readEndOffset(buf.data(), static_cast<int64_t>(buf.size())));
  EXPECT_EQ(r.getSize(10, false), end - r.getDataOffset(2));
  EXPECT_EQ(r.getSize(10, false), 6);
  EXPECT_EQ(r.getSize(3, false), 4);
  // By index with forceIndex, by id without.
  EXPECT_EQ(bytesAt(r.getByIndex(1, true), 2), "ef");
  EXPECT_EQ(r.getByIndex(1, false), nullptr);
  EXPECT_EQ(bytesAt(r.getByIndex(7, false), 2), "ef");
}

TEST(Offs3Valid, RowsWithoutDataKeepTheirStoredSizeWord) {
  const std::vector<uint8_t> buf = Offs3Builder(kOffs3Plain, false)
                                       .add(offs3Bytes("a"))
                                       .add(offs3Bytes("b"))
                                       .addNoData(77)
                                       .addNoData(-3)
                                       .add(offs3Bytes("e"))
                                       .build();
  COffs3 r(buf.data(), static_cast<int64_t>(buf.size()));
  ASSERT_TRUE(r.isValid());
  EXPECT_EQ(r.getByIndex(2, false), nullptr);
  EXPECT_EQ(r.getByIndex(2, true), nullptr);
  EXPECT_EQ(r.getSize(2, false), 77);
  EXPECT_EQ(r.getSize(3, true), -3);
  EXPECT_TRUE(r.hasEntry(2, true));
  EXPECT_EQ(bytesAt(r.getByIndex(4, false), 1), "e");
}

TEST(Offs3Valid, NegativeIdsCountAsEntriesByIdButNotByIndex) {
  const std::vector<uint8_t> buf = Offs3Builder(kOffs3NameBlock, true)
                                       .add(-5, offs3Bytes("m5"), "neg")
                                       .add(2, offs3Bytes("p2"), "two")
                                       .add(9, offs3Bytes("p9"), "nine")
                                       .build();
  COffs3 r(buf.data(), static_cast<int64_t>(buf.size()));
  ASSERT_TRUE(r.isValid());
  EXPECT_FALSE(r.hasEntry(0, true));
  EXPECT_TRUE(r.hasEntry(1, true));
  EXPECT_TRUE(r.hasEntry(-5, false));
  EXPECT_EQ(r.getSize(0, true), 0);
  EXPECT_EQ(r.getSize(-5, false), 2);
  EXPECT_EQ(bytesAt(r.getById(-5), 2), "m5");
  // The name lookup answers the id, which the by-id forms accept.
  EXPECT_EQ(r.findIndexByName("nine"), 9);
  EXPECT_EQ(r.getSize(r.findIndexByName("nine"), false), 2);
  EXPECT_EQ(bytesAt(r.getByName("nine"), 2), "p9");
  EXPECT_EQ(r.findIndexByNameSorted("nine"), 2);
}

TEST(Offs3Valid, IdsWithoutRowsAreAllAbsent) {
  const std::vector<uint8_t> buf = Offs3Builder(kOffs3NameColumn, true).build();
  COffs3 r(buf.data(), static_cast<int64_t>(buf.size()));
  ASSERT_TRUE(r.isValid());
  EXPECT_EQ(r.getMinId(), -1);
  EXPECT_EQ(r.getMaxId(), -1);
  EXPECT_EQ(r.getCount(false), 0);
  EXPECT_EQ(r.getCount(true), 0);
  for (int32_t id : {-1, 0, 1}) {
    EXPECT_EQ(r.findIndexById(id), -1);
    EXPECT_EQ(r.getById(id), nullptr);
    EXPECT_EQ(r.getSize(id, false), 0);
    EXPECT_FALSE(r.hasEntry(id, false));
  }
}

TEST(Offs3Valid, IdSearchAgreesWithLowerBoundOverEveryKey) {
  for (int32_t rows : {1, 2, 3, 4, 5, 8, 33, 1000}) {
    SCOPED_TRACE(rows);
    Offs3Builder b(kOffs3Plain, true);
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < rows; ++i) {
      ids.push_back(3 * i + (i % 2));
      b.add(ids.back(), {static_cast<uint8_t>(i)});
    }
    const std::vector<uint8_t> buf = b.build();
    COffs3 r(buf.data(), static_cast<int64_t>(buf.size()));
    ASSERT_TRUE(r.isValid());
    for (int32_t id = -2; id <= ids.back() + 2; ++id) {
      const auto it = std::lower_bound(ids.begin(), ids.end(), id);
      const int32_t expected = it != ids.end() && *it == id ? static_cast<int32_t>(it - ids.begin()) : -1;
      ASSERT_EQ(r.findIndexById(id), expected) << id;
      if (expected >= 0) {
        ASSERT_EQ(*r.getById(id), static_cast<uint8_t>(expected));
      }
    }
  }
}

TEST(Offs3Valid, NameBlockNamesFollowOneAnother) {
  const std::vector<uint8_t> buf = Offs3Builder(kOffs3NameBlock, false)
                                       .add(offs3Bytes("0"), "zero")
                                       .add(offs3Bytes("1"), "")
                                       .add(offs3Bytes("2"), "two")
                                       .build();
  COffs3 r(buf.data(), static_cast<int64_t>(buf.size()));
  ASSERT_TRUE(r.isValid());
  const int64_t end = COffs3::readEndOffset(buf.data(), static_cast<int64_t>(buf.size()));
  EXPECT_EQ(r.getString(2), reinterpret_cast<const char*>(r.getBase() + end + 5 + 1));
  EXPECT_STREQ(r.getString(2), "two");
  EXPECT_EQ(r.findIndexByName(""), 1);
  EXPECT_EQ(r.findIndexByNameSorted(""), 1);
}

TEST(Offs3Valid, FirstOfEqualNamesWins) {
  const std::vector<uint8_t> buf = Offs3Builder(kOffs3NameColumn, true)
                                       .add(4, offs3Bytes("a"), "dup")
                                       .add(6, offs3Bytes("b"), "dup")
                                       .build();
  COffs3 r(buf.data(), static_cast<int64_t>(buf.size()));
  EXPECT_EQ(r.findIndexByName("dup"), 4);
  EXPECT_EQ(bytesAt(r.getByName("dup"), 1), "a");
}

// Sorted-name tables order first characters as signed bytes and the rest as
// unsigned bytes: a leading byte of 0x80 or more sorts first, an inner one last.
TEST(Offs3Valid, SortedNameSearchComparesFirstByteSigned) {
  const std::vector<std::string> matching = {"\x80", "\xC3xyz", "Apple", "apple", "apples", "bz", "b\xE9", "c"};
  Offs3Builder b(kOffs3NameColumn, false);
  for (const std::string& name : matching) b.add(offs3Bytes("d"), name);
  const std::vector<uint8_t> buf = b.build();
  COffs3 r(buf.data(), static_cast<int64_t>(buf.size()));
  ASSERT_TRUE(r.isValid());
  for (size_t i = 0; i < matching.size(); ++i) {
    EXPECT_EQ(r.findIndexByNameSorted(matching[i].c_str()), static_cast<int32_t>(i)) << i;
  }
  for (const char* absent : {"", "\xFF", "appl", "applez", "b", "bzz", "d", "\xC3"}) {
    EXPECT_EQ(r.findIndexByNameSorted(absent), -1) << absent;
  }

  // A table sorted by plain unsigned bytes loses its high-first-byte names.
  const std::vector<uint8_t> plainOrder =
      Offs3Builder(kOffs3NameColumn, false).add({}, "Apple").add({}, "apple").add({}, "bz").add({}, "\xC3xyz").build();
  COffs3 unsignedSorted(plainOrder.data(), static_cast<int64_t>(plainOrder.size()));
  EXPECT_EQ(unsignedSorted.findIndexByNameSorted("\xC3xyz"), -1);
  EXPECT_EQ(unsignedSorted.findIndexByName("\xC3xyz"), 3);
  EXPECT_EQ(unsignedSorted.findIndexByNameSorted("bz"), 2);
}

TEST(Offs3Valid, PlainKindHasNoNameLookups) {
  const std::vector<uint8_t> buf = Offs3Builder(kOffs3Plain, true).add(1, offs3Bytes("x"), "ignored").build();
  COffs3 r(buf.data(), static_cast<int64_t>(buf.size()));
  ASSERT_TRUE(r.isValid());
  EXPECT_EQ(r.getString(0), nullptr);
  EXPECT_EQ(r.findIndexByName("ignored"), -1);
  EXPECT_EQ(r.findIndexByNameSorted("ignored"), -1);
  EXPECT_EQ(r.getByName("ignored"), nullptr);
}

TEST(Offs3Valid, ContainersOfContainersReadInPlace) {
  const std::vector<uint8_t> table7 =
      Offs3Builder(kOffs3NameColumn, true).add(1, offs3Bytes("sword"), "w").add(2, offs3Bytes("shield"), "s").build();
  const std::vector<uint8_t> table9 = Offs3Builder(kOffs3Plain, false).add(offs3Bytes("a")).add(offs3Bytes("bc")).build();
  const std::vector<uint8_t> innerPack = Offs3Builder(kOffs3NameBlock, false).add(table9, "t9").build();
  // One odd-sized row first, so the nested containers start unaligned.
  const std::vector<uint8_t> pack = Offs3Builder(kOffs3Plain, true)
                                        .add(2, offs3Bytes("odd"))
                                        .add(7, table7)
                                        .add(8, {})
                                        .add(9, innerPack)
                                        .build();
  COffs3 outer(pack.data(), static_cast<int64_t>(pack.size()));
  ASSERT_TRUE(outer.isValid());
  EXPECT_EQ(outer.getSize(8, false), 0);  // a table row without data

  const uint8_t* at7 = outer.getById(7);
  ASSERT_TRUE(isOffs3Data(at7, outer.getSize(7, false)));
  COffs3 t7(at7, outer.getSize(7, false));
  ASSERT_TRUE(t7.isValid());
  EXPECT_EQ(bytesAt(t7.getByName("s"), t7.getSize(2, false)), "shield");
  EXPECT_EQ(t7.findIndexByNameSorted("w"), 0);

  COffs3 mid(outer.getById(9), outer.getSize(9, false));
  ASSERT_TRUE(mid.isValid());
  COffs3 t9(mid.getByName("t9"), mid.getSize(mid.findIndexByName("t9"), false));
  ASSERT_TRUE(t9.isValid());
  EXPECT_EQ(bytesAt(t9.getByIndex(1, false), t9.getSize(1, false)), "bc");

  // A row of a container is not a container of its own.
  EXPECT_FALSE(COffs3(outer.getById(2), outer.getSize(2, false)).isValid());
}

TEST(Offs3Reader, EmptyResetAndReparse) {
  COffs3 empty;
  EXPECT_FALSE(empty.isValid());
  EXPECT_EQ(empty.getCount(false), -1);
  EXPECT_EQ(empty.getKind(), -1);
  EXPECT_EQ(empty.getByIndex(0, true), nullptr);
  EXPECT_EQ(empty.getById(0), nullptr);
  EXPECT_EQ(empty.getSizeChecked(0, true), -1);
  EXPECT_EQ(empty.getSize(0, true), 0);
  EXPECT_EQ(empty.findIndexByNameSorted("a"), -1);
  EXPECT_EQ(empty.getMinId(), -1);

  const std::vector<uint8_t> buf = Offs3Builder(kOffs3Plain, true).add(4, offs3Bytes("x")).add(6, offs3Bytes("y")).build();
  COffs3 r(buf.data(), static_cast<int64_t>(buf.size()));
  ASSERT_TRUE(r.isValid());
  r.reset();
  EXPECT_FALSE(r.isValid());
  EXPECT_EQ(r.getHeader(), nullptr);
  EXPECT_EQ(r.getBase(), nullptr);
  EXPECT_EQ(r.getById(4), nullptr);
  EXPECT_FALSE(r.hasIds());
  EXPECT_EQ(r.getMinId(), 4);  // kept by reset
  EXPECT_EQ(r.getMaxId(), 6);

  // An embedded reader attaches later; a container without ids clears the ids.
  const std::vector<uint8_t> plain = Offs3Builder(kOffs3Plain, false).add(offs3Bytes("p")).build();
  EXPECT_TRUE(r.parse(plain.data(), static_cast<int64_t>(plain.size())));
  EXPECT_EQ(r.getMinId(), -1);
  EXPECT_EQ(bytesAt(r.getByIndex(0, false), 1), "p");
}

TEST(Offs3Reader, RejectedParseDetachesAReaderThatWasValid) {
  const std::vector<uint8_t> good = Offs3Builder(kOffs3NameBlock, false).add(offs3Bytes("g"), "g").build();
  std::vector<uint8_t> bad = good;
  bad[8] = 3;  // kind 3
  COffs3 r(good.data(), static_cast<int64_t>(good.size()));
  ASSERT_TRUE(r.isValid());
  EXPECT_FALSE(r.parse(bad.data(), static_cast<int64_t>(bad.size())));
  EXPECT_FALSE(r.isValid());
  EXPECT_EQ(r.getHeader(), nullptr);
  EXPECT_EQ(r.getByIndex(0, false), nullptr);
  EXPECT_EQ(r.getString(0), nullptr);
  EXPECT_EQ(r.getCount(true), -1);
}

TEST(Offs3Reader, RawBufferHelpers) {
  EXPECT_FALSE(isOffs3Data(nullptr, 4));
  EXPECT_FALSE(isOffs3Data("OFS3", 3));
  EXPECT_TRUE(isOffs3Data("OFS3", 4));
  EXPECT_FALSE(isOffs3Data("OFS4", 4));
  EXPECT_FALSE(isOffs3Data("ofs3", 4));

  const std::vector<uint8_t> buf = Offs3Builder(kOffs3Plain, false).add(offs3Bytes("abc")).add(offs3Bytes("de")).build();
  const auto size = static_cast<int64_t>(buf.size());
  EXPECT_EQ(COffs3::readCount(buf.data() + 16, size - 16), 2);
  EXPECT_EQ(COffs3::readCount(nullptr, 4), 0);
  EXPECT_EQ(COffs3::readCount(buf.data() + 16, 3), 0);
  EXPECT_EQ(COffs3::readEndOffset(buf.data(), size), static_cast<uint32_t>(4 + 2 * 8 + 5));
  EXPECT_EQ(COffs3::readEndOffset(nullptr, size), 0u);
  EXPECT_EQ(COffs3::readEndOffset(buf.data(), 15), 0u);
  EXPECT_EQ(size, 16 + 4 + 2 * 8 + 5);
}

// ---- Malformed containers: each one refused whole. ----

struct MalformedCase {
  const char* label;
  std::function<std::vector<uint8_t>()> make;
};

std::vector<uint8_t> threeRows(int32_t kind, bool ids) {
  return Offs3Builder(kind, ids)
      .add(1, offs3Bytes("one"), "n1")
      .add(2, offs3Bytes("two"), "n2")
      .add(3, offs3Bytes("three"), "n3")
      .build();
}

// The container with one 32-bit word replaced.
std::function<std::vector<uint8_t>()> patched(int32_t kind, bool ids, size_t offset, uint32_t value) {
  return [=] {
    std::vector<uint8_t> buf = threeRows(kind, ids);
    offs3Put32(buf, offset, value);
    return buf;
  };
}

size_t row(int32_t kind, int32_t index, size_t word) { return offs3RowOffset(kind, index) + 4 * word; }

const std::vector<MalformedCase>& malformedCases() {
  constexpr int32_t k0 = kOffs3Plain;
  constexpr int32_t k1 = kOffs3NameBlock;
  constexpr int32_t k2 = kOffs3NameColumn;
  static const std::vector<MalformedCase> cases = {
      {"empty", [] { return std::vector<uint8_t>{}; }},
      {"magic only", [] { return offs3Bytes("OFS3"); }},
      {"header without count", [] {
         auto b = threeRows(k0, false);
         b.resize(19);
         return b;
       }},
      {"wrong magic", patched(k0, false, 0, 0x34534641)},
      {"kind 3", [] { auto b = threeRows(k0, false); b[8] = 3; return b; }},
      {"kind 255", [] { auto b = threeRows(k0, false); b[8] = 255; return b; }},
      {"count -1", patched(k0, false, 16, 0xFFFFFFFFu)},
      {"count INT32_MIN", patched(k1, true, 16, 0x80000000u)},
      {"count one past the rows", patched(k0, false, 16, 4)},
      {"count INT32_MAX", patched(k2, true, 16, 0x7FFFFFFFu)},
      {"end offset past the buffer", patched(k0, true, 12, 0x7FFFFFF0u)},
      {"end offset beyond the last byte", [] {
         auto b = threeRows(k0, false);
         offs3Put32(b, 12, static_cast<uint32_t>(b.size() - 16 + 1));
         return b;
       }},
      {"end offset inside the rows", patched(k0, false, 12, 8)},
      {"end offset inside rows without data", [] {
         // The name block would overlap the rows.
         auto b = Offs3Builder(k1, false).addNoData(5, "a").addNoData(6, "b").build();
         offs3Put32(b, 12, 4);
         return b;
       }},
      {"end offset all ones", patched(k1, false, 12, 0xFFFFFFFFu)},
      {"data offset negative", patched(k0, false, row(k0, 1, 0), 0xFFFFFFF0u)},
      {"data offset inside the header rows", patched(k0, false, row(k0, 1, 0), 4)},
      {"data offset past the end", patched(k0, false, row(k0, 2, 0), 0x1000)},
      {"data runs past the end", patched(k0, false, row(k0, 2, 1), 6)},
      {"size word negative", patched(k2, false, row(k2, 0, 1), 0xFFFFFFFFu)},
      {"size word huge", patched(k1, false, row(k1, 0, 1), 0x7FFFFFFFu)},
      {"ids descending", patched(k0, true, row(k0, 1, 1), 5)},
      {"ids repeated", patched(k2, true, row(k2, 2, 1), 2)},
      {"id offsets descending", patched(k0, true, row(k0, 2, 0), 4 + 3 * 8)},
      {"id row without data", patched(k1, true, row(k1, 0, 0), 0)},
      {"id data offset past the end", patched(k0, true, row(k0, 2, 0), 0x7FFFFFFF)},
      {"last id INT32_MAX", patched(k0, true, row(k0, 2, 1), 0x7FFFFFFFu)},
      {"name offset past the buffer", patched(k2, false, row(k2, 1, 2), 0x10000)},
      {"name offset all ones", patched(k2, true, row(k2, 1, 2), 0xFFFFFFFFu)},
      {"name offset into the rows", patched(k2, false, row(k2, 0, 2), 0)},
      {"kind 2 last name unterminated", [] {
         auto b = threeRows(k2, false);
         b.back() = 'x';
         return b;
       }},
      {"kind 1 last name unterminated", [] {
         auto b = threeRows(k1, true);
         b.back() = 'x';
         return b;
       }},
      {"kind 1 names missing", [] {
         auto b = threeRows(k1, false);
         b.resize(b.size() - 3 * 3);
         return b;
       }},
  };
  return cases;
}

// Copies into a buffer of exactly the container's size, so a read past its end
// shows under the address sanitizer.
std::unique_ptr<uint8_t[]> exactCopy(const std::vector<uint8_t>& bytes) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  return copy;
}

TEST(Offs3Malformed, RefusedWholeAndEveryLookupAbsent) {
  for (const MalformedCase& c : malformedCases()) {
    SCOPED_TRACE(c.label);
    const std::vector<uint8_t> bytes = c.make();
    const auto copy = exactCopy(bytes);
    const auto size = static_cast<int64_t>(bytes.size());
    COffs3 r(copy.get(), size);
    EXPECT_FALSE(r.isValid());
    EXPECT_FALSE(r.parse(copy.get(), size));
    EXPECT_EQ(r.getHeader(), nullptr);
    EXPECT_EQ(r.getCount(false), -1);
    EXPECT_EQ(r.getKind(), -1);
    EXPECT_EQ(r.getByIndex(0, true), nullptr);
    EXPECT_EQ(r.getById(1), nullptr);
    EXPECT_EQ(r.getString(0), nullptr);
    EXPECT_EQ(r.findIndexByName("n1"), -1);
    EXPECT_EQ(r.getSizeChecked(0, true), -1);
    offs3WalkAll(copy.get(), size, 2);
  }
}

TEST(Offs3Malformed, UnpatchedCasesAreValid) {
  // Guards the table above: each base container is accepted before its patch.
  for (int32_t kind : {kOffs3Plain, kOffs3NameBlock, kOffs3NameColumn}) {
    for (bool ids : {false, true}) {
      const std::vector<uint8_t> buf = threeRows(kind, ids);
      EXPECT_TRUE(COffs3(buf.data(), static_cast<int64_t>(buf.size())).isValid()) << kind << ids;
    }
  }
}

TEST(Offs3Malformed, NullAndNegativeSizes) {
  const std::vector<uint8_t> buf = threeRows(kOffs3Plain, false);
  COffs3 r;
  EXPECT_FALSE(r.parse(nullptr, 100));
  EXPECT_FALSE(r.parse(buf.data(), -1));
  EXPECT_FALSE(r.parse(buf.data(), INT64_MIN));
  EXPECT_FALSE(COffs3(nullptr, 0).isValid());
}

TEST(Offs3Malformed, DataAreaPastSigned32BitOffsets) {
  // Offsets and sizes are 32-bit signed: an end offset of 2 GiB or more is
  // refused even when the buffer is that large. An empty plain container is
  // not read past its header, so a claimed size stands in for the buffer.
  std::vector<uint8_t> buf = Offs3Builder(kOffs3Plain, false).build();
  const int64_t claimed = int64_t{3} << 30;
  offs3Put32(buf, 12, 0x7FFFFFFFu);
  EXPECT_TRUE(COffs3(buf.data(), claimed).isValid());
  offs3Put32(buf, 12, 0x80000000u);
  EXPECT_FALSE(COffs3(buf.data(), claimed).isValid());
}

// Corpus-like inputs as a fuzzer finds them: every truncation of valid
// containers of each kind (headers cut short, counts and offsets past the end,
// names cut before their NUL) and every byte forced to edge values. None may
// read outside the buffer; a truncated container is never accepted.
TEST(Offs3Malformed, TruncationsAndByteEdgesStayInsideTheBuffer) {
  const std::vector<uint8_t> nested = Offs3Builder(kOffs3NameColumn, true)
                                          .add(1, threeRows(kOffs3NameBlock, false), "inner")
                                          .add(5, offs3Bytes("z"), "zz")
                                          .build();
  std::vector<std::vector<uint8_t>> seeds = {nested};
  for (int32_t kind : {kOffs3Plain, kOffs3NameBlock, kOffs3NameColumn}) {
    for (bool ids : {false, true}) seeds.push_back(threeRows(kind, ids));
  }
  for (const std::vector<uint8_t>& seed : seeds) {
    for (size_t len = 0; len < seed.size(); ++len) {
      const std::vector<uint8_t> cut(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(len));
      const auto copy = exactCopy(cut);
      EXPECT_FALSE(COffs3(copy.get(), static_cast<int64_t>(len)).isValid()) << len;
      offs3WalkAll(copy.get(), static_cast<int64_t>(len), 2);
    }
    for (size_t at = 0; at < seed.size(); ++at) {
      for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        std::vector<uint8_t> changed = seed;
        changed[at] = value;
        const auto copy = exactCopy(changed);
        offs3WalkAll(copy.get(), static_cast<int64_t>(changed.size()), 2);
      }
    }
  }
}

}  // namespace

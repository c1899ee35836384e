// The enemy sync tables against a plain form: a vector searched with the
// record predicates, the same eviction rules, over random record streams.
#include "game/character/enemy_sync_record.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The plain form: records in age order, found by the predicate, copied by the copy rule.
struct PlainTable {
  std::vector<EnemySyncRecord> records;

  void store(const EnemySyncRecord& r, bool peer) {
    for (EnemySyncRecord& stored : records)
      if (peer ? stored.matchesPeerRecord(r) : stored.matchesLocalRecord(r)) {
        stored.copyFrom(r);
        return;
      }
    if (peer && records.size() >= 64)
      std::erase_if(records, [&](const EnemySyncRecord& s) { return s.matchesPlacement(r.placement()); });
    if (records.size() >= 64)
      records.erase(records.begin());
    EnemySyncRecord added;
    added.copyFrom(r);
    records.push_back(added);
  }
};

// Placements: arrangement ids, map-scoped values and 0; keys of a few chara
// ids, owners and flag bits, so matches, near misses and evictions all occur.
EnemySyncRecord randomRecord(std::mt19937& rng) {
  static constexpr uint32_t kPlacements[] = {0, 3, 4, 0x40000007, 0x40000008, 0x4FFFFFFE};
  EnemySyncRecord r;
  for (uint8_t& b : r.bytes)
    b = static_cast<uint8_t>(rng());
  const uint32_t key = (rng() % 4) | (rng() % 4 == 0 ? 0x40u : 0u) << 8 | (rng() % 2 ? 0x80u : 0u) << 8 |
                       static_cast<uint32_t>(20000 + rng() % 90) << 16;
  r.write<uint32_t>(EnemySyncRecord::kKey, key);
  r.write<uint32_t>(EnemySyncRecord::kPlacement, kPlacements[rng() % 6]);
  return r;
}

// Stores r in the table (by the peer or the local rule) and in the plain form.
void storeInBoth(EnemySyncTable& table, PlainTable& plain, const EnemySyncRecord& r, bool peer) {
  if (peer)
    storeEnemyPeerRecord(table, r);
  else
    storeEnemyLocalRecord(table, r);
  plain.store(r, peer);
}

TEST(EnemySyncTable, StoresAsThePlainFormDoes) {
  for (const bool peer : {true, false}) {
    std::mt19937 rng(peer ? 7 : 8);
    EnemySyncTable table;
    PlainTable plain;
    for (int32_t step = 0; step < 20000; ++step) {
      const EnemySyncRecord r = randomRecord(rng);
      storeInBoth(table, plain, r, peer);
      ASSERT_EQ(table.count, static_cast<int32_t>(plain.records.size())) << "step " << step;
      for (int32_t i = 0; i < table.count; ++i) {
        EnemySyncRecord a, b;
        a.copyFrom(table.records[i]);
        b.copyFrom(plain.records[static_cast<size_t>(i)]);
        ASSERT_EQ(std::memcmp(a.bytes, b.bytes, 64), 0) << "step " << step << " entry " << i;
      }
      if (step % 5000 == 4999) {
        table.clear();
        plain.records.clear();
      }
    }
  }
}

// The whole-store copy leaves every byte as the field-by-field copy does,
// the kept bytes (22-23, 30-31, 60-63) included, and copying onto itself changes nothing.
TEST(EnemySyncRecord, CopyAgreesWithTheFieldCopy) {
  std::mt19937 rng(5);
  for (int32_t round = 0; round < 2000; ++round) {
    EnemySyncRecord from = randomRecord(rng);
    EnemySyncRecord fast = randomRecord(rng);
    EnemySyncRecord plain = fast;
    fast.copyFrom(from);
    plain.copyFieldsFrom(from);
    ASSERT_EQ(std::memcmp(fast.bytes, plain.bytes, 64), 0) << "round " << round;
    const EnemySyncRecord before = fast;
    fast.copyFrom(fast);
    ASSERT_EQ(std::memcmp(fast.bytes, before.bytes, 64), 0) << "round " << round;
  }
  EnemySyncRecord kept;
  std::memset(kept.bytes, 0xAB, 64);
  EnemySyncRecord zero;
  std::memset(zero.bytes, 0, 64);
  kept.copyFrom(zero);
  for (uint32_t i = 0; i < 64; ++i) {
    const bool isKept = i == 22 || i == 23 || i == 30 || i == 31 || i >= 60;
    EXPECT_EQ(kept.bytes[i], isKept ? 0xAB : 0) << "byte " << i;
  }
}

// The entry of the plain form whose identity is id, or -1.
int32_t plainFind(const PlainTable& plain, uint64_t id, bool peer) {
  for (size_t i = 0; i < plain.records.size(); ++i)
    if ((peer ? plain.records[i].peerId() : plain.records[i].localId()) == id)
      return static_cast<int32_t>(i);
  return -1;
}

// The indexed search answers as the walk and the plain form do, for hits and
// misses, through stores, evictions, removals and emptying.
TEST(EnemySyncTable, IndexedSearchAgreesWithTheWalk) {
  for (const bool peer : {true, false}) {
    std::mt19937 rng(peer ? 11 : 12);
    EnemySyncTable table;
    PlainTable plain;
    for (int32_t step = 0; step < 20000; ++step) {
      const EnemySyncRecord r = randomRecord(rng);
      switch (rng() % 16) {
      case 0:
        if (table.count > 0) {
          const int32_t i = static_cast<int32_t>(rng() % static_cast<uint32_t>(table.count));
          table.removeAt(i);
          plain.records.erase(plain.records.begin() + i);
        }
        break;
      case 1:
        table.removePlacement(r.placement());
        std::erase_if(plain.records, [&](const EnemySyncRecord& s) { return s.matchesPlacement(r.placement()); });
        break;
      case 2:
        if (rng() % 50 == 0) {
          table.removeAll();
          plain.records.clear();
        }
        break;
      default:
        storeInBoth(table, plain, r, peer);
        break;
      }
      ASSERT_EQ(table.count, static_cast<int32_t>(plain.records.size())) << "step " << step;
      const EnemySyncRecord other = randomRecord(rng);
      const uint64_t probes[] = {peer ? r.peerId() : r.localId(), peer ? other.peerId() : other.localId()};
      for (const uint64_t id : probes) {
        const int32_t expected = plainFind(plain, id, peer);
        ASSERT_EQ(table.scan(id), expected) << "step " << step;
        ASSERT_EQ(table.find(id), expected) << "step " << step;
      }
      for (int32_t i = 0; i < table.count; ++i) {
        const EnemySyncRecord& stored = plain.records[static_cast<size_t>(i)];
        const uint64_t id = peer ? stored.peerId() : stored.localId();
        ASSERT_EQ(table.find(id), i) << "step " << step << " entry " << i;
      }
    }
  }
}

TEST(EnemySyncTable, RemovalsKeepAgeOrder) {
  EnemySyncTable table;
  for (uint16_t i = 0; i < 6; ++i) {
    EnemySyncRecord r;
    r.write<uint32_t>(EnemySyncRecord::kKey, static_cast<uint32_t>(20000 + i) << 16);
    r.write<uint32_t>(EnemySyncRecord::kPlacement, i % 2 == 0 ? 3u : 4u);
    storeEnemyPeerRecord(table, r);
  }
  EXPECT_EQ(table.removePlacement(3), 3);
  table.removeAt(1);
  table.removeAt(7); // past the count: nothing
  ASSERT_EQ(table.count, 2);
  EXPECT_EQ(table.records[0].charaId(), 20001);
  EXPECT_EQ(table.records[1].charaId(), 20005);
  EnemySyncRecord probe;
  probe.write<uint32_t>(EnemySyncRecord::kKey, 20005u << 16);
  probe.write<uint32_t>(EnemySyncRecord::kPlacement, 4);
  EXPECT_EQ(table.find(probe.peerId()), 1);
  probe.write<uint32_t>(EnemySyncRecord::kKey, 20003u << 16);
  EXPECT_EQ(table.find(probe.peerId()), -1) << "a removed entry is not found";
}

} // namespace

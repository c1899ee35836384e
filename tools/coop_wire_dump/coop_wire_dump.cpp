#include "tools/coop_wire_dump/coop_wire_dump.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "game/ai/hate_commu.h"
#include "game/ai/hate_manager.h"
#include "game/ai/testsupport/hate_sync_world.h"
#include "game/character/chr_base_cm.h"
#include "game/character/chr_part_entry_record.h"
#include "game/character/enemy_manager_cm.h"
#include "game/character/enemy_sync_record.h"
#include "game/data/item_data.h"
#include "game/online/cm_cmd_node.h"
#include "game/online/cm_utils.h"
#include "system/math/math_helpers.h"
#include "tools/tool_format.h"

namespace {


float halfValue(uint16_t bits) {
  const uint32_t f = halfToFloatBits(bits);
  float out;
  std::memcpy(&out, &f, sizeof out);
  return out;
}

// ---- Enemy sync commands -------------------------------------------------------

// The sender of the scripted commands and the reader's own member index.
constexpr int16_t kEnemySender = 0;
constexpr int32_t kReaderIndex = 1;

EnemySyncRecord scriptedEnemy(uint8_t kind, uint16_t length) {
  EnemySyncRecord r;
  r.bytes[EnemySyncRecord::kKind] = kind;
  r.write<uint16_t>(EnemySyncRecord::kLength, length);
  r.write<uint32_t>(EnemySyncRecord::kKey, 0x4E210005u);
  r.write<uint16_t>(EnemySyncRecord::kPosition + 0, floatToHalfBits(1.5f));
  r.write<uint16_t>(EnemySyncRecord::kPosition + 2, floatToHalfBits(-2.0f));
  r.write<uint16_t>(EnemySyncRecord::kPosition + 4, floatToHalfBits(30.25f));
  r.write<uint32_t>(EnemySyncRecord::kPlacement, 0x00000101u);
  r.write<uint16_t>(EnemySyncRecord::kMoveSpeed, floatToHalfBits(4.0f));
  r.write<uint32_t>(EnemySyncRecord::kSequence, 7);
  r.bytes[EnemySyncRecord::kStateA] = EnemySyncRecord::kValid;
  r.bytes[EnemySyncRecord::kStateB] = 0x20;
  r.bytes[EnemySyncRecord::kStateC] = 0x03;
  r.bytes[EnemySyncRecord::kDistance] = 3;
  return r;
}

std::string enemyFields(const EnemySyncRecord& r, int32_t sender) {
  return toolFormat("sender %d kind %u length %u key 0x%08X chara %u placement 0x%08X position %g %g %g sequence %u "
                "state %02X %02X %02X distance %u",
                sender, r.kind(), r.length(), r.key(), r.charaId(), r.placement(),
                halfValue(r.read<uint16_t>(EnemySyncRecord::kPosition)),
                halfValue(r.read<uint16_t>(EnemySyncRecord::kPosition + 2)),
                halfValue(r.read<uint16_t>(EnemySyncRecord::kPosition + 4)), r.sequence(),
                r.bytes[EnemySyncRecord::kStateA], r.bytes[EnemySyncRecord::kStateB],
                r.bytes[EnemySyncRecord::kStateC], r.distance());
}

WireDumpRow enemyRow(const char* name, const EnemySyncRecord& record, bool shortForm) {
  WireDumpRow row;
  row.name = name;
  const uint32_t body = shortForm ? EnemySyncRecord::kLengthShort : record.length();
  row.bytes.resize(sizeof(CmCmdHeader) + body);
  writeCmCmdHeader(row.bytes.data(), CEnemySyncCmCmdObj::kCommandId, kCmFlagReliable, kEnemySender);
  if (shortForm)
    record.writeShortBody(row.bytes.data() + sizeof(CmCmdHeader));
  else
    std::memcpy(row.bytes.data() + sizeof(CmCmdHeader), record.bytes, body);
  EnemySyncRecord got;
  int32_t sender = -1;
  if (!readEnemySyncCommand(row.bytes.data(), static_cast<uint32_t>(row.bytes.size()), kReaderIndex, &got,
                            &sender)) {
    row.parsed = "refused";
    return row;
  }
  row.parsed = enemyFields(got, sender);
  if (shortForm) {
    row.roundTrip = sender == kEnemySender && got.kind() == record.kind() &&
                    got.length() == EnemySyncRecord::kLengthPartial && got.key() == record.key() &&
                    got.placement() == record.placement() && got.sequence() == record.sequence() &&
                    std::memcmp(got.bytes + EnemySyncRecord::kStateA, record.bytes + EnemySyncRecord::kStateA, 3) == 0;
  } else {
    row.roundTrip = sender == kEnemySender && std::memcmp(got.bytes, record.bytes, body) == 0;
  }
  return row;
}

// ---- Hate records ----------------------------------------------------------------

// A guest of a session in a world with the player and an enemy, and a hate
// manager to unpack into.
struct HateWorld : HateSyncWorld {
  HateWorld() : HateSyncWorld({{"player", 1, 0, 0, 0, 1, 1}, {"wolf", 20001, 0, 0, 0, 2, 1}}) {}

  std::string nameOf(const ChrHandleWithKey& h) const {
    const CChrBase* chr = h.handle.get();
    return chr != nullptr ? scene->nameOf(chr) : std::string("-");
  }
};

constexpr float kHateValues[3] = {12.5f, -3.25f, 0.5f};

WireDumpRow hateRow(HateWorld& world, int32_t kind) {
  WireDumpRow row;
  row.name = toolFormat("hate kind %d", kind);
  HATE_REQUEST sent;
  sent.kind = kind;
  sent.first = world.scene->get("player")->selfHandle.copyWithKey();
  sent.second = world.scene->get("wolf")->selfHandle.copyWithKey();
  std::memcpy(sent.values, kHateValues, sizeof kHateValues);
  HateSyncRecord slot = HateCommu::defaultRecord();
  if (!HateCommu::packRequest(&slot, sent, kind)) {
    row.parsed = "not packed";
    return row;
  }
  row.bytes.resize(slot.length);
  std::memcpy(row.bytes.data(), &slot, row.bytes.size());
  world.hate.clearRequests();
  const uint8_t result = HateCommu::unpackRecord(row.bytes.data(), static_cast<uint32_t>(row.bytes.size()));
  HATE_REQUEST got[2];
  if (result != kCmResultDone || world.hate.copyRequests(got, 2) != 1) {
    row.parsed = toolFormat("unpack result %u, %d requests", result, world.hate.requestCount());
    return row;
  }
  world.hate.clearRequests();
  row.parsed = toolFormat("kind %d first %s second %s values %g %g %g", got[0].kind, world.nameOf(got[0].first).c_str(),
                      world.nameOf(got[0].second).c_str(), got[0].values[0], got[0].values[1], got[0].values[2]);
  const bool second = slot.length < 20 || got[0].second.handle.get() == sent.second.handle.get();
  row.roundTrip = got[0].kind == kind && got[0].first.handle.get() == sent.first.handle.get() && second;
  return row;
}

// ---- Appearance forms --------------------------------------------------------------

struct ScriptedEntry {
  uint16_t number;
  uint8_t category;
  uint8_t plus;
  uint8_t slot;
};
constexpr ScriptedEntry kEntries[] = {{120, 2, 3, 0}, {45, 3, 0, 4}};
constexpr int32_t kEntryCount = 2;

void writeEntries(uint8_t* out) {
  for (const ScriptedEntry& e : kEntries) {
    ITEM_DATA item{};
    item.number = static_cast<int16_t>(e.number);
    item.category = e.category;
    item.plus = e.plus;
    preparePartEntryRecord(out);
    writePartEntryRecord(out, item, e.slot);
    out += kPartEntryRecordSize;
  }
}

// Reads the entries after headerSize bytes; true when they are the scripted
// ones (expected of them; 0 with expected -1 checks nothing but the count 8).
bool readEntries(const std::vector<uint8_t>& bytes, int32_t headerSize, int32_t expected, std::string* parsed) {
  const int32_t count = countPartEntryRecords(static_cast<int32_t>(bytes.size()), headerSize);
  *parsed += toolFormat("%d entries", count);
  bool same = expected < 0 ? count == kPartEntryRecordMax : count == expected;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* rec = bytes.data() + headerSize + i * kPartEntryRecordSize;
    ITEM_DATA item;
    readPartEntryRecord(rec, &item);
    const uint8_t slot = rec[16];
    *parsed += toolFormat(" [slot %u item %u/%d plus %u]", slot, item.category, item.number, item.plus);
    if (expected > 0 && i < kEntryCount) {
      const ScriptedEntry& e = kEntries[i];
      same = same && item.number == e.number && item.category == e.category && item.plus == e.plus && slot == e.slot;
    }
  }
  return same;
}

// The seven appearance values and the eighth word as the value array holds them.
constexpr uint16_t kValueArray[8] = {3, 1023, 17, 0xFFFF, 5, 6, 7, 0xABCD};

std::vector<WireDumpRow> appearanceRows() {
  std::vector<WireDumpRow> rows;
  {
    WireDumpRow row{"appearance byte (sub-kind 4)", {0x05, 0, 0, 0}, {}, false};
    const bool whole = row.bytes.size() == static_cast<size_t>(kAppearanceByteRecordSize);
    row.parsed = toolFormat("byte %u", whole ? row.bytes[0] : 0u);
    row.roundTrip = whole && row.bytes[0] == 0x05;
    rows.push_back(row);
  }
  {
    WireDumpRow row{"value list (sub-kind 2)", {0x11, 0x00, 0, 0x02, 0x22, 0x01, 6, 0x00}, {}, true};
    const int32_t items = static_cast<int32_t>(row.bytes.size()) / kAppearanceValueItemSize;
    for (int32_t i = 0; i < items; ++i) {
      const uint8_t* item = row.bytes.data() + i * kAppearanceValueItemSize;
      row.parsed += toolFormat("%s[index %u value %u byte %u]", i > 0 ? " " : "", item[2],
                           static_cast<uint32_t>(item[0] | item[1] << 8), item[3]);
    }
    row.roundTrip = items == 2 && row.bytes[2] == 0 && row.bytes[6] == 6;
    rows.push_back(row);
  }
  {
    WireDumpRow row;
    row.name = "equipment record (sub-kind 3)";
    row.bytes.assign(kEquipmentRecordHeader + kEntryCount * kPartEntryRecordSize, 0);
    row.bytes[0] = 0x05;
    std::memcpy(row.bytes.data() + 4, kValueArray, sizeof kValueArray);
    writeEntries(row.bytes.data() + kEquipmentRecordHeader);
    uint16_t values[8];
    std::memcpy(values, row.bytes.data() + 4, sizeof values);
    row.parsed = toolFormat("byte %u values", row.bytes[0]);
    for (uint16_t v : values)
      row.parsed += toolFormat(" %u", v);
    row.parsed += "; ";
    row.roundTrip = readEntries(row.bytes, kEquipmentRecordHeader, kEntryCount, &row.parsed) &&
                    std::memcmp(values, kValueArray, sizeof values) == 0;
    rows.push_back(row);
  }
  {
    WireDumpRow row;
    row.name = "equipment list (sub-kind 1)";
    row.bytes.assign(kEntryCount * kPartEntryRecordSize, 0);
    writeEntries(row.bytes.data());
    row.roundTrip = readEntries(row.bytes, 0, kEntryCount, &row.parsed);
    rows.push_back(row);
  }
  {
    WireDumpRow row;
    row.name = "empty appearance image (sub-kind 5)";
    row.bytes.assign(256, 0);
    row.bytes.resize(static_cast<size_t>(writeEmptyAppearanceRecord(row.bytes.data())));
    row.parsed = toolFormat("head %02X..%02X values", row.bytes[0], row.bytes[7]);
    for (int32_t i = 28; i < kAppearanceRecordHeader; i += 2)
      row.parsed += toolFormat(" %d", static_cast<int16_t>(row.bytes[i] | row.bytes[i + 1] << 8));
    row.parsed += "; ";
    row.roundTrip = row.bytes.size() == 204 && readEntries(row.bytes, kAppearanceRecordHeader, -1, &row.parsed);
    rows.push_back(row);
  }
  return rows;
}

// ---- Command-4 node ----------------------------------------------------------------

WireDumpRow command4Row() {
  WireDumpRow row;
  row.name = "command-4 node header";
  CCmCmdFixed node;
  node.reset();
  writeCmCmdHeader(node.inlineBuf, 4, kCmFlagReliable, static_cast<int16_t>(kCmTargetNone));
  row.bytes.assign(node.inlineBuf, node.inlineBuf + sizeof(CmCmdHeader));
  CmCmdHeader h;
  if (!readCmCmdHeader(row.bytes.data(), static_cast<uint32_t>(row.bytes.size()), &h)) {
    row.parsed = "refused";
    return row;
  }
  row.parsed = toolFormat("id %u flags %02X category %u sender %d serial %04X length %u", h.id, h.flags,
                      cmCategoryOf(h.flags), h.sender, h.serial, h.lengthField);
  row.roundTrip = h.id == 4 && h.flags == kCmFlagReliable && h.sender == kCmTargetNone &&
                  h.serial == kCmSerialUnassigned && h.lengthField == 0;
  return row;
}

} // namespace

std::vector<WireDumpRow> buildCoopWireDump() {
  std::vector<WireDumpRow> rows;
  rows.push_back(enemyRow("enemy full form, kind 2", scriptedEnemy(EnemySyncRecord::kKindTarget,
                                                                   EnemySyncRecord::kLengthFull), false));
  rows.push_back(enemyRow("enemy full form, kind 1", scriptedEnemy(1, EnemySyncRecord::kLengthPartial), false));
  rows.push_back(enemyRow("enemy short form", scriptedEnemy(1, EnemySyncRecord::kLengthPartial), true));
  {
    HateWorld world;
    for (int32_t kind = 0; kind < 24; ++kind)
      if (HateCommu::packedLength(kind) != 0)
        rows.push_back(hateRow(world, kind));
  }
  for (WireDumpRow& row : appearanceRows())
    rows.push_back(std::move(row));
  rows.push_back(command4Row());
  return rows;
}

std::string formatCoopWireDump(const std::vector<WireDumpRow>& rows) {
  std::string out;
  for (const WireDumpRow& row : rows) {
    out += toolFormat("%s (%zu bytes)\n", row.name.c_str(), row.bytes.size());
    for (size_t i = 0; i < row.bytes.size(); i += 16) {
      out += " ";
      for (size_t j = i; j < row.bytes.size() && j < i + 16; ++j)
        out += toolFormat(" %02X", row.bytes[j]);
      out += "\n";
    }
    out += "  parsed: " + row.parsed + "\n";
    out += row.roundTrip ? "  round trip: ok\n" : "  round trip: FAILED\n";
  }
  return out;
}

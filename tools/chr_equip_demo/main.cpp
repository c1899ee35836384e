// Character equipment demo: the hero wears its equipment from the owned
// items, then swaps in the gear set of a palette slot. The demo prints the
// part entries, the appearance-and-parts message and the parts-only message
// as hex, feeds both to a second, synchronised character on the receiving
// side and shows that its part entries equal the hero's.
//   chr_equip_demo
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/battle/testsupport/skill_list_fixture.h"
#include "game/character/chr_base.h"
#include "game/character/chr_base_cm.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/item_data.h"
#include "game/data/item_registry.h"
#include "game/data/owned_items.h"
#include "system/testsupport/offs3_builder.h"

namespace {

constexpr uint16_t kHero = 1;
constexpr uint16_t kHeroProgressSlot = 0;
constexpr uint32_t kStyle = 2;
constexpr uint8_t kWeapon = 3, kArmour = 51;

// The receiving side's copy of the hero: a synchronised character mirrored from a peer.
class ReceiverChr final : public CChrBaseCm_ {
public:
  ReceiverChr() { setKeyDefault(static_cast<uint32_t>(kHero) << 16 | 1u); }
  bool isRemoteSide() const override { return true; }
  void updateModelVisibility() override {}
};

ITEM_DATA makeItem(uint8_t category, int16_t number, int32_t plus) {
  ITEM_DATA item;
  initItemRecord(&item);
  item.number = number;
  item.category = category;
  item.plus = static_cast<uint8_t>(plus);
  item.appearanceId = static_cast<uint16_t>(number % 7);
  item.abilitySlot[0] = static_cast<uint16_t>(100 + number);
  return item;
}

ITEM_DATA* own(const ITEM_DATA& item) {
  ITEM_DATA with = item;
  with.uniqueNumber = newItemUid();
  int32_t index = -1;
  if (addOwnedItem(&with, 1, false, false, &index, false) != 0)
    return nullptr;
  return getMainBagItem(index);
}

std::string hex(const uint8_t* bytes, int32_t length) {
  std::string out;
  char two[4];
  for (int32_t i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
    out += (i + 1) % 20 == 0 ? "\n    " : " ";
  }
  return out;
}

void printEntries(const char* title, const CChrBase& chr) {
  std::printf("%s\n", title);
  for (int32_t slot = 0; slot < CChrBase::kEquipSlots; ++slot) {
    const ITEM_DATA& e = chr.equipItems[slot];
    std::printf("  slot %d: category %3u number %5d plus %u uid %u\n", slot, e.category, e.number, e.plus,
                e.uniqueNumber);
  }
}

bool sameEntries(const CChrBase& a, const CChrBase& b) {
  for (int32_t slot = 0; slot < CChrBase::kEquipSlots; ++slot) {
    const ITEM_DATA& x = a.equipItems[slot];
    const ITEM_DATA& y = b.equipItems[slot];
    if (x.number != y.number || x.category != y.category || x.flags != y.flags || x.plus != y.plus ||
        x.appearanceId != y.appearanceId || std::memcmp(x.abilitySlot, y.abilitySlot, sizeof x.abilitySlot) != 0 ||
        x.socketCount != y.socketCount || std::memcmp(x.sockets, y.sockets, sizeof x.sockets) != 0)
      return false;
  }
  return true;
}

int runEquip() {
  ChrWorldScope world;
  world.install({chrParamRecord(kHero, kHeroProgressSlot)});
  std::vector<LeRecord> fixes;
  for (uint16_t n = 1; n <= 4; ++n)
    fixes.push_back(fixRecord(kWeapon, n));
  for (uint16_t n = 10; n <= 16; ++n)
    fixes.push_back(fixRecord(kArmour, n));
  world.tables().set(9, Offs3Builder(kOffs3Plain, false).add(leConcat(fixes)).add({}).add({}).build());
  buildItemCategoryRegistry();
  bindOwnedItemStores(OwnedItemStores{});
  resetOwnedItems();

  CHR_PROGRESS_DATA& progress = world.section().progress[kHeroProgressSlot];
  progress.charaId = kHero;
  const ITEM_DATA worn[] = {makeItem(kWeapon, 1, 3), makeItem(kWeapon, 2, 0), makeItem(kArmour, 10, 1),
                            makeItem(kArmour, 11, 0), makeItem(kArmour, 12, 5)};
  ITEM_DATA* owned[5] = {};
  for (int32_t slot = 0; slot < 5; ++slot) {
    owned[slot] = own(worn[slot]);
    progress.equipment[slot] = owned[slot] != nullptr ? owned[slot]->uniqueNumber : 0;
  }

  CSelfHeldTestChr hero(kHero);
  hero.weaponStyle = kStyle;
  hero.loadPartEntries(false);
  printEntries("worn from the owned items:", hero);

  // Palette slot code 45 (input 61): a new helmet, the armour worn in slot 4
  // and a cell the set does not wear.
  SkillListFixture palettes;
  palettes.paletteGearCell(kHero, kStyle, -1, 1, 0, 14u | uint32_t{kArmour} << 16);
  palettes.paletteGearCell(kHero, kStyle, -1, 1, 1, (owned[4]->uniqueNumber & 0xFFFFFFu) | 1u << 24);
  palettes.paletteGearCell(kHero, kStyle, -1, 1, 3, 16u | uint32_t{kArmour} << 16 | 1u << 26);
  hero.applyPaletteGear(61);
  const std::string gearTitle = "palette gear of slot code " + std::to_string(hero.paletteGearSlot) + " applied:";
  printEntries(gearTitle.c_str(), hero);

  uint8_t message[20 + 8 * 20];
  std::memset(message, 0, sizeof message);
  std::memset(message + 4, 0xFF, 16);
  const int32_t full = hero.writePartEntries(message, CChrBase::kPartMaskAll);
  std::printf("appearance-and-parts message, %d bytes:\n    %s\n", full, hex(message, full).c_str());
  uint8_t parts[8 * 20];
  const int32_t partsOnly = hero.writePartEntriesOnly(parts, 0x1C);
  std::printf("parts-only message of slots 2-4, %d bytes:\n    %s\n", partsOnly, hex(parts, partsOnly).c_str());

  ReceiverChr peer;
  peer.applyEquipmentRecord(message, full);
  printEntries("the peer's copy after the appearance-and-parts message:", peer);
  const bool sameAfterFull = sameEntries(hero, peer);
  std::printf("entries equal: %s\n", sameAfterFull ? "yes" : "no");

  hero.restorePaletteGear();
  hero.writePartEntriesOnly(parts, 0x1C);
  applyEquipmentList(peer, parts, partsOnly);
  printEntries("normal equipment again, sent as parts only:", peer);
  const bool sameAfterParts = sameEntries(hero, peer);
  std::printf("entries equal: %s\n", sameAfterParts ? "yes" : "no");
  resetOwnedItems();
  return sameAfterFull && sameAfterParts ? 0 : 1;
}

int runRespawn() {
  CSelfHeldTestChr chr(7);
  chr.position = float4{3.0f, 1.0f, -2.0f, 0.0f};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Point {
    const char* what;
    float4 at;
    float yaw;
  };
  const Point points[] = {
      {"a NaN point", float4{nan, 5.0f, 1.0f, 0.0f}, 0.5f},
      {"a normal point", float4{12.5f, 0.25f, -40.0f, 0.0f}, -1.25f},
  };
  bool ok = true;
  for (const Point& p : points) {
    chr.warpPending = 0;
    chr.anglePending = 0;
    chr.respawnAt(p.at, p.yaw, false, false);
    std::printf("respawn at %s (%g, %g, %g): warp %s to (%g, %g, %g, %g) keep-high %u, facing %.4f %s\n",
                p.what, p.at.x, p.at.y, p.at.z, chr.warpPending != 0 ? "pending" : "not asked", chr.warpPosition.x,
                chr.warpPosition.y, chr.warpPosition.z, chr.warpPosition.w, chr.warpKeepHigh, chr.pendingAngle,
                chr.anglePending != 0 ? "pending" : "not asked");
    ok = ok && chr.warpPending != 0 && chr.anglePending != 0 && std::isfinite(chr.warpPosition.x);
  }
  return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  bool respawn = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--respawn") == 0) {
      respawn = true;
    } else {
      std::fprintf(stderr, "usage: chr_equip_demo [--respawn]\n");
      return 2;
    }
  }
  return respawn ? runRespawn() : runEquip();
}

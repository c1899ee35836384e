// Character records over a data folder or the built-in fixture tables:
// prints the parameter, graphic and profile records found for each id, the
// progress and personal records after a new-game reset, and with --party the
// party record through a scripted sequence of party operations, with
// --friends the friend ranks, bond gauges and caps through scripted gains,
// and with --dummy the save dummy rebuilt over two guests carrying another
// player's user id (which accessors answer from the dummy).
//   chr_records --data <folder|fixture> [--id N]... [--party] [--friends] [--dummy]
// Exit code 0 when every id asked for has a parameter record, 1 when one has
// none, 2 for wrong arguments or a folder that cannot be mounted.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/character/chr_bonds.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_party.h"
#include "game/character/chr_records.h"
#include "game/character/chr_save_dummy.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/data/sys_data_loader.h"
#include "game/data/sys_tables.h"
#include "platform/os/os.h"
#include "system/file/cri_fs.h"
#include "system/file/sys_file.h"
#include "system/memory/heap.h"
#include "system/mt/mt.h"

namespace {

int32_t usage(const char* name) {
  std::fprintf(stderr, "usage: %s --data <folder|fixture> [--id N]... [--party] [--friends] [--dummy]\n", name);
  return 2;
}

bool parseId(const char* text, uint16_t* out) {
  int32_t value = 0;
  const char* end = text + std::strlen(text);
  const auto result = std::from_chars(text, end, value);
  if (result.ec != std::errc() || result.ptr != end || value < 0 || value > 0xFFFF)
    return false;
  *out = static_cast<uint16_t>(value);
  return true;
}

// The fixture: the main character, two party characters, a guest companion
// and an enemy, with a three-rank friend table.
void installFixture(ChrWorldScope& world) {
  world.tables().set(74, chrFriendRankTable({0, 10, 30}));
  world.install({
      chrParamRecord(1, 0, 0).u16(24, 5).u8(33, 1),
      chrParamRecord(2, 2, 2).u16(24, 8).u8(26, 1).u8(33, 1).u8(726, 1).u8(49, 4),
      chrParamRecord(3, 3, 3).u16(24, 9).u8(26, 2).u8(33, 1).u8(49, 6),
      chrParamRecord(2001, 200, 200).u16(24, 20).u8(33, 1),
      chrParamRecord(2002, 201, 201).u16(24, 22).u8(33, 1),
      chrParamRecord(20001).u16(24, 40).u8(33, 3),
  });
}

bool loadFolder(const char* folder) {
  sysMemInit();
  MtInit();
  CSysFile::createInstance();
  if (CSysFile::instance() == nullptr || CCriFs::instance() == nullptr ||
      CCriFs::instance()->bindDirectoryNormalised(folder, 0) == 0)
    return false;
  for (int32_t frame = 0; frame < 2000000; ++frame) {
    const int32_t state = runSysDataLoadStep();
    if (state == kSysTableReady || state == kSysTableFailed)
      break;
    MtWait(0);
    Platform::Os::sleepMs(0);
  }
  std::printf("sys tables: %s\n", sysTableState == kSysTableReady ? "ready" : "not loaded");
  return true;
}

bool printId(const CChrDataSet& set, uint16_t id) {
  const CHR_PARAM_SETTING* p = set.findParamSetting(id);
  std::printf("chara %u (%s tables)\n", id, CChrDataSet::isEnemyId(id) ? "enemy" : "npc");
  if (p == nullptr) {
    std::printf("  param: none\n");
    return false;
  }
  std::printf("  param: graphic %u profile %u records %u progress slot %u personal slot %u revision %u "
              "level %u side %u%s\n",
              p->graphicId(), p->profileId(), p->byteAt(21), p->progressSlot(), p->personalSlot(), p->revision(),
              p->initialLevel(), p->initialSide(), set.findOwnParamSetting(id) != nullptr ? " (tuning)" : "");
  if (const CHR_GRAPHIC_SETTING* g = set.findGraphicSetting(id))
    std::printf("  graphic: %u weapons %u/%u body %u\n", g->graphicId(), g->mainWeaponType(), g->offWeaponType(),
                g->bodyType());
  else
    std::printf("  graphic: none\n");
  if (const CHR_PROFILE_SETTING* f = set.findProfileSetting(id))
    std::printf("  profile: %u name message %d alt message %d kind %u\n", f->profileId(), f->nameMessageId(),
                f->altNameMessageId(), f->profileKind());
  else
    std::printf("  profile: none\n");
  if (const CHR_PROGRESS_DATA* r = getChrProgressData(id))
    std::printf("  progress: level %d track 2 level %d side %d friend points %d (rank %d) flags 0x%04x revision %u "
                "available %s\n",
                r->tracks[0].level, r->tracks[2].level, getChrSide(id), r->friendPoints, calcChrFriendRank(id, r),
                r->flags, r->revision, isChrAvailable(id) ? "yes" : "no");
  else
    std::printf("  progress: none\n");
  if (const CHR_PERSONAL_DATA* d = getChrPersonalData(id))
    std::printf("  personal: chara %u name \"%s\" alt name \"%s\"\n", d->charaId, d->name, d->altName);
  else
    std::printf("  personal: none\n");
  return true;
}

void printParty(const char* step, bool result) {
  const CHR_PARTY_DATA* p = getReadPartyData();
  std::printf("%-28s -> %-5s members", step, result ? "true" : "false");
  for (uint16_t m : p->members)
    std::printf(" %u", m);
  std::printf(" | main %u side %u main slot %d operated slot %u operated id %u\n", p->mainId, p->side, p->mainSlot,
              p->operatedSlot, getReadPartyOperatedChrId());
}

void runParty() {
  std::printf("party:\n");
  printParty("reset", true);
  printParty("add 2", addPartyMember(2));
  printParty("add 3", addPartyMember(3));
  printParty("add 2 again", addPartyMember(2));
  printParty("add main chara 1", addPartyMember(1));
  CHR_PARTY_DATA* p = getReadPartyData();
  printParty("main slot to 0", p->setMainSlot(0));
  printParty("operated slot 1", (p->operatedSlot = 1, true));
  printParty("remove 3 (operated)", removePartyMember(3));
  printParty("restore main slot (flag 0)", p->restoreMainSlot(false));
  printParty("clear", (clearParty(), true));
}

void printFriend(const char* step, uint16_t id) {
  const CHR_PROGRESS_DATA* r = getChrProgressData(id);
  if (r == nullptr) {
    std::printf("%-34s chara %u: no record\n", step, id);
    return;
  }
  std::printf("%-34s chara %u: points %d rank %d | gauge A %d/%d B %d/%d cap %d complete A %s\n", step, id,
              r->friendPoints, calcChrFriendRank(id, r), getChrBondGaugeA(r, 0), getChrBondGaugeA(r, 1),
              getChrBondGaugeB(r, 0), getChrBondGaugeB(r, 1), r->getBondGaugeCap(),
              isChrCategoryABondComplete(id) ? "yes" : "no");
}

void runFriends() {
  std::printf("friends (bond level 40 for chara 2, 100 for chara 3):\n");
  ChrBondLinks links = chrBondLinks();
  links.getBondLevel = [](uint16_t id) { return id == 3 ? 100.0f : 40.0f; };
  setChrBondLinks(links);
  std::printf("rank thresholds:");
  for (int32_t n = 0; n < getFriendRankCount(); ++n)
    std::printf(" %u", getFriendRankThreshold(n));
  std::printf("\n");
  printFriend("start", 2);
  std::printf("give 2 +5 -> granted %d\n", giveChrFriendPoints(2, 5));
  printFriend("after +5", 2);
  std::printf("give 2 +30 -> granted %d\n", giveChrFriendPoints(2, 30));
  printFriend("after +30", 2);
  std::printf("give 2 -12 -> granted %d\n", giveChrFriendPoints(2, -12));
  printFriend("after -12", 2);
  addChrBondGaugeA(2, 3000);
  printFriend("gauge A +3000", 2);
  addChrBondGaugeA(2, 3000);
  printFriend("gauge A +3000 (cap 4000)", 2);
  addChrBondGaugeA(3, 9999);
  printFriend("chara 3 gauge A +9999", 3);
  addChrBondGaugeA(3, 1);
  printFriend("chara 3 gauge A +1 (complete)", 3);
}

void printDummyAnswer(uint16_t id) {
  const CHR_PROGRESS_DATA* shown = getChrProgressData(id);
  const CHR_PROGRESS_DATA* real = getChrProgressData(id, true);
  std::printf("  chara %u: %s (level shown %d, real %d)\n", id,
              shown == nullptr ? "no record" : shown != real ? "dummy copy" : "real record",
              shown != nullptr ? shown->tracks[0].level : 0, real != nullptr ? real->tracks[0].level : 0);
}

void runDummy() {
  std::printf("save dummy:\n");
  for (uint16_t id : {2001, 2002}) {
    if (CHR_PERSONAL_EX_DATA* x = getChrPersonalExData(id, true))
      x->setUserId(1000 + id);
    if (CHR_PROGRESS_DATA* r = getChrProgressData(id, true))
      r->tracks[0].level = 90;
  }
  std::printf("rebuild -> %d foreign guests\n", rebuildChrSaveDummy());
  for (uint16_t id : {1, 2, 2001, 2002})
    printDummyAnswer(id);
  ChrSaveCtrl::Fake::CSaveDummy::destroy();
  std::printf("destroyed:\n");
  for (uint16_t id : {2001, 2002})
    printDummyAnswer(id);
}

} // namespace

int main(int argc, char** argv) {
  const char* data = nullptr;
  std::vector<uint16_t> ids;
  bool party = false;
  bool friends = false;
  bool dummy = false;
  for (int32_t i = 1; i < argc; ++i) {
    uint16_t id = 0;
    if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
      data = argv[++i];
    } else if (std::strcmp(argv[i], "--id") == 0 && i + 1 < argc && parseId(argv[i + 1], &id)) {
      ids.push_back(id);
      ++i;
    } else if (std::strcmp(argv[i], "--party") == 0) {
      party = true;
    } else if (std::strcmp(argv[i], "--friends") == 0) {
      friends = true;
    } else if (std::strcmp(argv[i], "--dummy") == 0) {
      dummy = true;
    } else {
      return usage(argv[0]);
    }
  }
  if (data == nullptr)
    return usage(argv[0]);

  // The fixture installs its tables in the store; a folder loads them.
  std::unique_ptr<ChrWorldScope> fixture;
  std::unique_ptr<CChrDataSet> folderSet;
  std::unique_ptr<CHR_SECTION> folderSection;
  CChrDataSet* set = nullptr;
  CHR_SECTION* section = nullptr;
  if (std::strcmp(data, "fixture") == 0) {
    fixture = std::make_unique<ChrWorldScope>();
    installFixture(*fixture);
    set = &fixture->dataSet();
    section = &fixture->section();
  } else {
    if (!loadFolder(data)) {
      std::fprintf(stderr, "cannot mount \"%s\"\n", data);
      return 2;
    }
    folderSet = std::make_unique<CChrDataSet>();
    folderSection = std::make_unique<CHR_SECTION>();
    std::memset(static_cast<void*>(folderSection.get()), 0, sizeof(CHR_SECTION));
    set = folderSet.get();
    section = folderSection.get();
    setWorldChrDataSet(set);
    bindChrSection(section);
    std::printf("data set complete: %s\n", set->initialize() ? "yes" : "no");
  }
  resetChrProgressSection(section);
  bool allFound = true;
  for (uint16_t id : ids)
    allFound = printId(*set, id) && allFound;
  if (party)
    runParty();
  if (friends)
    runFriends();
  if (dummy)
    runDummy();
  return allFound ? 0 : 1;
}

// Inventory run over fixture data built in code: crafts an item from a recipe
// read through the file thread, builds a shop's stock, draws items from a drop
// group with a fixed counter, then runs the story clear with scripted dialog
// choices and prints the marks set, the reward granted and the dialogs:
//   inventory_run [--craft file] [--chr-recipe file] [--billing file]
//                 [--recipe ID] [--counter N] [--draws N] [--choices c,c,...]
// A craft file not given is the fixture's; the item table is always the fixture's.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/character/chr_progress_data.h"
#include "game/data/craft_skill.h"
#include "game/data/item_craft.h"
#include "game/data/item_data.h"
#include "game/data/item_drop.h"
#include "game/data/item_links.h"
#include "game/data/item_registry.h"
#include "game/data/item_shop.h"
#include "game/data/message_table.h"
#include "game/data/owned_items.h"
#include "game/data/sys_data_loader.h"
#include "game/data/sys_tables.h"
#include "game/data/testsupport/game_data_folder.h"
#include "game/data/testsupport/installed_tables.h"
#include "game/data/testsupport/item_fixtures.h"
#include "game/data/testsupport/le_record.h"
#include "game/data/testsupport/sys_pack_writer.h"
#include "game/event/script_globals.h"
#include "game/main/game_main_proc.h"
#include "game/main/game_periphery_fake.h"
#include "game/main/game_progress.h"
#include "game/main/story_clear.h"
#include "game/main/trophy_requests.h"
#include "platform/os/os.h"
#include "system/mt/mt.h"
#include "system/platform_services/achievement_client.h"
#include "system/platform_services/trophy_queue.h"
#include "system/render/sys_fade.h"
#include "system/testsupport/offs3_builder.h"
#include "system/testsupport/proc_fixture.h"
#include "system/time/sys_rand.h"
#include "game/data/testsupport/message_image.h"

namespace {

struct Options {
  std::string craftPath, chrRecipePath, billingPath; // empty: the fixture's
  int32_t recipe = 1;
  uint32_t counter = 20240601u;
  int32_t draws = 1000;
  std::deque<int32_t> choices = {1, 1, 0};
};

bool parseInt(const char* text, int64_t low, int64_t high, int64_t* out) {
  const char* end = text + std::strlen(text);
  int64_t value = 0;
  const auto parsed = std::from_chars(text, end, value);
  if (parsed.ec != std::errc() || parsed.ptr != end || value < low || value > high) {
    return false;
  }
  *out = value;
  return true;
}

bool parseArgs(int argc, char** argv, Options* options) {
  for (int32_t i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) {
      return false;
    }
    const char* value = argv[++i];
    int64_t n = 0;
    if (arg == "--craft") {
      options->craftPath = value;
    } else if (arg == "--chr-recipe") {
      options->chrRecipePath = value;
    } else if (arg == "--billing") {
      options->billingPath = value;
    } else if (arg == "--recipe") {
      if (!parseInt(value, INT32_MIN, INT32_MAX, &n)) {
        return false;
      }
      options->recipe = static_cast<int32_t>(n);
    } else if (arg == "--counter") {
      if (!parseInt(value, 0, UINT32_MAX, &n)) {
        return false;
      }
      options->counter = static_cast<uint32_t>(n);
    } else if (arg == "--draws") {
      if (!parseInt(value, 0, 1000000, &n)) {
        return false;
      }
      options->draws = static_cast<int32_t>(n);
    } else if (arg == "--choices") {
      options->choices.clear();
      std::string list = value;
      for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        const std::string one = list.substr(at, comma - at);
        if (!parseInt(one.c_str(), 0, 1, &n)) {
          return false;
        }
        options->choices.push_back(static_cast<int32_t>(n));
        at = comma + 1;
      }
    } else {
      return false;
    }
  }
  return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string itemText(const ITEM_DATA& item) {
  if (isItemDataInvalid(&item)) {
    return "none";
  }
  std::string text = std::to_string(item.category) + "/" + std::to_string(item.number) + " count " +
                     std::to_string(item.count) + " plus " + std::to_string(item.plus) + " values";
  for (int16_t v : item.values16) {
    text += " " + std::to_string(v);
  }
  return text;
}

// ---------------------------------------------------------------- fixtures

// Weapons 3/1..9 (parameter 30's word range {10, 20}; 3/9 rank 3), weapon
// 3/804 (range {40, 100}), a potion 100/1 and materials 100/2 and 100/3.
std::vector<LeRecord> itemRecords() {
  std::vector<LeRecord> records;
  for (uint16_t n = 1; n <= 9; ++n) {
    records.push_back(fixRecord(3, n, 0, n == 9 ? 3 : 1).i16(108, 10).i16(110, 20));
  }
  records.push_back(fixRecord(3, 804, 0, 2).i16(108, 40).i16(110, 100));
  records.push_back(fixRecord(100, 1, kItemFlagStackable));
  records.push_back(fixRecord(100, 2, kItemFlagStackable));
  records.push_back(fixRecord(100, 3, kItemFlagStackable));
  return records;
}

// Recipe 1 makes weapon 3/804 (bonus 0) from two 100/2 and one 100/3 for 300.
std::vector<uint8_t> craftFile() {
  LeRecord recipe = craftRecipeRecord(1, 3, 804, 0, 300);
  recipe.u8(22, 100).u16(24, 2).u8(26, 2);
  recipe.u8(28, 100).u16(30, 3).u8(32, 1);
  const LeRecord param = LeRecord(28).i16(0, 3).i16(2, 10).i32(4, 100).f32(8, 2.0f);
  return Offs3Builder(kOffs3Plain, false).add(leConcat({recipe, craftRecipeRecord(2, 100, 1, -1, 20)})).add(param.bytes()).build();
}

// Shop 5: weapons 3/1 and 3/2, the potion, and 3/3 behind script flag 100
// (clear); shop 6 sells 3/4.
std::vector<uint8_t> shopTable() {
  LeRecord closed = shopItemRow(5, 3, 3);
  closed.u8(12, 1).u16(14, 100).i32(16, 1).i32(20, 1);
  return leConcat({shopItemRow(5, 3, 1), shopItemRow(5, 3, 2), closed, shopItemRow(5, 100, 1), shopItemRow(6, 3, 4)});
}

// Group (1, 2): 3/5 at 20 %, 3/6 at 30 %, the rare 3/9 at 10 %: 40 % of the draws give nothing.
std::vector<uint8_t> dropTable() {
  return leConcat({dropItemRow(1, 7, 7, 3, 1, 100), dropItemRow(1, 1, 2, 3, 5, 20), dropItemRow(0, 0, 0, 3, 6, 30),
                   dropItemRow(0, 0, 0, 3, 9, 10)});
}

// ---------------------------------------------------------------- inventory

bool runInventory(const Options& options, GameDataFolder& data) {
  resetScriptGlobalsForTest();
  resetItemLinks();
  bindOwnedItemStores(OwnedItemStores{});
  resetOwnedItems();
  bindCraftSkills(nullptr);
  finishPaidItemConsumption();
  setPaidItemBackend(PaidItemBackend{});
  ItemLinks links;
  links.applyAreaDiscount = [](int32_t, int32_t price, int32_t) { return price; };
  setItemLinks(links);

  InstalledSysTables tables;
  tables.setItems(itemRecords());

  // Crafting: the three files through the file thread, as the craft screen reads them.
  const struct {
    const char* gamePath;
    const std::string& given;
    std::vector<uint8_t> fixture;
  } files[] = {{kItemCraftPath, options.craftPath, craftFile()},
               {kChrRecipePath, options.chrRecipePath,
                leConcat({LeRecord(56).i16(0, 1).u16(2, 7).i32(4, 1).u16(10, 5)})},
               {kBillingMatPath, options.billingPath, LeRecord(24).u32(0, 1).bytes()}};
  for (const auto& file : files) {
    std::vector<uint8_t> bytes = file.fixture;
    if (!file.given.empty() && !readFile(file.given, &bytes)) {
      std::printf("error: %s could not be read\n", file.given.c_str());
      return false;
    }
    if (!data.write(file.gamePath, bytes)) {
      std::printf("error: %s could not be written\n", file.gamePath);
      return false;
    }
    std::printf("craft file %s: %s, %zu bytes\n", file.gamePath, file.given.empty() ? "fixture" : file.given.c_str(),
                bytes.size());
  }
  CItemCraftData craft;
  craft.loadItemCraftData();
  for (int32_t frame = 0; frame < 1000000 && craft.state() == CItemCraftData::kLoading; ++frame) {
    craft.updateItemCraftData();
    data.nextFrame();
    Platform::Os::sleepMs(0);
  }
  std::printf("craft data: state %d recipes %d params %d\n", craft.state(), craft.recipeCount(), craft.paramCount());
  if (craft.state() != CItemCraftData::kReady) {
    std::printf("error: the craft data did not load\n");
    return false;
  }
  for (const auto& [number, count] : std::map<int32_t, int32_t>{{2, 5}, {3, 1}}) {
    ITEM_DATA material;
    initItemDataAs(&material, 100, number, count, true);
    int32_t index = -1;
    addItemToArray(ownedItemStores().mainBag, kMainBagSlots, &material, count, &index, false, 0);
  }
  *ownedItemStores().money = 1000;
  ITEM_DATA crafted;
  craftResultCode = -1;
  const bool made = craft.craftRecipe(options.recipe, false, false, &crafted, -1, false);
  std::printf("craft recipe %d: %s outcome %d item %s\n", options.recipe, made ? "made" : "refused", craftResultCode,
              made ? itemText(crafted).c_str() : "none");
  std::printf("craft money: 1000 -> %d\n", *ownedItemStores().money);
  for (int32_t number : {2, 3}) {
    int32_t held = 0;
    for (int32_t i = 0; i < kMainBagSlots; ++i) {
      const ITEM_DATA& item = ownedItemStores().mainBag[i];
      held += item.category == 100 && item.number == number ? item.count : 0;
    }
    std::printf("craft material 100/%d left %d\n", number, held);
  }
  craft.releaseItemCraftData();

  // The shop list.
  tables.set(kShopTable, shopTable());
  CShopItemList list;
  buildShopItemList(&list, 5);
  std::printf("shop 5: %d rows, %d items, list type %d\n", list.rowCount, list.itemCount, list.listType);
  for (int32_t i = 0; i < list.itemCount; ++i) {
    std::printf("shop item %d: %s\n", i, itemText(list.items[i]).c_str());
  }
  freeShopItemList(&list);

  // Drops from one counter.
  tables.set(kDropTable, dropTable());
  buildItemDropIndex();
  std::printf("drop groups %d, counter %u, draws %d\n", dropGroupCount(), options.counter, options.draws);
  sysRand rng(options.counter);
  std::map<std::string, int32_t> outcomes;
  for (int32_t i = 0; i < options.draws; ++i) {
    ITEM_DATA out;
    bool flag = false;
    const bool found = drawDropItem(1, 2, &rng, 0.0f, &out, &flag);
    const std::string what = found ? (isItemDataInvalid(&out) ? std::string("none")
                                                              : std::to_string(out.category) + "/" +
                                                                    std::to_string(out.number))
                                   : std::string("no group");
    ++outcomes[what];
    std::printf("drop %d: %s%s\n", i, what.c_str(), flag ? " ability" : "");
  }
  for (const auto& [what, n] : outcomes) {
    std::printf("drop total %s: %d\n", what.c_str(), n);
  }
  tables.clear(kDropTable);
  buildItemDropIndex();
  resetOwnedItems();
  resetItemLinks();
  return true;
}

// ---------------------------------------------------------------- story clear

std::vector<uint8_t> storyItemTable() {
  const auto fix = [](uint16_t category, uint16_t number, uint8_t trophy) {
    return LeRecord(212).u16(0, number).u16(2, category).u32(12, 5).u8(191, trophy).i32(192, -1);
  };
  return Offs3Builder(kOffs3Plain, false)
      .add(leConcat({fix(1, 10, 0), fix(1, 816, 1), fix(1, 1816, 0)}))
      .add({})
      .add({})
      .build();
}

std::string markNames(uint32_t marks) {
  const struct {
    uint32_t bit;
    const char* name;
  } names[] = {{kMarkStoryCleared, "story cleared"}, {kMarkWorkByte15, "work byte 15"},
               {kMarkFirstClear, "first clear"}, {kMarkFirstClearPending, "first clear pending"}};
  std::string text;
  for (const auto& n : names) {
    if ((marks & n.bit) != 0) {
      text += std::string(text.empty() ? " " : ", ") + n.name;
    }
  }
  return text;
}

int32_t g_savesStarted = 0;
int32_t printSave(int32_t counter, int32_t reason, int32_t writeMap) {
  ++g_savesStarted;
  std::printf("story save started: counter %d reason %d write map %d\n", counter, reason, writeMap);
  return -1;
}

bool runStoryClear(const Options& options, GameDataFolder& data) {
  shutdownSysTables();
  if (!data.write("/sys/sys", SysPackWriter::sysPack().set(9, storyItemTable()).build())) {
    std::printf("error: the sys pack could not be written\n");
    return false;
  }
  int32_t state = kSysTableNotStarted;
  for (int32_t frame = 0; frame < 1000000 && (state == kSysTableNotStarted || state == kSysTableLoading); ++frame) {
    state = runSysDataLoadStep();
    MtWait(0);
    data.nextFrame();
    Platform::Os::sleepMs(0);
  }
  if (state != kSysTableReady || !buildItemCategoryRegistry()) {
    std::printf("error: the sys tables did not load (state %d)\n", state);
    return false;
  }
  std::vector<uint8_t> messages = messageImage({{519500, "Save now?"},
                                                {519501, "Leave without saving?"},
                                                {7841002, "Reward {0}-{1}"},
                                                {7841003, "Sent to storage"}});
  publishMessageTable(messages.data(), static_cast<int64_t>(messages.size()));
  bindGameProgress(liveGameProgress());
  resetItemLinks();
  resetOwnedItems();
  CHR_PROGRESS_DATA town{};
  town.charaId = 50;
  setDefaultChrProgressData(50, &town);
  setScriptFlag(kScriptFlagNoTrophies, false);
  playClock().playTime = kPlayTimeTrophySeconds;
  restartPlayClock();
  CAchievementClient* client = CAchievementClient::create();
  client->setAchievementCount(60);
  for (int32_t n = 0; n < 60; ++n) {
    client->setAchievementEntry(n, true, false);
  }
  CTrophyUnlockQueue* queue = CTrophyUnlockQueue::create();
  setGameSaveStarter(printSave);
  CSysFade fade;
  CSysFade::setInstance(&fade);
  auto periphery = std::make_unique<CFakePeriphery>();
  periphery->marks = kMarkFirstClearPending;
  periphery->choices = options.choices;

  std::printf("story clear: marks before 0x%08x, choices", periphery->marks);
  for (int32_t c : options.choices) {
    std::printf(" %d", c);
  }
  std::printf("\n");
  storyClear();

  std::printf("story marks after 0x%08x:%s\n", periphery->marks, markNames(periphery->marks).c_str());
  for (int32_t flag : {2, 3, 5, 10, 1990}) {
    std::printf("story flag %d: %d\n", flag, getScriptFlag(flag) ? 1 : 0);
  }
  std::printf("story value %d, clear byte %d\n", getScriptVar(1), storyClearByte());
  int32_t rewards = 0;
  for (int32_t i = 0; i < kMainBagSlots; ++i) {
    const ITEM_DATA& item = ownedItemStores().mainBag[i];
    rewards += item.category == kStoryClearRewardCategory && item.number % 1000 == kStoryClearRewardNumber ? 1 : 0;
  }
  std::printf("story reward %d/%d in the bag: %d\n", kStoryClearRewardCategory, kStoryClearRewardNumber, rewards);
  for (int32_t n = queue->take(); n != CTrophyUnlockQueue::kFreeSlot; n = queue->take()) {
    std::printf("story achievement %d\n", n);
  }
  // Every dialog takes the next scripted choice when it closes (none left: 0).
  const std::vector<std::string> closed = periphery->starting("windowClosed");
  for (size_t i = 0; i < periphery->windows.size(); ++i) {
    const GameWindowRequest& w = periphery->windows[i];
    const std::string choice = i < closed.size() ? closed[i].substr(closed[i].find(' ') + 1) : "open";
    std::printf("story dialog %zu: %s \"%s\" choice %s\n", i, w.kind == kGameWindowYesNo ? "yes/no" : "notice",
                w.text.c_str(), choice.c_str());
  }
  std::printf("story saves started %d\n", g_savesStarted);

  periphery.reset();
  CSysFade::setInstance(nullptr);
  setGameSaveStarter(nullptr);
  CTrophyUnlockQueue::destroy();
  CAchievementClient::destroy();
  resetOwnedItems();
  resetItemLinks();
  publishMessageTable(nullptr, 0);
  shutdownSysTables();
  return true;
}

} // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseArgs(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: %s [--craft file] [--chr-recipe file] [--billing file] [--recipe ID] [--counter N] "
                 "[--draws N] [--choices c,c,...]\n",
                 argv[0]);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  bool ok = false;
  {
    GameDataFolder data;
    if (!data.ready()) {
      std::printf("error: no data folder\n");
    } else {
      MtInit();
      ok = runInventory(options, data) && runStoryClear(options, data);
      sysTestReleaseMicroThreads();
    }
  }
  std::fflush(stdout);
  return ok ? 0 : 1;
}

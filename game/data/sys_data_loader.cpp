#include "game/data/sys_data_loader.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "game/ui/shared_layouts.h"
#include "system/file/offs3.h"
#include "system/file/sys_file.h"
#include "system/memory/heap.h"
#include "system/model/sys_texture.h"
#include "system/ui/layout_resource.h"

int32_t sysTableState = kSysTableNotStarted;
const uint8_t* sysTableData[kSysTableCount] = {};
int32_t sysTableSize[kSysTableCount] = {};

namespace {

constexpr const char* kSysTableNames[kSysTableCount] = {
  "flag_init.dat", "mot_pack_chara.dat", "mot_cate_chara.dat", "mot_pack_enemy.dat", "mot_cate_enemy.dat",
  "attach", "weapon_val.dat", "chr_param.dat", "bone_physics.dat", "fix_item.dat",
  "npc_profile_setting.dat", "npc_graphic_setting.dat", "npc_param_setting.dat", "avatar_color_setting.dat",
  "key_config_ps4.dat", "option_param.dat", "enemy_profile_setting.dat", "enemy_graphic_setting.dat",
  "enemy_param_setting.dat", "attacked_state.dat", "skill_data.dat", "hit_data.dat", "gimmick_param.bin",
  "fixmap.bin", "map_gmk.bin", "map_config.bin", "skill_set_data.dat", "chrui.dat", "ai_fishbone.dat",
  "battle_calc.dat", "status_calc.dat", "loitering_pattern.dat", "main_trg.bin", "sensor_range.dat",
  "quest_trig.dat", "quest_occu.dat", "word.dat", "buff_data.dat", "buff_effect.dat", "gmktreasure.dat",
  "object_level_set.dat", "line_msg.dat", "buff_cap_data.dat", "growth.dat", "loading_tips_trg.dat",
  "loading_tips_group.dat", "exp_param.dat", "hate_param.dat", "no_voice_se.dat", "info.dat",
  "98_arrangement.dat", "99_arrangement.dat", "tr_cnd_setting.dat", "tr_cnd_setting_next.dat",
  "party_collabo_data.dat", "lock_param.dat", "gather_param.dat", "tr_msg_inv.dat", "area_name_param.dat",
  "skill_collabo_data.dat", "quest_setting.dat", "trg_talk.dat", "part_seal.dat", "act_cancel.dat",
  "tech_rec_preset.dat", "costume.dat", "chr_material", "parts_mot_blend.dat", "skill_tree.dat",
  "tr_response_msg_trigger.dat", "npc_schedule_setting.dat", "world_map_connect_ifd.dat",
  "world_map_connect_ifd_base.dat", "npc_opact_setting.dat", "friend_rank.dat", "holy_skill.dat",
  "tech_rec_skill.dat", "area_map.dat", "tr_attack_attr.dat", "cloth_color.dat", "skill_clear_cond.dat",
  "skill_count_cond.dat", "skill_count_cond_cate.dat", "weather_info.dat", "area_map_fog.dat",
  "face_mot_pack_no.dat", "look_point_param.dat", "ai_type_setting.dat", "tr_pac_setting.dat",
  "emotion_menu.dat", "tr_tag_setting.dat", "com_area2mood.dat", "com_taste.dat", "com_moodmap.dat",
  "emotional_setting.dat", "party_role_setting.dat", "hate_gauge_setting.dat", "memory_Sub.dat",
  "movie_sub.dat", "script_sub.dat", "cut_in_costume.dat", "face_situation.dat", "guide.dat",
  "exp_param_npc.dat", "tr_tuning_data.dat", "tr_cost_setting.dat", "hat_model_no.dat", "map_icon.dat",
  "com_text_swap_list.dat", "item_shop_data.dat", "com_table.dat", "tr_custom_sys_data.dat",
  "ui_cursor_fix.dat", "difficult_gene.dat", "enhance_limit_over.dat", "item_series_equip.dat",
  "item_drop_table.dat",
};
constexpr const char* kSysUiEntryNames[kSysUiEntryCount] = {
  "locus.tex", "001_main_gauge.l2b", "004_battle_info.l2b", "effect_tex_0102.dat", "002_damage_number.l2b",
  "010_field_pos.l2b", "005_general_purpose_icon.l2b", "011_main_menu.l2b", "008_hit_combo.l2b",
  "009_cut_in.l2b", "000_lock_on_cursor.l2b", "006_battle_attachment.l2b", "016_all_cut_in.l2b",
  "017_slash.l2b", "018_Two_platoons.l2b", "031_saving.l2b", "019_Technicalrecording_info.l2b",
  "015_chara_talk.l2b", "021_damege_power.l2b", "940_suggest_button.l2b", "941_button_tex.dat",
  "022_main_menu_icon_pos.l2b", "060_message_window.l2b", "920_general_purpose_window.l2b",
  "023_map_change.l2b", "750_route.l2b", "024_button_press.l2b", "007_skill_pallet.l2b", "720_log.l2b",
  "740_perceive.l2b", "710_field_info.l2b", "760_compass.l2b", "", "025_target.l2b", "026_skill_gauge.l2b",
  "900_dmy_ui_0.l2b", "027_b_win.l2b", "110_field_pos_safe.l2b", "942_button_tex_attach.dat",
  "201_item_info_win.l2b", "211_item_list_win.l2b", "770_concentration.l2b", "029_skill_suggest.l2b",
  "050_battlerecording_list.l2b", "", "053_battlerecording_kind_icon.dat", "051_battlerecording_info.l2b",
  "042_quest_current.l2b", "032_buff_icon.dat", "044_quest_target.l2b", "215_item_icon.dat",
  "033_skill_icon.dat", "033_exp_bar.l2b", "300_ss_damage.l2b", "054_battlerecording_flow.l2b",
  "301_ss_snakebite.l2b", "780_field_status.l2b", "055_battlerecording_flow_ico.dat",
  "790_character_name.l2b", "430_pinch.l2b", "921_select_window.l2b", "303_roll_gauge.l2b",
  "304_chance_gauge.l2b", "306_revive_time.l2b", "305_cut_in2.l2b", "923_general_window.l2b",
  "307_system_call.l2b", "056_soul_linkage_list.l2b", "930_suggest_field.l2b", "210_inventory.l2b", "",
  "929_skill_selection.l2b", "035_character_icon.dat", "036_weapon_type_icon.dat",
  "037_item_category_icon.dat", "309_overhead.l2b", "142_word_pos.l2b", "143_word_pos_safe.l2b",
  "922_gp_sukilldetail_window.l2b", "310_instruction_all.l2b", "312_skill_connect.l2b", "701_mini_map.l2b",
  "313_cross_sword.l2b", "291_sound_setting_pos.l2b", "294_connecting.l2b", "927_select_hit.l2b",
  "314_speed.l2b", "251_skill_category_icon.dat", "316_stun_gauge.l2b", "171_raid_icon.dat",
  "180_level_fluctuatio.l2b", "840_fame.l2b",
};
constexpr const char* kSysPackPath = "/sys/sys";
constexpr const char* kSysLoosePrefix = "/sys/sys_data/";
constexpr const char* kUiPackPath = "/sys/sysp";
constexpr const char* kUiLanguagePackPath = "/sys/sysp_lang";
constexpr const char* kUiLoosePrefix = "/sys/sys_data_radad/";

// The pack lives in "mem:Init" for the whole run; temporary reads use the
// general area and are freed at once.
constexpr int32_t kAreaGeneral = 0;
constexpr int32_t kAreaInit = 9;

// UI entries with a consumer of their own besides the shared layouts.
constexpr int32_t kUiEffectClusterEntry = 3;
struct UiLayoutEntry {
  int32_t entry;
  int32_t slot;
};
constexpr UiLayoutEntry kUiLayoutEntries[] = {{75, 62}, {79, 66}};
constexpr int32_t kUiLayoutHeap = -1;
constexpr int32_t kUiLayoutTag = 8;

// The rest of the store: what owns the bytes the tables point into.
void* g_pack = nullptr;
int64_t g_packSize = 0;
void* g_fileBuf[kSysTableCount] = {};
int32_t g_fileSize[kSysTableCount] = {};
bool g_loadDone = false;
bool g_loadFailed = false;
CSysDataLoader* g_loader = nullptr;
SysDataGameLoadHook g_gameLoad = nullptr;

// Entry i of a container: by id when it carries ids, else row i (absent when
// its offset is 0). The size through sizeOut.
const uint8_t* entryOf(const COffs3& pack, int32_t i, int32_t* sizeOut) {
  const uint8_t* data = pack.getByIndex(i, false);
  *sizeOut = data != nullptr ? pack.getSize(i, false) : 0;
  return data;
}

bool makePath(char (&path)[128], const char* prefix, const char* name) {
  const int written = std::snprintf(path, sizeof path, "%s%s", prefix, name);
  return written > 0 && written < static_cast<int>(sizeof path);
}

// Reads the whole file at path into a new buffer of the general area. The
// file is read with its size as the limit, so a file that grew since its size
// was taken is refused instead of overrunning the buffer, and one that shrank
// counts as failed. Null when the file is missing or empty or any step fails.
void* readWholeFile(CSysFile* file, const char* path, int32_t alignment, int32_t mode, int32_t* sizeOut) {
  *sizeOut = 0;
  const int32_t size = file->getFileSizeYield(path);
  if (size <= 0)
    return nullptr;
  void* buffer = sysMemAlloc(static_cast<size_t>(size), alignment, kAreaGeneral, mode);
  if (buffer == nullptr)
    return nullptr;
  const int32_t id = file->requestReadIntoChecked(path, buffer, -1, size);
  int32_t got = 0;
  int32_t result = kSysFileResultInitial;
  if (id >= 0)
    file->waitRequest(id, &got, &result);
  if (id < 0 || result != kSysFileResultOk || got != size) {
    sysMemFree(buffer);
    return nullptr;
  }
  *sizeOut = size;
  return buffer;
}

// Loads a whole file through the file thread into a buffer it allocates;
// null when the request fails or the file is missing or empty.
void* loadWholeFile(CSysFile* file, const char* path, int32_t mode, int32_t area, int32_t alignment,
                    int64_t* sizeOut) {
  *sizeOut = 0;
  void* buffer = nullptr;
  const int32_t id = file->requestLoad(&buffer, path, mode, area, alignment);
  if (id < 0)
    return nullptr;
  int32_t size = 0;
  int32_t result = kSysFileResultInitial;
  file->waitRequest(id, &size, &result);
  if (result != kSysFileResultOk || size <= 0 || buffer == nullptr) {
    if (buffer != nullptr)
      sysMemFree(buffer);
    return nullptr;
  }
  *sizeOut = size;
  return buffer;
}

void freeCleared(void* buffer, int64_t size) {
  if (buffer == nullptr)
    return;
  std::memset(buffer, 0, static_cast<size_t>(size));
  sysMemFree(buffer);
}

void destroyLoader() {
  if (g_loader == nullptr)
    return;
  g_loader->~CSysDataLoader();
  sysMemFree(g_loader);
  g_loader = nullptr;
}

void runGameLoads() {
  if (g_gameLoad != nullptr)
    g_gameLoad();
}

// Feeds UI entry i (its bytes from the base pack or its loose file) to its consumer.
void feedUiEntry(int32_t i, const uint8_t* data, int32_t size) {
  if (i == kUiEffectClusterEntry) {
    loadEffectClusterPack(data, size);
    for (int32_t t = 0; t < kSharedEffectTextureCount; ++t) {
      sysTexture* texture = sharedEffectTexture(t);
      texture->releaseData();
      texture->bindCluster(sharedEffectCluster(kSharedEffectTextureFirstCluster + t));
      if (!texture->create())
        texture->releaseData();
    }
    return;
  }
  for (const UiLayoutEntry& layout : kUiLayoutEntries)
    if (layout.entry == i)
      sharedLayout(layout.slot)->load(data, size, kUiLayoutHeap, kUiLayoutTag);
}

bool hasUiConsumer(int32_t i) {
  if (i == kUiEffectClusterEntry)
    return true;
  for (const UiLayoutEntry& layout : kUiLayoutEntries)
    if (layout.entry == i)
      return true;
  return false;
}

} // namespace

const char* sysTableName(int32_t index) {
  return index >= 0 && index < kSysTableCount ? kSysTableNames[index] : "";
}

const char* sysUiEntryName(int32_t index) {
  return index >= 0 && index < kSysUiEntryCount ? kSysUiEntryNames[index] : "";
}

SysTableSource sysTableSource(int32_t index) {
  if (index < 0 || index >= kSysTableCount || sysTableData[index] == nullptr)
    return SysTableSource::Absent;
  return sysTableData[index] == g_fileBuf[index] ? SysTableSource::LooseFile : SysTableSource::Pack;
}

const uint8_t* getSysTable(int32_t index) {
  if (index < 0 || index >= kSysTableCount || sysTableState != kSysTableReady)
    return nullptr;
  return sysTableData[index];
}

bool resetSysTables() {
  for (int32_t i = 0; i < kSysTableCount; ++i) {
    sysTableData[i] = nullptr;
    sysTableSize[i] = 0;
    if (g_fileBuf[i] != nullptr)
      sysMemFree(g_fileBuf[i]);
    g_fileBuf[i] = nullptr;
    g_fileSize[i] = 0;
  }
  if (g_pack != nullptr)
    sysMemFree(g_pack);
  g_pack = nullptr;
  g_packSize = 0;
  g_loadDone = false;
  g_loadFailed = false;
  return true;
}

bool CSysDataLoader::loadSysTables() {
  CSysFile* file = CSysFile::instance();
  if (file == nullptr)
    return false;
  void* pack = nullptr;
  const int32_t id = file->requestLoad(&pack, kSysPackPath, 0, kAreaInit, 4);
  if (id < 0)
    return false;
  int32_t size = 0;
  int32_t result = kSysFileResultInitial;
  file->waitRequest(id, &size, &result);
  // A missing or short pack leaves no buffer behind; the loose files are
  // looked for all the same.
  if (result == kSysFileResultOk && size > 0 && pack != nullptr) {
    g_pack = pack;
    g_packSize = size;
  } else if (pack != nullptr) {
    sysMemFree(pack);
  }

  COffs3 reader;
  const bool parsed = g_pack != nullptr && reader.parse(g_pack, g_packSize);
  for (int32_t i = 0; i < kSysTableCount; ++i) {
    int32_t entrySize = 0;
    if (parsed && entryOf(reader, i, &entrySize) != nullptr)
      continue;
    char path[128];
    if (kSysTableNames[i][0] == '\0' || !makePath(path, kSysLoosePrefix, kSysTableNames[i]))
      continue;
    int32_t looseSize = 0;
    void* buffer = readWholeFile(file, path, 16, -1, &looseSize);
    if (buffer != nullptr) {
      g_fileBuf[i] = buffer;
      g_fileSize[i] = looseSize;
    }
  }
  return true;
}

bool resolveSysTables() {
  COffs3 reader;
  if (g_pack == nullptr || !reader.parse(g_pack, g_packSize) || reader.getCount(false) < kSysTableCount)
    return false;
  for (int32_t i = 0; i < kSysTableCount; ++i) {
    int32_t size = 0;
    if (const uint8_t* data = entryOf(reader, i, &size)) {
      sysTableData[i] = data;
      sysTableSize[i] = size;
    } else if (g_fileBuf[i] != nullptr) {
      sysTableData[i] = static_cast<const uint8_t*>(g_fileBuf[i]);
      sysTableSize[i] = g_fileSize[i];
    } else {
      sysTableData[i] = nullptr;
      sysTableSize[i] = 0;
    }
  }
  return true;
}

void CSysDataLoader::run(MTCB*) {
  resetSysTables();
  const bool loaded = loadSysTables();
  g_loadDone = true;
  // Nothing below yields: the bumper never sees the done flag without the
  // failure flag that belongs to it.
  if (loaded && resolveSysTables()) {
    g_loadFailed = false;
    return;
  }
  g_loadFailed = true;
}

bool reloadSysTable(int32_t index) {
  if (index < 0 || index >= kSysTableCount || sysTableData[index] == nullptr)
    return false;
  CSysFile* file = CSysFile::instance();
  if (file == nullptr)
    return false;
  int64_t copySize = 0;
  void* copy = loadWholeFile(file, kSysPackPath, 1, kAreaGeneral, 4, &copySize);
  if (copy == nullptr)
    return false;
  // The table is ours (the pack image or a loose-file buffer): restored in place.
  uint8_t* target = const_cast<uint8_t*>(sysTableData[index]);
  const int32_t size = sysTableSize[index];
  bool restored = false;
  COffs3 reader;
  int32_t entrySize = 0;
  const uint8_t* entry = reader.parse(copy, copySize) ? entryOf(reader, index, &entrySize) : nullptr;
  if (entry != nullptr) {
    if (entrySize == size) {
      std::memcpy(target, entry, static_cast<size_t>(size));
      restored = true;
    }
  } else if (sysTableSource(index) == SysTableSource::LooseFile && kSysTableNames[index][0] != '\0') {
    char path[128];
    int32_t looseSize = 0;
    void* loose = makePath(path, kSysLoosePrefix, kSysTableNames[index]) ? readWholeFile(file, path, 16, -1, &looseSize)
                                                                        : nullptr;
    if (loose != nullptr && looseSize == size) {
      std::memcpy(target, loose, static_cast<size_t>(size));
      restored = true;
    }
    if (loose != nullptr)
      sysMemFree(loose);
  }
  sysMemFree(copy);
  return restored;
}

void CSysDataLoader::loadUiTables() {
  CSysFile* file = CSysFile::instance();
  if (file == nullptr)
    return;
  int64_t baseSize = 0;
  int64_t languageSize = 0;
  void* base = loadWholeFile(file, kUiPackPath, 1, kAreaGeneral, 4, &baseSize);
  void* language = loadWholeFile(file, kUiLanguagePackPath, 1, kAreaGeneral, 4, &languageSize);

  COffs3 basePack;
  COffs3 languagePack;
  bool usable = base != nullptr && basePack.parse(base, baseSize) && basePack.getCount(false) >= kSysUiEntryCount;
  if (language != nullptr &&
      (!languagePack.parse(language, languageSize) || languagePack.getCount(false) < kSysUiEntryCount))
    usable = false;
  if (usable) {
    loadSharedLayouts(basePack, language != nullptr ? &languagePack : nullptr);
    for (int32_t i = 0; i < kSysUiEntryCount; ++i) {
      if (!hasUiConsumer(i))
        continue; // used only through the shared layouts
      int32_t size = 0;
      const uint8_t* data = entryOf(basePack, i, &size);
      void* loose = nullptr;
      char path[128];
      if (data == nullptr && kSysUiEntryNames[i][0] != '\0' && makePath(path, kUiLoosePrefix, kSysUiEntryNames[i])) {
        loose = readWholeFile(file, path, 16, -1, &size);
        data = static_cast<const uint8_t*>(loose);
      }
      if (data == nullptr)
        continue;
      feedUiEntry(i, data, size);
      freeCleared(loose, size);
    }
    MtWait(0);
  }
  // Both packs go on every path, the refused ones included.
  freeCleared(base, baseSize);
  freeCleared(language, languageSize);
}

int32_t runSysDataLoadStep() {
  const int32_t onEntry = sysTableState;
  if (sysTableState == kSysTableNotStarted && g_loader == nullptr) {
    void* memory = sysMemAlloc(sizeof(CSysDataLoader), 16, kAreaGeneral, 1);
    if (memory == nullptr)
      return sysTableState;
    g_loader = new (memory) CSysDataLoader;
    resetSysTables();
    if (!g_loader->start("SysDataLoad", 4096, 128)) {
      destroyLoader(); // the next step tries again
      return sysTableState;
    }
    sysTableState = kSysTableLoading;
  }
  if (sysTableState == kSysTableLoading && g_loader != nullptr) {
    if (!g_loadDone)
      return sysTableState;
    CSysDataLoader::loadUiTables();
    destroyLoader();
    g_loadDone = false;
    if (g_loadFailed) {
      g_loadFailed = false;
      sysTableState = kSysTableFailed;
    } else {
      sysTableState = kSysTableReady;
      runGameLoads();
    }
    return sysTableState;
  }
  if (onEntry == kSysTableReady)
    runGameLoads();
  return sysTableState;
}

void setSysDataGameLoadHook(SysDataGameLoadHook hook) { g_gameLoad = hook; }

CSysDataLoader* currentSysDataLoader() { return g_loader; }

void shutdownSysTables() {
  destroyLoader();
  resetSysTables();
  sysTableState = kSysTableNotStarted;
}

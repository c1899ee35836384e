#include "game/character/model/chr_model_data.h"

#include <algorithm>

namespace {
CChrModelParamTables g_tables;
CChrModelView g_view;
} // namespace

void bindChrModelParamTables(const CChrModelParamTables& tables) { g_tables = tables; }

const CChrModelParamTables& chrModelParamTables() { return g_tables; }

void findModelParamSet(uint32_t setId, const CHR_MODEL_PARAM_ENTRY** first, const CHR_MODEL_PARAM_ENTRY** last) {
  const CHR_MODEL_PARAM_ENTRY* begin = g_tables.entries;
  const CHR_MODEL_PARAM_ENTRY* end = begin != nullptr && g_tables.entryCount > 0 ? begin + g_tables.entryCount : begin;
  struct Less {
    bool operator()(const CHR_MODEL_PARAM_ENTRY& e, uint32_t id) const { return e.setId < id; }
    bool operator()(uint32_t id, const CHR_MODEL_PARAM_ENTRY& e) const { return id < e.setId; }
  };
  const auto range = std::equal_range(begin, end, setId, Less{});
  *first = range.first;
  *last = range.second;
}

CChrModelView& chrModelView() { return g_view; }

void resetChrModelView() { g_view = CChrModelView{}; }

#include "system/render/light_set.h"

#include <cstdint>
#include <cstring>

namespace {

sysLightSet* g_current = nullptr;
sysRendererLightList g_lightList{};
bool g_mainChoice = true;
sysLightResetFn g_reset = nullptr;

void copy3(float* out, const float* in) { std::memcpy(out, in, 3 * sizeof(float)); }

} // namespace

sysLightSet::sysLightSet() : m_tables{}, m_ambient{0.0f, 0.0f, 0.0f}, m_enabled(true) {
  for (int32_t kind = 0; kind < 2; ++kind) {
    for (int32_t i = 0; i < kLightSlotCount; ++i) {
      m_tables[kind][i].id = i;
      m_tables[kind][i].kind = kind;
      m_tables[kind][i].on = false;
    }
  }
  if (g_current == nullptr) {
    g_current = this;
  }
}

sysLightSet::~sysLightSet() { release(); }

int32_t sysLightSet::setLight(int32_t kind, int32_t id, const sysLightDesc& desc) {
  sysLightSlot* table = m_tables[kind];
  sysLightSlot* target = nullptr;
  for (int32_t i = 0; i < kLightSlotCount && target == nullptr; ++i) {
    if (table[i].id == id) {
      target = &table[i];
    }
  }
  for (int32_t i = 0; i < kLightSlotCount && target == nullptr; ++i) {
    if (!table[i].on) {
      target = &table[i];
    }
  }
  if (target == nullptr) {
    return -1;
  }
  // The other kind's slot with this id goes dark: an id names one light.
  for (sysLightSlot& other : m_tables[kind ^ 1]) {
    if (other.id == id) {
      other.on = false;
    }
  }
  target->id = id;
  target->kind = kind;
  if (kind == kLightKindPoint) {
    copy3(target->position, desc.position);
    copy3(target->direction, desc.direction);
    target->range = desc.range;
    target->attenuation = desc.attenuation;
  } else {
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    copy3(target->position, zero);
    copy3(target->direction, desc.direction);
    target->range = kDirectionalLightRange;
    target->attenuation = 0.0f;
  }
  copy3(target->colour, desc.colour);
  target->on = true;
  return id;
}

int32_t sysLightSet::setPointLight(int32_t id, const sysLightDesc& desc) { return setLight(kLightKindPoint, id, desc); }

int32_t sysLightSet::setDirectionalLight(int32_t id, const sysLightDesc& desc) {
  return setLight(kLightKindDirectional, id, desc);
}

void sysLightSet::switchOff(int32_t id) {
  for (auto& table : m_tables) {
    for (sysLightSlot& slot : table) {
      if (slot.id == id) {
        slot.on = false;
      }
    }
  }
}

void sysLightSet::publish() {
  if (!m_enabled) {
    return;
  }
  int32_t count = 0;
  for (const auto& table : m_tables) {
    for (const sysLightSlot& slot : table) {
      if (slot.on) {
        g_lightList.lights[count++] = &slot;
      }
    }
  }
  for (int32_t i = count; i < 2 * kLightSlotCount; ++i) {
    g_lightList.lights[i] = nullptr;
  }
  g_lightList.count = count;
  copy3(g_lightList.ambient, m_ambient);
}

void sysLightSet::release() {
  if (g_current == this) {
    g_current = nullptr;
  }
  // The renderer must not keep addresses into a released set.
  for (int32_t i = 0; i < g_lightList.count; ++i) {
    const auto slot = reinterpret_cast<std::uintptr_t>(g_lightList.lights[i]);
    const auto first = reinterpret_cast<std::uintptr_t>(&m_tables[0][0]);
    if (slot >= first && slot < first + sizeof m_tables) {
      g_lightList = sysRendererLightList{};
      break;
    }
  }
  for (auto& table : m_tables) {
    for (sysLightSlot& slot : table) {
      slot.on = false;
    }
  }
}

void sysLightSet::setAmbient(float red, float green, float blue) {
  m_ambient[0] = red;
  m_ambient[1] = green;
  m_ambient[2] = blue;
}

const sysLightSlot* sysLightSet::slot(int32_t kind, int32_t index) const {
  if (kind < 0 || kind > 1 || index < 0 || index >= kLightSlotCount) {
    return nullptr;
  }
  return &m_tables[kind][index];
}

const sysLightSlot* sysLightSet::findOn(int32_t id) const {
  for (const auto& table : m_tables) {
    for (const sysLightSlot& slot : table) {
      if (slot.on && slot.id == id) {
        return &slot;
      }
    }
  }
  return nullptr;
}

sysLightSet* sysLightSet::current() { return g_current; }
void sysLightSet::setCurrent(sysLightSet* set) { g_current = set; }

sysRendererLightList& sysRenderLightList() { return g_lightList; }

bool sysLightGetMainChoice() { return g_mainChoice; }
void sysLightSetMainChoice(bool first) { g_mainChoice = first; }
void sysLightSetResetHook(sysLightResetFn reset) { g_reset = reset; }

void sysLightRunReset() {
  if (g_reset != nullptr) {
    g_reset();
  }
}

// Light slots of the render layer: two tables of 68 slots, one per light kind,
// and the renderer's list of active lights they publish into.
#pragma once

#include <cstdint>

constexpr int32_t kLightSlotCount = 68;
constexpr int32_t kLightKindPoint = 0;       // the first kind: position, colour, range, attenuation
constexpr int32_t kLightKindDirectional = 1; // the second kind: direction and colour
constexpr float kDirectionalLightRange = 10000.0f;

struct sysLightDesc {
  float position[3];
  float direction[3];
  float colour[3];
  float range;
  float attenuation;
};

struct sysLightSlot {
  int32_t id;   // starts as the slot's index
  int32_t kind; // kLightKind*
  bool on;
  float position[3];
  float direction[3];
  float colour[3];
  float range;
  float attenuation;
};

class sysLightSet {
public:
  // Every slot's id is its index, every slot is off; the set is enabled. The
  // first set constructed while none is current becomes the current one.
  sysLightSet();
  ~sysLightSet();
  sysLightSet(const sysLightSet&) = delete;
  sysLightSet& operator=(const sysLightSet&) = delete;

  // Writes a light of the first kind into the point table's slot holding the id
  // (else its first slot that is off) and switches it on. The id is switched off
  // in the other table, so one id is one light. Returns the id, or -1 when no slot is free.
  int32_t setPointLight(int32_t id, const sysLightDesc& desc);
  // The same for the second kind (direction and colour; range 10000, attenuation 0).
  int32_t setDirectionalLight(int32_t id, const sysLightDesc& desc);
  // Switches off every slot holding the id.
  void switchOff(int32_t id);
  // When enabled, hands the addresses of the switched-on slots to the renderer's light list.
  void publish();
  // Clears this set from the current slot and switches every slot off.
  void release();

  void setAmbient(float red, float green, float blue);
  const float* ambient() const { return m_ambient; }
  void setEnabled(bool enabled) { m_enabled = enabled; }
  bool enabled() const { return m_enabled; }
  // A slot of a table (kind), or null.
  const sysLightSlot* slot(int32_t kind, int32_t index) const;
  // The switched-on slot holding the id, or null.
  const sysLightSlot* findOn(int32_t id) const;

  // The current light set (null when none).
  static sysLightSet* current();
  static void setCurrent(sysLightSet* set);

private:
  int32_t setLight(int32_t kind, int32_t id, const sysLightDesc& desc);

  sysLightSlot m_tables[2][kLightSlotCount];
  float m_ambient[3];
  bool m_enabled;
};

// The renderer's list of active lights (filled by publish).
struct sysRendererLightList {
  const sysLightSlot* lights[2 * kLightSlotCount];
  int32_t count;
  float ambient[3];
};
sysRendererLightList& sysRenderLightList();

// The main-light choice: true selects the first stored main-light description,
// false the second (the inverse of graphics setting 12).
bool sysLightGetMainChoice();
void sysLightSetMainChoice(bool first);
// The reset of the default lights, installed by their owner; run by a graphics settings change.
using sysLightResetFn = void (*)();
void sysLightSetResetHook(sysLightResetFn reset);
// Runs the installed reset (nothing when none).
void sysLightRunReset();

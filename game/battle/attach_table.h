// The "attach" table (sys table 5) and the attach postures of characters: a
// character is hit as a set of vertical cylinders that follow bones of its
// model. The table gives the sets, their attach points, the bone entries and
// the hit parts; a posture binds one set's parts and keeps each part's world
// point across frames (current, second and previous).
//
// Records are read in place from the table's bytes (little-endian, any
// alignment). The table is read-only once bound.
#pragma once

#include <cstdint>
#include <cstring>

#include "game/battle/col_shapes.h"
#include "system/file/offs3.h"
#include "system/math/math_helpers.h"

namespace attach_detail {
template <class T>
T read(const uint8_t* bytes, int32_t offset) {
  T v;
  std::memcpy(&v, bytes + offset, sizeof(T));
  return v;
}
} // namespace attach_detail

// Section 0: an attach set, 60 bytes.
struct CHR_ATTACH_SET {
  uint8_t bytes[60];
  uint32_t id() const { return attach_detail::read<uint32_t>(bytes, 0); }
  // Attach-point ids 0-3 (offsets 4, 14, 28, 38); -1 none.
  int16_t pointId(int32_t i) const {
    static constexpr int32_t kOffsets[4] = {4, 14, 28, 38};
    return attach_detail::read<int16_t>(bytes, kOffsets[i & 3]);
  }
  int16_t kind() const { return attach_detail::read<int16_t>(bytes, 52); }
  int8_t variantA() const { return attach_detail::read<int8_t>(bytes, 54); }
  uint8_t variantB() const { return bytes[55]; }
  int16_t variantNumber() const { return attach_detail::read<int16_t>(bytes, 56); }
};

// Section 1: an attach point, 84 bytes.
struct CHR_ATTACH_POINT {
  uint8_t bytes[84];
  uint32_t id() const { return attach_detail::read<uint32_t>(bytes, 0); }
  int16_t boneIndex() const { return attach_detail::read<int16_t>(bytes, 80); }
  // The placement an effect takes from the point: offset (4), angles in
  // degrees (16) and scale vector (28), three floats each; -9999 and below: unset.
  float offset(int32_t axis) const { return attach_detail::read<float>(bytes, 4 + 4 * (axis % 3)); }
  float angle(int32_t axis) const { return attach_detail::read<float>(bytes, 16 + 4 * (axis % 3)); }
  float scale(int32_t axis) const { return attach_detail::read<float>(bytes, 28 + 4 * (axis % 3)); }
};

// Section 3: a hit part, 32 bytes; key = set id × 65536 + part index.
struct CHR_ATTACH_ATTACKED {
  uint8_t bytes[32];
  uint32_t key() const { return attach_detail::read<uint32_t>(bytes, 0); }
  uint16_t part() const { return attach_detail::read<uint16_t>(bytes, 0); }
  uint16_t setId() const { return attach_detail::read<uint16_t>(bytes, 2); }
  float offset(int32_t axis) const { return attach_detail::read<float>(bytes, 4 + 4 * (axis % 3)); }
  float radius() const { return attach_detail::read<float>(bytes, 16); }
  float height() const { return attach_detail::read<float>(bytes, 20); }
  float depth() const { return attach_detail::read<float>(bytes, 24); }
  // Bone entry index in section 2; -1: the part never gets a position.
  int16_t boneIndex() const { return attach_detail::read<int16_t>(bytes, 28); }
  uint8_t hitGroup() const { return bytes[30]; }
};

static_assert(sizeof(CHR_ATTACH_SET) == 60 && sizeof(CHR_ATTACH_POINT) == 84 && sizeof(CHR_ATTACH_ATTACKED) == 32);

// Colour record of "avatar_color_setting.dat", 28 bytes.
struct AVATAR_COLOR {
  uint8_t bytes[28];
  int32_t id() const { return attach_detail::read<int32_t>(bytes, 0); }
  // 0-3 red, green, blue, alpha; 4 and 5 the two further values.
  float value(int32_t i) const { return attach_detail::read<float>(bytes, 4 + 4 * (i % 6)); }
};

// The bound attach table (not owning its buffer).
struct CAttachTable {
  const CHR_ATTACH_SET* sets = nullptr;
  uint32_t setCount = 0;
  const CHR_ATTACH_POINT* points = nullptr;
  uint32_t pointCount = 0;
  const CHR_ATTACH_ATTACKED* parts = nullptr;
  uint32_t partCount = 0;
  COffs3 bones;
  const uint8_t* buffer = nullptr;
};

// Parses the container of size bytes; missing sections stay empty. False
// (and an empty table) when the buffer is not a container.
bool bindAttachTable(CAttachTable* table, const void* buffer, int64_t size);
// Section 2 entry by index, or null.
const uint8_t* getAttachBoneEntry(const CAttachTable& table, int32_t index);

struct CAttachData {
  const CHR_ATTACH_POINT* point = nullptr;
  const uint8_t* boneEntry = nullptr;
};
// The attach point of that id with its bone entry (when its bone index is not
// negative; false when that entry is missing).
bool findAttachData(const CAttachTable& table, CAttachData* out, uint32_t id);

struct CAttachSetData {
  const CHR_ATTACH_SET* set = nullptr;
  CAttachData points[4];
};
// The set of that id and its four attach points (each present id must resolve).
bool findAttachSet(const CAttachTable& table, CAttachSetData* out, uint32_t id);
// The first set in table order that matches; -1 when none.
int32_t findAttachSetByVariant(const CAttachTable& table, int32_t kind, int32_t variantA, int32_t variantB,
                               int32_t variantNumber);
// Index of the part with that key, or -1.
int32_t findAttachPartIndex(const CHR_ATTACH_ATTACKED* records, uint32_t key, uint32_t count);

// The colour table (sys table 13): its section 2 holds the colour records,
// counted when the table is bound, so lookups only read.
struct CAvatarColorTable {
  COffs3 container;
  const AVATAR_COLOR* colors = nullptr;
  uint32_t colorCount = 0;
};
bool bindAvatarColorTable(CAvatarColorTable* table, const void* buffer, int64_t size);
// The record of that id, or null.
const AVATAR_COLOR* findAvatarColor(const CAvatarColorTable& table, int32_t id);

// The skeleton a posture follows: joints found by bone entry, and their
// model-space matrices (row-vector, translation in row 4).
class IAttachSkeleton {
public:
  virtual ~IAttachSkeleton() = default;
  // The joint a bone entry names, or -1.
  virtual int32_t findJoint(const uint8_t* boneEntry) const = 0;
  // Brings the joint's matrix up to date with the current pose.
  virtual void updateJoint(int32_t joint) const = 0;
  virtual bool getJointMatrix(int32_t joint, mat44* out) const = 0;
};

class CChrAttachPosture {
public:
  struct State {
    float4 current{};
    float4 second{};
    float4 previous{};
    int32_t joint = -1;
    float scale = 1.0f;
    // 0 nothing computed, 1 current computed, 2 current and previous valid.
    uint8_t stage = 0;
  };

  CChrAttachPosture() = default;
  virtual ~CChrAttachPosture();
  CChrAttachPosture(const CChrAttachPosture&) = delete;
  CChrAttachPosture& operator=(const CChrAttachPosture&) = delete;

  // Binds the parts of set setId (its part 0 must exist); build makes the
  // part states (inline for one part, one heap block for more).
  bool bind(const CAttachTable& table, uint32_t setId, bool build);
  // Finds each part's joint and places every point at position.
  void initJoints(const CAttachTable& table, const IAttachSkeleton* skeleton, const float4& position);
  // previous = transform with position; current = second = transform with second.
  void resetPoints(const IAttachSkeleton* skeleton, const float4& position, const float4& second,
                   const float4& rotation, const float4& scale);
  void updateCurrent(const IAttachSkeleton* skeleton, const float4& position, const float4& rotation,
                     const float4& scale);
  // Once per frame: previous = current, then current from the pose.
  void advance(const IAttachSkeleton* skeleton, const float4& position, const float4& rotation, const float4& scale);

  bool getCylinder(CColCylinder* out, uint32_t part) const {
    if (!usable(part))
      return false;
    cylinderAt(out, m_states[part].current, m_states[part].scale, part);
    return true;
  }
  // The current cylinder of a part as plain numbers: base x, y, z, radius
  // and height (what getCylinder writes), for loops over many parts.
  struct CylinderShape {
    float x, y, z, radius, height;
  };
  bool getCylinderShape(CylinderShape* out, uint32_t part) const {
    if (!usable(part))
      return false;
    *out = shapeAt(m_states[part].current, m_states[part].scale, part);
    return true;
  }
  bool getSecondCylinder(CColCylinder* out, uint32_t part) const;
  bool getPreviousCylinder(CColCylinder* out, uint32_t part) const;
  // From the skeleton's current joint matrix at position, yaw and scale.
  bool getLiveCylinder(const IAttachSkeleton* skeleton, CColCylinder* out, const float4& position, float yaw,
                       const float4& scale, uint32_t part) const;
  // Moves the second point of every part that has a joint by delta.
  void shiftSecondPoints(const float4& delta);
  // Moves every point (current, second, previous) of every part state by delta.
  void shiftStates(const float4& delta);
  // Current points follow the skeleton's joints placed at position, rotation
  // and scale; a part whose joint matrix is missing takes its offset placed
  // by the position, rotation and scale alone. Nothing without shape records
  // or states.
  void followModel(const IAttachSkeleton* skeleton, const float4& position, const float4& rotation,
                   const float4& scale);
  bool getSweptCylinder(CColAacSv* out, uint32_t part) const;
  bool getSecondSweptCylinder(CColAacSv* out, uint32_t part) const;
  void releaseStates();
  // Back to an empty posture: no shapes, states released, id -1, scale 1.0.
  void reset() {
    releaseStates();
    m_records = nullptr;
    m_recordCount = 0;
    shapeId = -1;
    shapeScale = 1.0f;
  }
  // The shape set the posture was built from (-1 none) and its scale.
  int32_t shapeId = -1;
  float shapeScale = 1.0f;

  // Points the posture at count shape records without building states.
  void setShapeRecords(const CHR_ATTACH_ATTACKED* records, uint32_t count) {
    m_records = records;
    m_recordCount = count;
  }
  // The scale of what the posture follows (null: 1.0).
  const float* scaleSource = nullptr;

  const CHR_ATTACH_ATTACKED* records() const { return m_records; }
  uint32_t recordCount() const { return m_recordCount; }
  const State* states() const { return m_states; }
  uint32_t stateCount() const { return m_stateCount; }
  // Whether the states live in a heap block (more than one part).
  bool statesOnHeap() const { return m_block != nullptr; }

private:
  // Inline with getCylinder: the hit tests ask for every part of every candidate.
  bool usable(uint32_t part) const {
    return part < m_recordCount && m_states && part < m_stateCount && m_states[part].joint >= 0;
  }
  bool transform(const IAttachSkeleton* skeleton, uint32_t part, const float4& position, const float4& rotation,
                 const float4& scale, float4* out) const;
  CylinderShape shapeAt(const float4& p, float s, uint32_t part) const {
    const CHR_ATTACH_ATTACKED& r = m_records[part];
    return CylinderShape{p.x, p.y - s * r.depth(), p.z, s * r.radius(), s * r.height() + s * r.depth()};
  }
  void cylinderAt(CColCylinder* out, const float4& p, float s, uint32_t part) const {
    const CylinderShape c = shapeAt(p, s, part);
    out->base = float4{c.x, c.y, c.z, p.w};
    out->radius = c.radius;
    out->height = c.height;
    out->valid = 1;
  }
  void sweptBetween(CColAacSv* out, const float4& from, const float4& to, float s, uint32_t part) const;

  const CHR_ATTACH_ATTACKED* m_records = nullptr;
  uint32_t m_recordCount = 0;
  State* m_states = nullptr;
  uint32_t m_stateCount = 0;
  State m_inline;
  State* m_block = nullptr;
};

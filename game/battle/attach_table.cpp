#include "game/battle/attach_table.h"

#include <new>

#include "system/memory/heap.h"

namespace {

constexpr int32_t kStateArea = 5;
constexpr int32_t kStateMode = 1;

// Section i of a container within size bytes at header: its bytes and the
// number of whole records of recordSize that fit both the stated size and the
// buffer.
template <class Record>
const Record* section(const COffs3& c, const uint8_t* header, int64_t size, int32_t i, uint32_t* count) {
  *count = 0;
  const uint8_t* data = c.getByIndex(i, false);
  if (!data || data < header || data > header + size)
    return nullptr;
  int64_t bytes = c.getSize(i, false);
  const int64_t room = header + size - data;
  if (bytes > room)
    bytes = room;
  if (bytes < static_cast<int64_t>(sizeof(Record)))
    return nullptr;
  *count = static_cast<uint32_t>(bytes / static_cast<int64_t>(sizeof(Record)));
  return reinterpret_cast<const Record*>(data);
}

// Binary search by id over records sorted ascending; -1 when absent (ids
// outside the first and last record's are rejected before the search).
template <class Record, class Id>
int32_t searchById(const Record* records, uint32_t count, Id id) {
  if (!records || count == 0 || id < records[0].id() || id > records[count - 1].id())
    return -1;
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (records[mid].id() < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < count && records[lo].id() == id ? static_cast<int32_t>(lo) : -1;
}

void resetState(CChrAttachPosture::State* s) { *s = CChrAttachPosture::State{}; }

// p × m (row vector, w = 1).
float4 transformPoint(const float4& p, const mat44& m) {
  float4 out;
  out.x = p.x * m.rows[0].x + p.y * m.rows[1].x + p.z * m.rows[2].x + m.rows[3].x;
  out.y = p.x * m.rows[0].y + p.y * m.rows[1].y + p.z * m.rows[2].y + m.rows[3].y;
  out.z = p.x * m.rows[0].z + p.y * m.rows[1].z + p.z * m.rows[2].z + m.rows[3].z;
  out.w = 1.0f;
  return out;
}

// The character's world transform: scale, then rotation (x applied first),
// then translation.
mat44 worldTransform(const float4& position, const float4& rotation, const float4& scale) {
  mat44 m;
  mat44FromEuler(&m, rotation);
  const float s[3] = {scale.x, scale.y, scale.z};
  for (int32_t r = 0; r < 3; ++r) {
    m.rows[r].x *= s[r];
    m.rows[r].y *= s[r];
    m.rows[r].z *= s[r];
  }
  m.rows[3] = float4{position.x, position.y, position.z, 1.0f};
  return m;
}

} // namespace

bool bindAttachTable(CAttachTable* table, const void* buffer, int64_t size) {
  *table = CAttachTable{};
  COffs3 c;
  if (!buffer || !c.parse(buffer, size))
    return false;
  const auto* header = static_cast<const uint8_t*>(buffer);
  table->sets = section<CHR_ATTACH_SET>(c, header, size, 0, &table->setCount);
  table->points = section<CHR_ATTACH_POINT>(c, header, size, 1, &table->pointCount);
  table->parts = section<CHR_ATTACH_ATTACKED>(c, header, size, 3, &table->partCount);
  const uint8_t* bones = c.getByIndex(2, false);
  if (bones && bones >= header && bones < header + size) {
    int64_t bytes = c.getSize(2, false);
    if (bytes > header + size - bones)
      bytes = header + size - bones;
    table->bones.parse(bones, bytes);
  }
  table->buffer = header;
  return true;
}

const uint8_t* getAttachBoneEntry(const CAttachTable& table, int32_t index) {
  return table.bones.getByIndex(index, true);
}

bool findAttachData(const CAttachTable& table, CAttachData* out, uint32_t id) {
  const int32_t i = searchById(table.points, table.pointCount, id);
  if (i < 0)
    return false;
  out->point = &table.points[i];
  out->boneEntry = nullptr;
  const int16_t bone = out->point->boneIndex();
  if (bone >= 0) {
    out->boneEntry = getAttachBoneEntry(table, bone);
    if (!out->boneEntry)
      return false;
  }
  return true;
}

bool findAttachSet(const CAttachTable& table, CAttachSetData* out, uint32_t id) {
  const int32_t i = searchById(table.sets, table.setCount, id);
  if (i < 0)
    return false;
  out->set = &table.sets[i];
  for (int32_t k = 0; k < 4; ++k) {
    out->points[k] = CAttachData{};
    const int16_t point = out->set->pointId(k);
    if (point >= 0 && !findAttachData(table, &out->points[k], static_cast<uint32_t>(point)))
      return false;
  }
  return true;
}

int32_t findAttachSetByVariant(const CAttachTable& table, int32_t kind, int32_t variantA, int32_t variantB,
                               int32_t variantNumber) {
  const int32_t wanted = variantNumber < 0 ? kind : 99;
  for (uint32_t i = 0; i < table.setCount; ++i) {
    const CHR_ATTACH_SET& s = table.sets[i];
    if (s.kind() != wanted)
      continue;
    if (variantB <= 1) {
      if (variantA != 0 && s.variantA() != 0 && s.variantA() != variantA)
        continue;
    } else if (s.variantB() != variantB) {
      continue;
    }
    if (variantNumber >= 0 && s.variantNumber() != variantNumber)
      continue;
    return static_cast<int32_t>(s.id());
  }
  return -1;
}

int32_t findAttachPartIndex(const CHR_ATTACH_ATTACKED* records, uint32_t key, uint32_t count) {
  if (!records || count == 0 || key < records[0].key() || key > records[count - 1].key())
    return -1;
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (records[mid].key() < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < count && records[lo].key() == key ? static_cast<int32_t>(lo) : -1;
}

bool bindAvatarColorTable(CAvatarColorTable* table, const void* buffer, int64_t size) {
  *table = CAvatarColorTable{};
  if (!buffer || !table->container.parse(buffer, size))
    return false;
  table->colors = section<AVATAR_COLOR>(table->container, static_cast<const uint8_t*>(buffer), size, 2,
                                        &table->colorCount);
  return true;
}

const AVATAR_COLOR* findAvatarColor(const CAvatarColorTable& table, int32_t id) {
  const int32_t i = searchById(table.colors, table.colorCount, id);
  return i < 0 ? nullptr : &table.colors[i];
}

CChrAttachPosture::~CChrAttachPosture() {
  m_records = nullptr;
  m_recordCount = 0;
  releaseStates();
}

bool CChrAttachPosture::bind(const CAttachTable& table, uint32_t setId, bool build) {
  if (!table.parts || table.partCount == 0 || setId > 0xffffu)
    return false;
  const int32_t first = findAttachPartIndex(table.parts, setId << 16, table.partCount);
  if (first < 0)
    return false;
  uint32_t run = 1;
  while (static_cast<uint32_t>(first) + run < table.partCount && table.parts[first + run].setId() == setId)
    ++run;
  m_records = &table.parts[first];
  m_recordCount = run;
  if (!build)
    return true;
  releaseStates();
  if (run == 1) {
    m_states = &m_inline;
    m_stateCount = 1;
    return true;
  }
  const size_t bytes = static_cast<size_t>(run) * sizeof(State);
  void* block = sysMemAlloc(bytes, 16, kStateArea, kStateMode);
  if (!block)
    return true;
  m_block = static_cast<State*>(block);
  for (uint32_t i = 0; i < run; ++i)
    new (&m_block[i]) State{};
  m_states = m_block;
  m_stateCount = run;
  return true;
}

void CChrAttachPosture::releaseStates() {
  m_states = nullptr;
  m_stateCount = 0;
  if (m_block) {
    sysMemFree(m_block);
    m_block = nullptr;
  }
  resetState(&m_inline);
}

void CChrAttachPosture::initJoints(const CAttachTable& table, const IAttachSkeleton* skeleton,
                                   const float4& position) {
  if (!m_records || !m_states)
    return;
  for (uint32_t j = 0; j < m_stateCount && j < m_recordCount; ++j) {
    State& s = m_states[j];
    s.joint = -1;
    const int16_t bone = m_records[j].boneIndex();
    const uint8_t* entry = bone >= 0 ? getAttachBoneEntry(table, bone) : nullptr;
    if (skeleton && entry)
      s.joint = skeleton->findJoint(entry);
    s.current = s.second = s.previous = position;
  }
}

bool CChrAttachPosture::transform(const IAttachSkeleton* skeleton, uint32_t part, const float4& position,
                                  const float4& rotation, const float4& scale, float4* out) const {
  mat44 joint;
  if (!skeleton || !skeleton->getJointMatrix(m_states[part].joint, &joint))
    return false;
  const mat44 world = worldTransform(position, rotation, scale);
  mat44 both;
  // Joint space, then the character's world transform.
  mat44Multiply(&world, &both, &joint);
  const CHR_ATTACH_ATTACKED& r = m_records[part];
  *out = transformPoint(float4{r.offset(0), r.offset(1), r.offset(2), 1.0f}, both);
  return true;
}

void CChrAttachPosture::resetPoints(const IAttachSkeleton* skeleton, const float4& position, const float4& second,
                                    const float4& rotation, const float4& scale) {
  for (uint32_t j = 0; j < m_stateCount && j < m_recordCount; ++j) {
    State& s = m_states[j];
    if (s.joint < 0)
      continue;
    float4 p, q;
    if (!transform(skeleton, j, position, rotation, scale, &p) || !transform(skeleton, j, second, rotation, scale, &q))
      continue;
    s.previous = p;
    s.current = s.second = q;
    s.scale = scale.x;
  }
}

void CChrAttachPosture::updateCurrent(const IAttachSkeleton* skeleton, const float4& position,
                                      const float4& rotation, const float4& scale) {
  for (uint32_t j = 0; j < m_stateCount && j < m_recordCount; ++j) {
    float4 p;
    if (m_states[j].joint >= 0 && transform(skeleton, j, position, rotation, scale, &p))
      m_states[j].current = p;
  }
}

void CChrAttachPosture::advance(const IAttachSkeleton* skeleton, const float4& position, const float4& rotation,
                                const float4& scale) {
  for (uint32_t j = 0; j < m_stateCount; ++j) {
    m_states[j].previous = m_states[j].current;
    if (m_states[j].stage == 1)
      m_states[j].stage = 2;
  }
  for (uint32_t j = 0; j < m_stateCount && j < m_recordCount; ++j) {
    State& s = m_states[j];
    if (s.joint < 0)
      continue;
    if (skeleton)
      skeleton->updateJoint(s.joint);
    float4 p;
    if (!transform(skeleton, j, position, rotation, scale, &p))
      continue;
    s.current = p;
    s.scale = scale.x;
    if (s.stage == 0)
      s.stage = 1;
  }
}

void CChrAttachPosture::sweptBetween(CColAacSv* out, const float4& from, const float4& to, float s,
                                     uint32_t part) const {
  const CHR_ATTACH_ATTACKED& r = m_records[part];
  const float down = s * r.depth();
  out->start = float4{from.x, from.y - down, from.z, from.w};
  out->end = float4{to.x, to.y - down, to.z, to.w};
  out->radius = s * r.radius();
  out->height = s * r.height() + down;
  out->valid = 1;
}

bool CChrAttachPosture::getSecondCylinder(CColCylinder* out, uint32_t part) const {
  if (!usable(part))
    return false;
  cylinderAt(out, m_states[part].second, m_states[part].scale, part);
  return true;
}

bool CChrAttachPosture::getPreviousCylinder(CColCylinder* out, uint32_t part) const {
  if (!usable(part))
    return false;
  cylinderAt(out, m_states[part].previous, m_states[part].scale, part);
  return true;
}

bool CChrAttachPosture::getLiveCylinder(const IAttachSkeleton* skeleton, CColCylinder* out, const float4& position,
                                        float yaw, const float4& scale, uint32_t part) const {
  if (!usable(part) || !skeleton)
    return false;
  float4 p;
  if (!transform(skeleton, part, position, float4{0.0f, yaw, 0.0f, 0.0f}, scale, &p))
    return false;
  cylinderAt(out, p, scale.x, part);
  return true;
}

void CChrAttachPosture::shiftStates(const float4& delta) {
  auto shift = [&delta](float4& p) {
    p.x += delta.x;
    p.y += delta.y;
    p.z += delta.z;
    p.w += delta.w;
  };
  for (uint32_t j = 0; j < m_stateCount; ++j) {
    shift(m_states[j].current);
    shift(m_states[j].second);
    shift(m_states[j].previous);
  }
}

void CChrAttachPosture::followModel(const IAttachSkeleton* skeleton, const float4& position, const float4& rotation,
                                    const float4& scale) {
  if (m_records == nullptr || m_states == nullptr)
    return;
  for (uint32_t j = 0; j < m_stateCount && j < m_recordCount; ++j) {
    State& s = m_states[j];
    float4 p;
    if (s.joint >= 0 && transform(skeleton, j, position, rotation, scale, &p)) {
      s.current = p;
      continue;
    }
    const CHR_ATTACH_ATTACKED& r = m_records[j];
    s.current = transformPoint(float4{r.offset(0), r.offset(1), r.offset(2), 1.0f},
                               worldTransform(position, rotation, scale));
  }
}

void CChrAttachPosture::shiftSecondPoints(const float4& delta) {
  for (uint32_t j = 0; j < m_stateCount && j < m_recordCount; ++j) {
    State& s = m_states[j];
    if (s.joint < 0)
      continue;
    s.second.x += delta.x;
    s.second.y += delta.y;
    s.second.z += delta.z;
    s.second.w += delta.w;
  }
}

bool CChrAttachPosture::getSweptCylinder(CColAacSv* out, uint32_t part) const {
  if (!usable(part))
    return false;
  sweptBetween(out, m_states[part].previous, m_states[part].current, m_states[part].scale, part);
  return true;
}

bool CChrAttachPosture::getSecondSweptCylinder(CColAacSv* out, uint32_t part) const {
  if (!usable(part))
    return false;
  sweptBetween(out, m_states[part].previous, m_states[part].second, m_states[part].scale, part);
  return true;
}

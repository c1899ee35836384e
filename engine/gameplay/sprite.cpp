#include "engine/gameplay/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/timer.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/render/gpu/render_resources.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/callers.h"

namespace Radad::PSprite {

namespace {

// Stores an owned copy of text in the string (null clears it): 0, or 13 when
// the copy cannot be allocated (the old text stays).
PResult setOwnedText(PString& string, const char* text) {
  if (text == nullptr) {
    resetTaggedPointer(&string.m_buffer, 0);
    return kResultOk;
  }
  void* copy = duplicateMemory(text, std::strlen(text) + 1);
  if (copy == nullptr) {
    return kResultOutOfMemory;
  }
  resetTaggedPointer(&string.m_buffer, reinterpret_cast<uintptr_t>(copy));
  return kResultOk;
}

} // namespace

// ---- the collection's table

PResult PSpriteCollection::initialise(PCluster*) {
  m_initialised = true;
  return kResultOk;
}

PResult PSpriteCollection::map() {
  if (m_sprites == nullptr) {
    m_sprites = m_attributeTable.data();
  }
  return kResultOk;
}

PResult PSpriteCollection::unmap() {
  if (m_sprites == nullptr) {
    return kResultOk;
  }
  PArray<PSpriteAttributes>& buffer = m_uploadBuffers[m_uploadIndex];
  if (buffer.resize(m_currentSpriteCount) == kResultOk) {
    std::copy(m_sprites, m_sprites + m_currentSpriteCount, buffer.data());
    if (m_sort) {
      std::stable_sort(buffer.begin(), buffer.end(),
                       [](const PSpriteAttributes& a, const PSpriteAttributes& b) { return a.m_depth < b.m_depth; });
    }
    m_uploadIndex = (m_uploadIndex + 1) % kUploadBufferCount;
    ++m_uploadCount;
  }
  m_sprites = nullptr;
  return kResultOk;
}

PResult PSpriteCollection::reserveSprites(uint32_t capacity, uint32_t) {
  const uint32_t old = m_maxSpriteCount;
  if (capacity <= old) {
    return kResultOk;
  }
  PArray<uint32_t> indexMap(m_indexMap);
  PArray<uint32_t> slotToId(m_slotToId);
  PArray<PSpriteAttributes> table(m_attributeTable);
  if (indexMap.count() != m_indexMap.count() || slotToId.count() != m_slotToId.count() ||
      table.count() != m_attributeTable.count() || indexMap.resize(capacity) != kResultOk ||
      slotToId.resize(capacity) != kResultOk || table.resize(capacity) != kResultOk) {
    return kResultOutOfMemory;
  }
  const bool mapped = m_sprites != nullptr;
  // New ids chain after the existing free list: the last free id links to old.
  for (uint32_t i = old; i < capacity; ++i) {
    indexMap[i] = i + 1;
    slotToId[i] = kNoSprite;
  }
  if (m_nextAvailableSpriteID >= old) {
    m_nextAvailableSpriteID = old;
  } else {
    // Free ids link to free ids; the chain ends at a link of old or above.
    uint32_t id = m_nextAvailableSpriteID;
    while (indexMap[id] < old) {
      id = indexMap[id];
    }
    indexMap[id] = old;
  }
  m_indexMap = static_cast<PArray<uint32_t>&&>(indexMap);
  m_slotToId = static_cast<PArray<uint32_t>&&>(slotToId);
  m_attributeTable = static_cast<PArray<PSpriteAttributes>&&>(table);
  m_maxSpriteCount = capacity;
  if (mapped) {
    m_sprites = m_attributeTable.data();
  }
  return kResultOk;
}

int32_t PSpriteCollection::addSprite() {
  if ((m_nextAvailableSpriteID & 0x80000000u) != 0) {
    return -2;
  }
  if (m_currentSpriteCount >= m_maxSpriteCount || m_nextAvailableSpriteID >= m_maxSpriteCount) {
    return -1;
  }
  uint32_t id = 0;
  if (allocateSprite(&id) != kResultOk) {
    return -1;
  }
  return static_cast<int32_t>(id);
}

PResult PSpriteCollection::allocateSprite(uint32_t* out) {
  if (m_sprites == nullptr || m_nextAvailableSpriteID >= m_maxSpriteCount || m_currentSpriteCount >= m_maxSpriteCount) {
    return kResultOutOfRange;
  }
  const uint32_t id = m_nextAvailableSpriteID;
  m_nextAvailableSpriteID = m_indexMap[id];
  m_indexMap[id] = m_currentSpriteCount;
  m_slotToId[m_currentSpriteCount] = id;
  m_sprites[m_currentSpriteCount] = PSpriteAttributes{};
  ++m_currentSpriteCount;
  m_changed = true;
  *out = id;
  return kResultOk;
}

bool PSpriteCollection::isInCollection(uint32_t id) const {
  if (id >= m_maxSpriteCount) {
    return false;
  }
  const uint32_t slot = m_indexMap[id];
  // A removed id's entry holds the free-list link; the slot's own id tells.
  return slot < m_currentSpriteCount && m_slotToId[slot] == id;
}

PSpriteAttributes* PSpriteCollection::liveAttributes(uint32_t id) {
  if (m_sprites == nullptr || !isInCollection(id)) {
    return nullptr;
  }
  return &m_sprites[m_indexMap[id]];
}

PResult PSpriteCollection::removeSprite(uint32_t id) {
  if (m_sprites == nullptr) {
    return kResultFailed;
  }
  if (!isInCollection(id)) {
    return kResultOutOfRange;
  }
  const uint32_t slot = m_indexMap[id];
  const uint32_t last = m_currentSpriteCount - 1;
  const uint32_t moved = m_slotToId[last];
  m_sprites[slot] = m_sprites[last];
  m_indexMap[moved] = slot;
  m_slotToId[slot] = moved;
  m_indexMap[id] = m_nextAvailableSpriteID;
  m_slotToId[last] = kNoSprite;
  m_currentSpriteCount = last;
  m_nextAvailableSpriteID = id;
  m_changed = true;
  return kResultOk;
}

PResult PSpriteCollection::removeAllSprites() {
  m_nextAvailableSpriteID = 0;
  m_currentSpriteCount = 0;
  for (uint32_t i = 0; i < m_maxSpriteCount; ++i) {
    m_indexMap[i] = i + 1;
    m_slotToId[i] = kNoSprite;
  }
  return kResultOk;
}

namespace {

// The setters' common checks: 9 unmapped, 5 not live.
template <class Write>
PResult writeLive(PSpriteCollection& c, uint32_t id, Write write) {
  if (c.m_sprites == nullptr) {
    return kResultFailed;
  }
  PSpriteAttributes* a = c.liveAttributes(id);
  if (a == nullptr) {
    return kResultOutOfRange;
  }
  write(*a);
  return kResultOk;
}

void rotate(PSpriteAttributes& a, float angle) {
  a.m_sinPhi = std::sin(angle);
  a.m_cosPhi = std::cos(angle);
  a.m_phi = angle;
}

} // namespace

PResult PSpriteCollection::setPosition(uint32_t id, float x, float y) {
  return writeLive(*this, id, [&](PSpriteAttributes& a) { a.m_posX = x; a.m_posY = y; });
}
PResult PSpriteCollection::setRotation(uint32_t id, float angle) {
  return writeLive(*this, id, [&](PSpriteAttributes& a) { rotate(a, angle); });
}
PResult PSpriteCollection::setSpriteSize(uint32_t id, float width, float height) {
  return writeLive(*this, id, [&](PSpriteAttributes& a) { a.m_spriteSizeX = width; a.m_spriteSizeY = height; });
}
PResult PSpriteCollection::setDepth(uint32_t id, float depth) {
  return writeLive(*this, id, [&](PSpriteAttributes& a) { a.m_depth = depth; });
}
PResult PSpriteCollection::setRGBA(uint32_t id, float red, float green, float blue, float alpha) {
  return writeLive(*this, id, [&](PSpriteAttributes& a) {
    a.m_red = red;
    a.m_green = green;
    a.m_blue = blue;
    a.m_alpha = alpha;
  });
}
PResult PSpriteCollection::setAlpha(uint32_t id, float alpha) {
  return writeLive(*this, id, [&](PSpriteAttributes& a) { a.m_alpha = alpha; });
}
PResult PSpriteCollection::setSpriteTextureOriginNormalized(uint32_t id, float u, float v) {
  return writeLive(*this, id, [&](PSpriteAttributes& a) { a.m_uOrigin = u; a.m_vOrigin = v; });
}
PResult PSpriteCollection::setSpriteTextureSizeNormalized(uint32_t id, float width, float height) {
  return writeLive(*this, id, [&](PSpriteAttributes& a) { a.m_textureSizeX = width; a.m_textureSizeY = height; });
}
PResult PSpriteCollection::setSpriteTextureOrigin(uint32_t id, uint32_t u, uint32_t v) {
  if (m_sprites != nullptr && isInCollection(id) && m_textureAtlas == nullptr) {
    return kResultFailed;
  }
  return writeLive(*this, id, [&](PSpriteAttributes& a) {
    a.m_uOrigin = static_cast<float>(u) / static_cast<float>(m_textureAtlas->m_width);
    a.m_vOrigin = static_cast<float>(v) / static_cast<float>(m_textureAtlas->m_height);
  });
}
PResult PSpriteCollection::setSpriteTextureSize(uint32_t id, uint32_t width, uint32_t height) {
  if (m_sprites != nullptr && isInCollection(id) && m_textureAtlas == nullptr) {
    return kResultFailed;
  }
  return writeLive(*this, id, [&](PSpriteAttributes& a) {
    a.m_textureSizeX = static_cast<float>(width) / static_cast<float>(m_textureAtlas->m_width);
    a.m_textureSizeY = static_cast<float>(height) / static_cast<float>(m_textureAtlas->m_height);
  });
}
PResult PSpriteCollection::setSpriteAttributes(uint32_t id, const PSpriteAttributes& attributes) {
  return writeLive(*this, id, [&](PSpriteAttributes& a) { a = attributes; });
}

// ---- animation info

PSpriteAnimationInfo::~PSpriteAnimationInfo() { releaseTaggedPointer(&m_name.m_buffer); }

PSpriteAnimationInfo::PSpriteAnimationInfo(const PSpriteAnimationInfo& other) { *this = other; }

PSpriteAnimationInfo& PSpriteAnimationInfo::operator=(const PSpriteAnimationInfo& other) {
  if (this != &other) {
    setName(other.m_name.c_str());
    m_textureAtlasInfo = other.m_textureAtlasInfo;
    m_subTextureIDs = other.m_subTextureIDs;
  }
  return *this;
}

PResult PSpriteAnimationInfo::setName(const char* name) { return setOwnedText(m_name, name); }

PResult PSpriteAnimationInfo::addSubTextureID(uint32_t id) { return m_subTextureIDs.append(id); }

// ---- animated sprite

namespace {

// Frames to step for elapsed seconds: the elapsed time in 0.1 ms units is
// truncated to an unsigned 32-bit count; a negative, NaN or too large product
// gives 0 steps, as does an interval that is not positive.
uint32_t frameSteps(double elapsed, float interval) {
  if (!(interval > 0.0f)) {
    return 0;
  }
  const double units = elapsed * 10000.0;
  if (!(units >= 0.0) || units >= 4294967296.0) {
    return 0;
  }
  const auto truncated = static_cast<uint32_t>(units);
  const double steps = std::floor(static_cast<double>(truncated) / (static_cast<double>(interval) * 10000.0));
  return steps < 4294967296.0 ? static_cast<uint32_t>(steps) : 0;
}

} // namespace

void PSpriteAnimationInfoInstance::update() { updateAt(PTimer::readClock() - PTimer::startTime()); }

void PSpriteAnimationInfoInstance::updateAt(double now) {
  if (m_spriteAnimInfo == nullptr) {
    return;
  }
  const uint32_t n = m_spriteAnimInfo->m_subTextureIDs.count();
  if (n == 0) {
    return;
  }
  if (m_lastStepTime == 0.0) {
    m_lastStepTime = now;
  }
  const double elapsed = now - m_lastStepTime;
  if (m_interval > 0.0f && elapsed >= static_cast<double>(m_interval)) {
    m_frame += frameSteps(elapsed, m_interval);
    if (m_frame >= n) {
      m_frame %= n;
    }
    m_lastStepTime = now;
  }
  writeSprite();
}

void PSpriteAnimationInfoInstance::writeSprite() {
  PSpriteCollection* c = m_spriteCollection;
  if (c == nullptr || !c->m_initialised) {
    return;
  }
  if (m_spriteId == kNoSprite) {
    c->map();
    if (c->m_currentSpriteCount < c->m_maxSpriteCount) {
      uint32_t id = kNoSprite;
      if (c->allocateSprite(&id) == kResultOk) {
        m_spriteId = id;
      }
    }
    c->unmap();
    if (m_spriteId == kNoSprite) {
      return; // tries again next frame
    }
  }
  c->map();
  PSpriteAttributes* sprite = c->liveAttributes(m_spriteId);
  const PSpriteAnimationInfo* info = m_spriteAnimInfo;
  const PTextureAtlasInfo* atlas = info != nullptr ? info->m_textureAtlasInfo : nullptr;
  if (sprite != nullptr && m_localToWorldMatrix != nullptr && atlas != nullptr && atlas->m_texture != nullptr &&
      m_frame < info->m_subTextureIDs.count()) {
    const uint32_t subTexture = info->m_subTextureIDs[m_frame];
    if (subTexture < atlas->m_subTextures.count()) {
      const PSubTextureInfo& sub = atlas->m_subTextures[subTexture];
      const auto& r = m_localToWorldMatrix->m_matrix;
      const float xAxis[3] = {r[0][3], r[1][3], r[2][3]};
      const float yAxis[3] = {r[0][0], r[0][1], r[0][2]};
      const float scaleX = std::sqrt(xAxis[0] * xAxis[0] + xAxis[1] * xAxis[1] + xAxis[2] * xAxis[2]);
      const float scaleY = std::sqrt(yAxis[0] * yAxis[0] + yAxis[1] * yAxis[1] + yAxis[2] * yAxis[2]);
      const float unitYx = scaleY > 0.0f ? yAxis[0] / scaleY : 0.0f;
      const float unitYy = scaleY > 0.0f ? yAxis[1] / scaleY : 1.0f;
      float angle = std::acos(std::clamp(unitYy, -1.0f, 1.0f));
      if (unitYx > 0.0f) {
        angle = 6.28318f - angle;
      }
      const float w = static_cast<float>(atlas->m_texture->m_width);
      const float h = static_cast<float>(atlas->m_texture->m_height);
      sprite->m_posX = r[2][0];
      sprite->m_posY = r[2][1];
      sprite->m_depth = r[2][2];
      sprite->m_spriteSizeX = w * sub.m_textureSizeX * scaleX;
      sprite->m_spriteSizeY = h * sub.m_textureSizeY * scaleY;
      rotate(*sprite, angle);
      float u = sub.m_uOrigin, v = sub.m_vOrigin, sizeU = sub.m_textureSizeX, sizeV = sub.m_textureSizeY;
      if (m_flipX) {
        u += sizeU;
        sizeU = -sizeU;
      }
      if (m_flipY) {
        v += sizeV;
        sizeV = -sizeV;
      }
      sprite->m_uOrigin = u;
      sprite->m_vOrigin = v;
      sprite->m_textureSizeX = sizeU;
      sprite->m_textureSizeY = sizeV;
    }
  }
  c->unmap();
}

// ---- reflection

namespace {

void addMethodOnce(PClassDescriptor& d, PClassCallable& record, const char* name, PCaller* caller) {
  if (d.findOwnMethod(name) == nullptr) {
    d.addMethod(record, name, caller);
  }
}

void registerAttributes(PClassDescriptor& d) {
  using A = PSpriteAttributes;
  static PClassDataMember m0(d, PTypeDefault<float>::getType(), "m_posX", compiledMemberOffset(&A::m_posX), 0);
  static PClassDataMember m1(d, PTypeDefault<float>::getType(), "m_posY", compiledMemberOffset(&A::m_posY), 0);
  static PClassDataMember m2(d, PTypeDefault<float>::getType(), "m_sinPhi", compiledMemberOffset(&A::m_sinPhi), 0);
  static PClassDataMember m3(d, PTypeDefault<float>::getType(), "m_cosPhi", compiledMemberOffset(&A::m_cosPhi), 0);
  static PClassDataMember m4(d, PTypeDefault<float>::getType(), "m_uOrigin", compiledMemberOffset(&A::m_uOrigin), 0);
  static PClassDataMember m5(d, PTypeDefault<float>::getType(), "m_vOrigin", compiledMemberOffset(&A::m_vOrigin), 0);
  static PClassDataMember m6(d, PTypeDefault<float>::getType(), "m_textureSizeX",
                             compiledMemberOffset(&A::m_textureSizeX), 0);
  static PClassDataMember m7(d, PTypeDefault<float>::getType(), "m_textureSizeY",
                             compiledMemberOffset(&A::m_textureSizeY), 0);
  static PClassDataMember m8(d, PTypeDefault<float>::getType(), "m_spriteSizeX",
                             compiledMemberOffset(&A::m_spriteSizeX), 0);
  static PClassDataMember m9(d, PTypeDefault<float>::getType(), "m_spriteSizeY",
                             compiledMemberOffset(&A::m_spriteSizeY), 0);
  static PClassDataMember m10(d, PTypeDefault<float>::getType(), "m_depth", compiledMemberOffset(&A::m_depth), 0);
  static PClassDataMember m11(d, PTypeDefault<float>::getType(), "m_phi", compiledMemberOffset(&A::m_phi), 0);
  static PClassDataMember m12(d, PTypeDefault<float>::getType(), "m_red", compiledMemberOffset(&A::m_red), 0);
  static PClassDataMember m13(d, PTypeDefault<float>::getType(), "m_green", compiledMemberOffset(&A::m_green), 0);
  static PClassDataMember m14(d, PTypeDefault<float>::getType(), "m_blue", compiledMemberOffset(&A::m_blue), 0);
  static PClassDataMember m15(d, PTypeDefault<float>::getType(), "m_alpha", compiledMemberOffset(&A::m_alpha), 0);
}

int32_t collectionAdd(PSpriteCollection& c) { return c.addSprite(); }
PResult collectionRemove(PSpriteCollection& c, uint32_t id) { return c.removeSprite(id); }
PResult collectionRemoveAll(PSpriteCollection& c) { return c.removeAllSprites(); }
bool collectionHas(PSpriteCollection& c, uint32_t id) { return c.isInCollection(id); }
PResult collectionPosition(PSpriteCollection& c, uint32_t id, float x, float y) { return c.setPosition(id, x, y); }
PResult collectionRotation(PSpriteCollection& c, uint32_t id, float a) { return c.setRotation(id, a); }
PResult collectionSize(PSpriteCollection& c, uint32_t id, float w, float h) { return c.setSpriteSize(id, w, h); }
PResult collectionDepth(PSpriteCollection& c, uint32_t id, float d) { return c.setDepth(id, d); }
PResult collectionRGBA(PSpriteCollection& c, uint32_t id, float r, float g, float b, float a) {
  return c.setRGBA(id, r, g, b, a);
}
PResult collectionAlpha(PSpriteCollection& c, uint32_t id, float a) { return c.setAlpha(id, a); }
PResult collectionOriginN(PSpriteCollection& c, uint32_t id, float u, float v) {
  return c.setSpriteTextureOriginNormalized(id, u, v);
}
PResult collectionSizeN(PSpriteCollection& c, uint32_t id, float w, float h) {
  return c.setSpriteTextureSizeNormalized(id, w, h);
}
PResult collectionOrigin(PSpriteCollection& c, uint32_t id, uint32_t u, uint32_t v) {
  return c.setSpriteTextureOrigin(id, u, v);
}
PResult collectionTexSize(PSpriteCollection& c, uint32_t id, uint32_t w, uint32_t h) {
  return c.setSpriteTextureSize(id, w, h);
}
PResult collectionAttributes(PSpriteCollection& c, uint32_t id, PSpriteAttributes* a) {
  return a != nullptr ? c.setSpriteAttributes(id, *a) : kResultNullArgument;
}

void registerCollection(PClassDescriptor& d) {
  static PClassDataMember sort(d, PTypeDefault<bool>::getType(), "m_sort",
                               compiledMemberOffset(&PSpriteCollection::m_sort), 0);
#define RADAD_METHOD(index, name, function)                                                                            \
  static PMethodCallerConcrete<decltype(&function)> caller##index(&function);                                         \
  addMethodOnce(d, records[index], name, &caller##index);
  static PClassCallable records[15];
  RADAD_METHOD(0, "addSprite", collectionAdd)
  RADAD_METHOD(1, "removeSprite", collectionRemove)
  RADAD_METHOD(2, "removeAllSprites", collectionRemoveAll)
  RADAD_METHOD(3, "isInCollection", collectionHas)
  RADAD_METHOD(4, "setPosition", collectionPosition)
  RADAD_METHOD(5, "setRotation", collectionRotation)
  RADAD_METHOD(6, "setSpriteSize", collectionSize)
  RADAD_METHOD(7, "setDepth", collectionDepth)
  RADAD_METHOD(8, "setRGBA", collectionRGBA)
  RADAD_METHOD(9, "setAlpha", collectionAlpha)
  RADAD_METHOD(10, "setSpriteTextureOriginNormalized", collectionOriginN)
  RADAD_METHOD(11, "setSpriteTextureSizeNormalized", collectionSizeN)
  RADAD_METHOD(12, "setSpriteTextureOrigin", collectionOrigin)
  RADAD_METHOD(13, "setSpriteTextureSize", collectionTexSize)
  RADAD_METHOD(14, "setSpriteAttributes", collectionAttributes)
#undef RADAD_METHOD
}

PResult infoSetName(PSpriteAnimationInfo& i, const char* name) { return i.setName(name); }
PResult infoAdd(PSpriteAnimationInfo& i, uint32_t id) { return i.addSubTextureID(id); }
uint32_t infoCount(PSpriteAnimationInfo& i) { return i.getSubTextureCount(); }

void registerAnimationInfo(PClassDescriptor& d) {
  static PMethodCallerConcrete<decltype(&infoSetName)> c0(&infoSetName);
  static PMethodCallerConcrete<decltype(&infoAdd)> c1(&infoAdd);
  static PMethodCallerConcrete<decltype(&infoCount)> c2(&infoCount);
  static PClassCallable records[3];
  addMethodOnce(d, records[0], "setName", &c0);
  addMethodOnce(d, records[1], "addSubTextureID", &c1);
  addMethodOnce(d, records[2], "getSubTextureCount", &c2);
}

int32_t instanceSpriteId(PSpriteAnimationInfoInstance& i) { return i.getSpriteID(); }
PWorldMatrix* instanceMatrix(PSpriteAnimationInfoInstance& i) { return i.getLocalToWorldMatrix(); }

void registerInstance(PClassDescriptor& d) {
  using I = PSpriteAnimationInfoInstance;
  static PClassDataMember matrix(d, PWorldMatrix::staticClassDescriptor(), "m_localToWorldMatrix",
                                 compiledMemberOffset(&I::m_localToWorldMatrix), kMemberPointer);
  static PClassDataMember collection(d, PSpriteCollection::staticClassDescriptor(), "m_spriteCollection",
                                     compiledMemberOffset(&I::m_spriteCollection), kMemberPointer);
  static PClassDataMember info(d, PSpriteAnimationInfo::staticClassDescriptor(), "m_spriteAnimInfo",
                               compiledMemberOffset(&I::m_spriteAnimInfo), kMemberPointer);
  static PClassDataMember interval(d, PTypeDefault<float>::getType(), "m_interval",
                                   compiledMemberOffset(&I::m_interval), 0);
  static PClassDataMember flipX(d, PTypeDefault<bool>::getType(), "m_flipX", compiledMemberOffset(&I::m_flipX), 0);
  static PClassDataMember flipY(d, PTypeDefault<bool>::getType(), "m_flipY", compiledMemberOffset(&I::m_flipY), 0);
  static PMethodCallerConcrete<decltype(&instanceSpriteId)> c0(&instanceSpriteId);
  static PMethodCallerConcrete<decltype(&instanceMatrix)> c1(&instanceMatrix);
  static PClassCallable records[2];
  addMethodOnce(d, records[0], "getSpriteID", &c0);
  addMethodOnce(d, records[1], "getLocalToWorldMatrix", &c1);
}

void registerNothing(PClassDescriptor&) {}

void registerSubTexture(PClassDescriptor& d) {
  using S = PSubTextureInfo;
  static PClassDataMember name(d, stringClassDescriptor(), "m_name", compiledMemberOffset(&S::m_name), 0);
  static PClassDataMember u(d, PTypeDefault<float>::getType(), "m_uOrigin", compiledMemberOffset(&S::m_uOrigin), 0);
  static PClassDataMember v(d, PTypeDefault<float>::getType(), "m_vOrigin", compiledMemberOffset(&S::m_vOrigin), 0);
  static PClassDataMember sizeX(d, PTypeDefault<float>::getType(), "m_textureSizeX",
                                compiledMemberOffset(&S::m_textureSizeX), 0);
  static PClassDataMember sizeY(d, PTypeDefault<float>::getType(), "m_textureSizeY",
                                compiledMemberOffset(&S::m_textureSizeY), 0);
}

} // namespace

PClassDescriptor& PSpriteAttributes::staticClassDescriptor() {
  static PClassDescriptorConcrete<PSpriteAttributes> descriptor("PSpriteAttributes", registerAttributes);
  return descriptor;
}
PClassDescriptor& PSpriteCollection::staticClassDescriptor() {
  static PClassDescriptorConcrete<PSpriteCollection> descriptor("PSpriteCollection", registerCollection);
  return descriptor;
}
PClassDescriptor& PSubTextureInfo::staticClassDescriptor() {
  static PClassDescriptorConcrete<PSubTextureInfo> descriptor("PSubTextureInfo", registerSubTexture);
  return descriptor;
}
PClassDescriptor& PTextureAtlasInfo::staticClassDescriptor() {
  static PClassDescriptorConcrete<PTextureAtlasInfo> descriptor("PTextureAtlasInfo", registerNothing);
  return descriptor;
}
PClassDescriptor& PSpriteAnimationInfo::staticClassDescriptor() {
  static PClassDescriptorConcrete<PSpriteAnimationInfo> descriptor("PSpriteAnimationInfo", registerAnimationInfo);
  return descriptor;
}
PClassDescriptor& PSpriteAnimationInfoInstance::staticClassDescriptor() {
  static PClassDescriptorConcrete<PSpriteAnimationInfoInstance> descriptor("PSpriteAnimationInfoInstance",
                                                                           registerInstance);
  return descriptor;
}

} // namespace Radad::PSprite

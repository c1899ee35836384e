#include "engine/gameplay/sprite.h"

#include "engine/reflection/class_templates.h"
#include "engine/scene/world_matrix.h"

namespace Radad::PSprite {

PResult PSpriteCollection::initialise(PCluster*) { m_initialised = true; return kResultOk; }
PResult PSpriteCollection::map() { return kResultOk; }
PResult PSpriteCollection::unmap() { return kResultOk; }
PResult PSpriteCollection::reserveSprites(uint32_t, uint32_t) { return kResultOk; }
int32_t PSpriteCollection::addSprite() { return -1; }
PResult PSpriteCollection::allocateSprite(uint32_t*) { return kResultOutOfRange; }
PResult PSpriteCollection::removeSprite(uint32_t) { return kResultOutOfRange; }
PResult PSpriteCollection::removeAllSprites() { return kResultOk; }
bool PSpriteCollection::isInCollection(uint32_t) const { return false; }
PResult PSpriteCollection::setPosition(uint32_t, float, float) { return kResultOutOfRange; }
PResult PSpriteCollection::setRotation(uint32_t, float) { return kResultOutOfRange; }
PResult PSpriteCollection::setSpriteSize(uint32_t, float, float) { return kResultOutOfRange; }
PResult PSpriteCollection::setDepth(uint32_t, float) { return kResultOutOfRange; }
PResult PSpriteCollection::setRGBA(uint32_t, float, float, float, float) { return kResultOutOfRange; }
PResult PSpriteCollection::setAlpha(uint32_t, float) { return kResultOutOfRange; }
PResult PSpriteCollection::setSpriteTextureOriginNormalized(uint32_t, float, float) { return kResultOutOfRange; }
PResult PSpriteCollection::setSpriteTextureSizeNormalized(uint32_t, float, float) { return kResultOutOfRange; }
PResult PSpriteCollection::setSpriteTextureOrigin(uint32_t, uint32_t, uint32_t) { return kResultOutOfRange; }
PResult PSpriteCollection::setSpriteTextureSize(uint32_t, uint32_t, uint32_t) { return kResultOutOfRange; }
PResult PSpriteCollection::setSpriteAttributes(uint32_t, const PSpriteAttributes&) { return kResultOutOfRange; }
PSpriteAttributes* PSpriteCollection::liveAttributes(uint32_t) { return nullptr; }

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
PResult PSpriteAnimationInfo::setName(const char*) { return kResultOk; }
PResult PSpriteAnimationInfo::addSubTextureID(uint32_t id) { return m_subTextureIDs.append(id); }

void PSpriteAnimationInfoInstance::update() {}
void PSpriteAnimationInfoInstance::updateAt(double) {}
void PSpriteAnimationInfoInstance::writeSprite() {}

namespace {
void registerNothing(PClassDescriptor&) {}
} // namespace

PClassDescriptor& PSpriteAttributes::staticClassDescriptor() {
  static PClassDescriptorConcrete<PSpriteAttributes> descriptor("PSpriteAttributes", registerNothing);
  return descriptor;
}
PClassDescriptor& PSpriteCollection::staticClassDescriptor() {
  static PClassDescriptorConcrete<PSpriteCollection> descriptor("PSpriteCollection", registerNothing);
  return descriptor;
}
PClassDescriptor& PTextureAtlasInfo::staticClassDescriptor() {
  static PClassDescriptorConcrete<PTextureAtlasInfo> descriptor("PTextureAtlasInfo", registerNothing);
  return descriptor;
}
PClassDescriptor& PSpriteAnimationInfo::staticClassDescriptor() {
  static PClassDescriptorConcrete<PSpriteAnimationInfo> descriptor("PSpriteAnimationInfo", registerNothing);
  return descriptor;
}
PClassDescriptor& PSpriteAnimationInfoInstance::staticClassDescriptor() {
  static PClassDescriptorConcrete<PSpriteAnimationInfoInstance> descriptor("PSpriteAnimationInfoInstance",
                                                                           registerNothing);
  return descriptor;
}

} // namespace Radad::PSprite

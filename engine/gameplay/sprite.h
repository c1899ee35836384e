// Radad::PSprite: sprite collections and animated sprites.
//
// A PSpriteCollection draws many textured quads from one table of 64-byte
// attribute records. Sprites are named by ids; a live id maps to a slot, and
// live slots are dense (0 .. count - 1) so the table uploads as one block.
// Free ids are chained through the id map. The table is written only while
// the collection is mapped (m_sprites points at it); unmap uploads the live
// records, sorted by depth when asked.
//
// A PSpriteAnimationInfoInstance places one sprite of a collection at its
// world matrix every frame and steps it through the sub-textures named by a
// PSpriteAnimationInfo. Main thread only, no locks.
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/container/tagged_pointer.h"
#include "engine/core/result.h"
#include "engine/reflection/type.h"

namespace Radad {
class PClassDescriptor;
class PCluster;
class PWorldMatrix;
namespace PGeometry {
class PMesh;
}
namespace PRendering {
class PMaterial;
class PTexture2D;
}
} // namespace Radad

namespace Radad::PSprite {

struct PSpriteAttributes : public PBase {
  static PClassDescriptor& staticClassDescriptor();

  float m_posX = 0.0f;
  float m_posY = 0.0f;
  float m_sinPhi = 0.0f;
  float m_cosPhi = 1.0f;
  float m_uOrigin = 0.0f;
  float m_vOrigin = 0.0f;
  float m_textureSizeX = 1.0f;
  float m_textureSizeY = 1.0f;
  float m_spriteSizeX = 100.0f;
  float m_spriteSizeY = 100.0f;
  float m_depth = -10.0f;
  float m_phi = 0.0f;
  float m_red = 1.0f;
  float m_green = 1.0f;
  float m_blue = 1.0f;
  float m_alpha = 1.0f;
};
static_assert(sizeof(PSpriteAttributes) == 64 && alignof(PSpriteAttributes) == 4);

constexpr uint32_t kNoSprite = 0xFFFFFFFFu;

// The quad every sprite collection draws with, owned by the sprite module:
// one strip segment of four two-float vertices and four 16-bit indices,
// written again into the next buffer of each ring on every call. Null when it
// cannot be allocated.
PGeometry::PMesh* getSpriteQuadMesh();

class PSpriteCollection : public PBase {
public:
  PSpriteCollection() = default;
  virtual ~PSpriteCollection() = default;
  // A collection is not a value: copies start empty, assignment keeps the target.
  PSpriteCollection(const PSpriteCollection&) : PSpriteCollection() {}
  PSpriteCollection& operator=(const PSpriteCollection&) { return *this; }

  static PClassDescriptor& staticClassDescriptor();

  // Prepares the collection for drawing in the cluster and sets the
  // initialised flag: 0.
  PResult initialise(PCluster* cluster);
  // Points m_sprites at the attribute table when it is null: 0.
  PResult map();
  // When mapped, uploads the live records (by ascending depth when m_sort is
  // set) into the next upload buffer and ends the mapping; 0 in every case.
  PResult unmap();
  // Grows the id, slot and attribute tables to capacity (never shrinks); new
  // ids are chained as free after the existing ones. 13 when out of memory
  // (nothing changed). The third argument is unused.
  PResult reserveSprites(uint32_t capacity, uint32_t unused = 0);

  // Script methods. Ids not below m_maxSpriteCount, and ids whose slot does
  // not hold them (stale ids of removed sprites), are not live.
  // A new id: -2 when the free-list head is above 2147483647, -1 when full
  // or unmapped.
  int32_t addSprite();
  // A new id through out: 5 when unmapped; no capacity checks.
  PResult allocateSprite(uint32_t* out);
  // 9 unmapped, 5 not live; else moves the last slot into the freed one: 0.
  PResult removeSprite(uint32_t id);
  // Frees every id; ids are handed out from 0 again. 0.
  PResult removeAllSprites();
  bool isInCollection(uint32_t id) const;
  PResult setPosition(uint32_t id, float x, float y);
  PResult setRotation(uint32_t id, float angle);
  PResult setSpriteSize(uint32_t id, float width, float height);
  PResult setDepth(uint32_t id, float depth);
  PResult setRGBA(uint32_t id, float red, float green, float blue, float alpha);
  PResult setAlpha(uint32_t id, float alpha);
  PResult setSpriteTextureOriginNormalized(uint32_t id, float u, float v);
  PResult setSpriteTextureSizeNormalized(uint32_t id, float width, float height);
  // Texel values divided by the atlas texture's size (9 without a texture).
  PResult setSpriteTextureOrigin(uint32_t id, uint32_t u, uint32_t v);
  PResult setSpriteTextureSize(uint32_t id, uint32_t width, uint32_t height);
  PResult setSpriteAttributes(uint32_t id, const PSpriteAttributes& attributes);

  // The record of a live id while mapped, else null.
  PSpriteAttributes* liveAttributes(uint32_t id);

  uint32_t m_maxSpriteCount = 0;
  uint32_t m_currentSpriteCount = 0;
  PSpriteAttributes* m_sprites = nullptr;
  PArray<uint32_t> m_indexMap;
  uint32_t m_nextAvailableSpriteID = 0;
  PArray<uint32_t> m_slotToId;
  PArray<PSpriteAttributes> m_attributeTable;
  PRendering::PTexture2D* m_textureAtlas = nullptr;
  PRendering::PMaterial* m_material = nullptr;
  PGeometry::PMesh* m_mesh = nullptr;  // the quad each sprite is drawn with
  bool m_sort = false;
  bool m_initialised = false;
  bool m_changed = false;
  // The upload buffers: unmap writes the next one in turn.
  static constexpr uint32_t kUploadBufferCount = 3;
  PArray<PSpriteAttributes> m_uploadBuffers[kUploadBufferCount];
  uint32_t m_uploadIndex = 0;   // buffer the next unmap writes
  uint32_t m_uploadCount = 0;   // unmaps that uploaded
};

struct PSubTextureInfo {
  static PClassDescriptor& staticClassDescriptor();

  PString m_name;
  float m_uOrigin = 0.0f;
  float m_vOrigin = 0.0f;
  float m_textureSizeX = 0.0f;
  float m_textureSizeY = 0.0f;
};

class PTextureAtlasInfo : public PBase {
public:
  virtual ~PTextureAtlasInfo() = default;
  static PClassDescriptor& staticClassDescriptor();

  PRendering::PTexture2D* m_texture = nullptr;
  PArray<PSubTextureInfo> m_subTextures;
};

class PSpriteAnimationInfo : public PBase {
public:
  PSpriteAnimationInfo() = default;
  // Frees an owned name.
  virtual ~PSpriteAnimationInfo();
  // Copies hold their own copy of the name.
  PSpriteAnimationInfo(const PSpriteAnimationInfo& other);
  PSpriteAnimationInfo& operator=(const PSpriteAnimationInfo& other);

  static PClassDescriptor& staticClassDescriptor();

  // Stores a copy of the text (null clears): 0, 13 when out of memory.
  PResult setName(const char* name);
  // Appends an id (storage grows by one): 0, 13 when out of memory.
  PResult addSubTextureID(uint32_t id);
  uint32_t getSubTextureCount() const { return m_subTextureIDs.count(); }

  PString m_name;
  PTextureAtlasInfo* m_textureAtlasInfo = nullptr;
  PArray<uint32_t> m_subTextureIDs;
};

class alignas(8) PSpriteAnimationInfoInstance : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();

  int32_t getSpriteID() const { return static_cast<int32_t>(m_spriteId); }
  PWorldMatrix* getLocalToWorldMatrix() const { return m_localToWorldMatrix; }

  // Steps the frame by the engine time elapsed since the last step, then
  // writes the sprite. Nothing without animation info or frames.
  void update();
  // Steps by an explicit time (engine seconds): update's body.
  void updateAt(double now);
  // Takes a sprite on first use, then writes position, size, rotation and
  // texture rectangle of the current frame into it.
  void writeSprite();

  PWorldMatrix* m_localToWorldMatrix = nullptr;
  PSpriteCollection* m_spriteCollection = nullptr;
  PSpriteAnimationInfo* m_spriteAnimInfo = nullptr;
  uint32_t m_spriteId = kNoSprite;
  uint32_t m_frame = 0;
  float m_interval = 0.033f;
  double m_lastStepTime = 0.0;
  bool m_flipX = false;
  bool m_flipY = false;
};
static_assert(sizeof(PSpriteAnimationInfoInstance) == 56);

} // namespace Radad::PSprite

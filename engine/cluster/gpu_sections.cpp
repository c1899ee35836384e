#include "engine/cluster/gpu_sections.h"

#include "engine/cluster/cluster.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/render/gpu/render_resources.h"
#include "engine/stream/stream.h"

namespace Radad::PSerialization::PBinary {

namespace {

using namespace Radad::PRendering;

// One engine allocation freed on every path.
class SectionBuffer {
public:
  explicit SectionBuffer(uint64_t size) : m_data(static_cast<uint8_t*>(engineAllocate(size != 0 ? size : 1, 16, -1))) {}
  ~SectionBuffer() { engineFree(m_data); }
  SectionBuffer(const SectionBuffer&) = delete;
  SectionBuffer& operator=(const SectionBuffer&) = delete;
  uint8_t* data() const { return m_data; }

private:
  uint8_t* m_data;
};

// Reads exactly count bytes and advances the stream: 0, or 9 on a short read.
PResult readExactly(PStreamReader& stream, uint8_t* buffer, uint64_t count) {
  uint64_t done = 0;
  while (done < count) {
    const int64_t got = stream.read(buffer + done, static_cast<int64_t>(count - done));
    if (got <= 0) {
      return kResultFailed;
    }
    stream.setPosition(stream.position() + got);
    done += static_cast<uint64_t>(got);
  }
  return kResultOk;
}

// Calls fn(object) for every live object of T (and its subclasses) in list
// and slot order, stopping at the first non-zero result.
template <class T, class Fn>
PResult forEachObject(PCluster& cluster, Fn fn) {
  const PClassDescriptor& cls = T::staticClassDescriptor();
  for (PClusterObjectIterator it(cluster, cls); it.valid(); it.next()) {
    T* object = reinterpret_cast<T*>(static_cast<uint8_t*>(it.object()) - cls.m_offsetToBase);
    const PResult result = fn(*object);
    if (result != kResultOk) {
      return result;
    }
  }
  return kResultOk;
}

// Whether the block's bytes lie within a section of sectionSize bytes.
bool blockFits(uint32_t offset, uint32_t size, uint32_t sectionSize) {
  return static_cast<uint64_t>(offset) + size <= sectionSize;
}

template <class Block>
PResult createBlock(Block& block, const uint8_t* section, uint32_t sectionSize) {
  if (!blockFits(block.m_byteOffset, block.m_byteSize, sectionSize)) {
    return kResultInvalidData;
  }
  const PResult result = block.createBuffers(section);
  block.m_byteOffset = 0;
  return result;
}

// Fills the section's buffer from the stream: 0, 13 when the buffer could not be had, or 9 on a short read.
PResult readSection(PStreamReader& stream, const SectionBuffer& section, uint32_t size) {
  return section.data() == nullptr ? kResultOutOfMemory : readExactly(stream, section.data(), size);
}

PResult loadIndexSection(PStreamReader& stream, PCluster& cluster, uint32_t size) {
  SectionBuffer section(size);
  PResult result = readSection(stream, section, size);
  if (result != kResultOk) {
    return result;
  }
  result = forEachObject<PIndexDataBlockD3D11>(
      cluster, [&](PIndexDataBlockD3D11& block) { return createBlock(block, section.data(), size); });
  if (result != kResultOk) {
    return result;
  }
  return forEachObject<PMeshSegmentD3D11>(
      cluster, [&](PMeshSegmentD3D11& segment) { return createBlock(segment.m_indexData, section.data(), size); });
}

PResult loadVertexSection(PStreamReader& stream, PCluster& cluster, uint32_t size) {
  SectionBuffer section(size);
  const PResult result = readSection(stream, section, size);
  if (result != kResultOk) {
    return result;
  }
  return forEachObject<PDataBlockD3D11>(
      cluster, [&](PDataBlockD3D11& block) { return createBlock(block, section.data(), size); });
}

// Reads each texture's data into the shared buffer and creates it. With
// finishWithoutData (2D, 3D and cube maps) an unknown format then fails the
// load, and a texture not yet marked made gets a resource without data when
// it still has none.
template <class Texture, class Create>
PResult loadTextures(PStreamReader& stream, PCluster& cluster, uint8_t* buffer, uint32_t maxSize, bool finishWithoutData,
                     Create create) {
  return forEachObject<Texture>(cluster, [&](Texture& texture) {
    const uint64_t size = texture.dataSize();
    if (size > maxSize) {
      return kResultInvalidData;  // would overrun the shared buffer
    }
    PResult result = readExactly(stream, buffer, size);
    if (result == kResultOk) {
      result = create(texture, buffer);
    }
    if (result != kResultOk || !finishWithoutData) {
      return result;
    }
    if (texture.format().m_index == invalidTextureFormat().m_index) {
      return kResultBadFormat;
    }
    if (texture.m_resourcesMade == 0) {
      if (!texture.hasResources()) {
        result = create(texture, nullptr);
      }
      texture.m_resourcesMade = 1;
    }
    return result;
  });
}

PResult loadTextureSection(PStreamReader& stream, PCluster& cluster, uint32_t maxSize) {
  SectionBuffer shared(maxSize);
  if (shared.data() == nullptr) {
    return kResultOutOfMemory;
  }
  uint8_t* buffer = shared.data();
  PResult result = loadTextures<PTexture2D>(stream, cluster, buffer, maxSize, true, [](PTexture2D& t, const void* d) {
    return PTexture2D::createResources(t, d, nullptr, t.m_usageFlags);
  });
  if (result == kResultOk) {
    result = loadTextures<PTexture3D>(stream, cluster, buffer, maxSize, true, [](PTexture3D& t, const void* d) {
      return PTexture3D::createResources(t, d, nullptr, t.m_usageFlags);
    });
  }
  if (result == kResultOk) {
    result = loadTextures<PTextureCubeMap>(stream, cluster, buffer, maxSize, true,
                                           [](PTextureCubeMap& t, const void* d) {
                                             return PTextureCubeMap::createResources(t, d);
                                           });
  }
  if (result == kResultOk) {
    result = loadTextures<PTexture2DArray>(stream, cluster, buffer, maxSize, false,
                                           [](PTexture2DArray& t, const void* d) {
                                             return PTexture2DArray::createResources(t, d);
                                           });
  }
  if (result == kResultOk) {
    result = loadTextures<PTextureCubeMapArray>(stream, cluster, buffer, maxSize, false,
                                                [](PTextureCubeMapArray& t, const void* d) {
                                                  return PTextureCubeMapArray::createResources(t, d);
                                                });
  }
  return result;
}

} // namespace

PResult loadGpuSections(PStreamReader& stream, PCluster& cluster, const PGpuSectionSizes& sizes) {
  PResult result = kResultOk;
  if (sizes.m_indexBufferSize > 0 && (result = loadIndexSection(stream, cluster, sizes.m_indexBufferSize)) != kResultOk) {
    return result;
  }
  if (sizes.m_vertexBufferSize > 0 &&
      (result = loadVertexSection(stream, cluster, sizes.m_vertexBufferSize)) != kResultOk) {
    return result;
  }
  if (sizes.m_maxTextureBufferSize > 0 &&
      (result = loadTextureSection(stream, cluster, sizes.m_maxTextureBufferSize)) != kResultOk) {
    return result;
  }
  result = forEachObject<PSamplerState>(cluster, [](PSamplerState& state) {
    return (state.m_flags & PSamplerState::kNotCreatedAtLoad) != 0 ? kResultOk : PSamplerStateD3D11::create(state);
  });
  if (result == kResultOk) {
    result = forEachObject<PShaderPassStateD3D11>(
        cluster, [](PShaderPassStateD3D11& state) { return PShaderPassStateD3D11::createStates(state); });
  }
#define RADAD_CREATE_SHADERS(Class)                                                                   \
  if (result == kResultOk) {                                                                          \
    result = forEachObject<Class>(cluster, [](Class& program) { return Class::createShader(program); }); \
  }
  RADAD_CREATE_SHADERS(PShaderVertexProgramD3D11)
  RADAD_CREATE_SHADERS(PShaderFragmentProgramD3D11)
  RADAD_CREATE_SHADERS(PShaderGeometryProgramD3D11)
  RADAD_CREATE_SHADERS(PShaderComputeProgramD3D11)
  RADAD_CREATE_SHADERS(PShaderHullProgramD3D11)
  RADAD_CREATE_SHADERS(PShaderDomainProgramD3D11)
#undef RADAD_CREATE_SHADERS
  return result;
}

} // namespace Radad::PSerialization::PBinary

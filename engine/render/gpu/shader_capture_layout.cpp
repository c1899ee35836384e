#include "engine/render/gpu/shader_capture_layout.h"

#include <algorithm>
#include <cstddef>

#include "engine/memory/allocation.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/render/gpu/render_resources.h"

namespace Radad::PRendering {

namespace {

// What a capture block keeps for each kind of resource parameter.
struct PShaderParameterCaptureConstantBuffer : PBase {
  void* m_buffer = nullptr;
  uint32_t m_size = 0;
  uint32_t m_version = 0;
};
struct PShaderParameterCaptureView : PBase {
  void* m_view = nullptr;
};
struct PShaderParameterCaptureBlock : PBase {
  void* m_block = nullptr;
  uint32_t m_bufferIndex = 0;
  uint32_t m_reserved = 0;
};

void registerNone(PClassDescriptor&) {}

template <class T, int N>
PClassDescriptor& captureClass(const char* name) {
  static PClassDescriptorConcrete<T> d(name, registerNone);
  return d;
}

// Capture classes in table order; kinds with the same contents share a C++ layout.
enum CaptureKind : uint8_t {
  kNoCapture,
  kConstantBuffer,
  kTexture2D,
  kTexture3D,
  kTextureCubeMap,
  kTexture2DArray,
  kTextureCubeMapArray,
  kSampler,
  kStructuredBuffer,
  kRWStructuredBuffer,
  kByteAddressBuffer,
  kRWByteAddressBuffer,
  kRWTexture2D,
  kRWTexture2DArray,
  kRWTexture3D,
  kDataBlock,
  kIndexDataBlock,
};

PClassDescriptor* captureClassOfKind(CaptureKind kind) {
  switch (kind) {
  case kConstantBuffer:
    return &captureClass<PShaderParameterCaptureConstantBuffer, 0>("PShaderParameterCaptureConstantBuffer");
  case kTexture2D:
    return &captureClass<PShaderParameterCaptureView, 1>("PShaderParameterCaptureBufferTexture2D");
  case kTexture3D:
    return &captureClass<PShaderParameterCaptureView, 2>("PShaderParameterCaptureBufferTexture3D");
  case kTextureCubeMap:
    return &captureClass<PShaderParameterCaptureView, 3>("PShaderParameterCaptureBufferTextureCubeMap");
  case kTexture2DArray:
    return &captureClass<PShaderParameterCaptureView, 4>("PShaderParameterCaptureBufferTexture2DArray");
  case kTextureCubeMapArray:
    return &captureClass<PShaderParameterCaptureView, 5>("PShaderParameterCaptureBufferTextureCubeMapArray");
  case kSampler:
    return &captureClass<PShaderParameterCaptureView, 6>("PShaderParameterCaptureBufferSampler");
  case kStructuredBuffer:
    return &captureClass<PShaderParameterCaptureView, 7>("PShaderParameterCaptureBufferStructuredBuffer");
  case kRWStructuredBuffer:
    return &captureClass<PShaderParameterCaptureView, 8>("PShaderParameterCaptureBufferRWStructuredBuffer");
  case kByteAddressBuffer:
    return &captureClass<PShaderParameterCaptureView, 9>("PShaderParameterCaptureBufferByteAddressBuffer");
  case kRWByteAddressBuffer:
    return &captureClass<PShaderParameterCaptureView, 10>("PShaderParameterCaptureBufferRWByteAddressBuffer");
  case kRWTexture2D:
    return &captureClass<PShaderParameterCaptureView, 11>("PShaderParameterCaptureBufferRWTexture2D");
  case kRWTexture2DArray:
    return &captureClass<PShaderParameterCaptureView, 12>("PShaderParameterCaptureBufferRWTexture2DArray");
  case kRWTexture3D:
    return &captureClass<PShaderParameterCaptureView, 13>("PShaderParameterCaptureBufferRWTexture3D");
  case kDataBlock:
    return &captureClass<PShaderParameterCaptureBlock, 14>("PShaderParameterCaptureBufferDataBlock");
  case kIndexDataBlock:
    return &captureClass<PShaderParameterCaptureBlock, 15>("PShaderParameterCaptureBufferIndexDataBlock");
  case kNoCapture:
    break;
  }
  return nullptr;
}

CaptureKind captureKindOf(uint32_t code) {
  switch (code) {
  case 19: case 20: case 74:
    return kConstantBuffer;
  case 18: case 22: case 23: case 27: case 28: case 66: case 218: case 219: case 220: case 221:
    return kTexture2D;
  case 67:
    return kTexture3D;
  case 68: case 222: case 224:
    return kTextureCubeMap;
  case 81:
    return kTexture2DArray;
  case 82:
    return kTextureCubeMapArray;
  case 71:
    return kSampler;
  case 72: case 144: case 145: case 225:
    return kStructuredBuffer;
  case 21: case 73:
    return kRWStructuredBuffer;
  case 75:
    return kByteAddressBuffer;
  case 76:
    return kRWByteAddressBuffer;
  case 77:
    return kRWTexture2D;
  case 83:
    return kRWTexture2DArray;
  case 78:
    return kRWTexture3D;
  case 79: case 232: case 233: case 234: case 235:
    return kDataBlock;
  case 80: case 236:
    return kIndexDataBlock;
  default:
    return kNoCapture;
  }
}

// One parameter while it is laid out.
struct LayoutItem {
  uint16_t m_offset;
  uint16_t m_size;
  uint32_t m_alignment;
  uint32_t m_index;
};
static_assert(sizeof(LayoutItem) == 12);

uint32_t valueAlignment(uint32_t size) {
  if (size == 0) {
    return 1;
  }
  const uint32_t lowest = size & (~size + 1u);
  return std::min<uint32_t>(lowest, 16);
}

uint32_t roundUp(uint32_t value, uint32_t alignment) {
  return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

} // namespace

PClassDescriptor* captureClassOfParameterType(uint32_t typeCode) { return captureClassOfKind(captureKindOf(typeCode)); }

PResult layoutShaderParameterCapture(PShaderParameterRecord* parameters, uint32_t count, uint32_t* blockSize,
                                     const PClassLayoutInterface* layout) {
  if ((parameters == nullptr && count != 0) || blockSize == nullptr) {
    return kResultNullArgument;
  }
  const PClassLayoutInterface& classes = layout != nullptr ? *layout : PClassLayoutInterface::getDefault();
  auto* items = static_cast<LayoutItem*>(engineAllocate(sizeof(LayoutItem) * (count != 0 ? count : 1), 8, -1));
  if (items == nullptr) {
    return kResultOutOfMemory;
  }
  PResult result = kResultOk;
  for (uint32_t i = 0; i < count && result == kResultOk; ++i) {
    const PShaderParameterRecord& p = parameters[i];
    uint32_t typeSize;
    uint32_t alignment;
    if (PClassDescriptor* cls = captureClassOfParameterType(p.m_type)) {
      typeSize = classes.classSize(*cls);
      alignment = classes.classAlignment(*cls);
    } else {
      typeSize = PGeometry::getDataTypeSize(p.m_valueFormat);
      alignment = valueAlignment(typeSize);
    }
    const uint64_t size = static_cast<uint64_t>(p.m_elementCount != 0 ? p.m_elementCount : 1) * typeSize;
    if (size > kCaptureSizeMask) {
      result = kResultOutOfRange;  // the size field has 13 bits
      break;
    }
    items[i] = LayoutItem{0, static_cast<uint16_t>(size), alignment != 0 ? alignment : 1, i};
  }
  if (result == kResultOk) {
    std::stable_sort(items, items + count, [](const LayoutItem& a, const LayoutItem& b) {
      return a.m_size != b.m_size ? a.m_size > b.m_size : a.m_index < b.m_index;
    });
    // Placed items get their offset; an unplaced one keeps alignment's top bit clear.
    bool* placed = static_cast<bool*>(engineAllocate(count != 0 ? count : 1, 1, -1));
    if (placed == nullptr) {
      engineFree(items);
      return kResultOutOfMemory;
    }
    std::fill(placed, placed + count, false);
    uint64_t running = kCaptureBlockStart;
    auto place = [&](uint32_t k, uint64_t at) {
      if (at > 0xFFFF) {
        result = kResultRefused;  // the offset field has 16 bits
      }
      items[k].m_offset = static_cast<uint16_t>(at);
      placed[k] = true;
    };
    for (uint32_t k = 0; k < count && result == kResultOk; ++k) {
      if (placed[k]) {
        continue;
      }
      // Offsets past 16 bits stop the loop, so running stays far below 32 bits.
      const uint64_t position = roundUp(static_cast<uint32_t>(running), items[k].m_alignment);
      bool progress = true;
      while (running < position && progress) {
        progress = false;
        for (uint32_t j = k + 1; j < count && running < position; ++j) {
          if (!placed[j] && items[j].m_size <= position - running && running % items[j].m_alignment == 0) {
            place(j, running);
            running += items[j].m_size;
            progress = true;
          }
        }
      }
      place(k, position);
      running = position + items[k].m_size;
    }
    engineFree(placed);
    if (result == kResultOk) {
      for (uint32_t k = 0; k < count; ++k) {
        PShaderParameterRecord& p = parameters[items[k].m_index];
        p.m_captureOffset = items[k].m_offset;
        p.m_captureSize = static_cast<uint16_t>((p.m_captureSize & ~kCaptureSizeMask) | items[k].m_size);
      }
      *blockSize = static_cast<uint32_t>(running);
    }
  }
  engineFree(items);
  return result;
}

namespace {

void registerConstantBufferBase(PClassDescriptor& d) {
  static PClassDataMember size(d, PTypeDefault<PUInt32>::getType(), "m_size", 0, 0x10);
}

void registerDynamicMeshInstance(PClassDescriptor& d) {
  static PClassDataMember mesh(d, PTypeDefault<PUInt64>::getType(), "m_dynamicMesh", 16, 0x0A);
}

} // namespace

PClassDescriptor& PConstantBufferBase::staticClassDescriptor() {
  static PClassDescriptorConcrete<PConstantBufferBase> d("PConstantBufferBase", registerConstantBufferBase);
  return d;
}

PClassDescriptor& PDynamicMeshInstance::staticClassDescriptor() {
  static PClassDescriptorConcrete<PDynamicMeshInstance> d("PDynamicMeshInstance", registerDynamicMeshInstance);
  return d;
}

} // namespace Radad::PRendering

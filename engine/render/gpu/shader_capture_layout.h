// Layout of a shader parameter capture block: the renderer keeps the values of
// a list of shader parameters in one flat block per recorded state. Each
// parameter gets a size and alignment from its type (a value format, or one of
// the capture classes standing for textures, buffers and samplers); the
// parameters are packed largest first, small ones filling alignment gaps, and
// each one's offset and size are written back into its record.
#pragma once

#include <cstdint>

#include "engine/core/result.h"
#include "engine/reflection/type.h"

namespace Radad {
class PClassDescriptor;
class PClassLayoutInterface;
}

namespace Radad::PRendering {

// A shader parameter as the capture layout reads and writes it.
struct PShaderParameterRecord {
  uint16_t m_elementCount;  // 0 means 1
  uint8_t m_type;           // parameter type code
  uint8_t m_valueFormat;    // data type code of value parameters
  uint8_t m_other[12];
  uint16_t m_captureOffset;  // written
  uint16_t m_captureSize;    // bits 0-12: size in bytes (written); bits 13-15 kept
  uint8_t m_tail[4];
};
static_assert(sizeof(PShaderParameterRecord) == 24);

constexpr uint16_t kCaptureSizeMask = 0x1FFF;
// The first bytes of every block carry no parameter.
constexpr uint32_t kCaptureBlockStart = 8;

// The capture class standing for a parameter type code, or null for value parameters.
PClassDescriptor* captureClassOfParameterType(uint32_t typeCode);

// Lays out count parameters and stores the block size in *blockSize. 0; 1 when
// parameters is null with a non-zero count (or blockSize is null); 13 when the
// work items cannot be allocated; 5 when a parameter's size exceeds the 13 bits
// of its size field; 20 when an offset does not fit its 16-bit field (nothing
// is written back then). Null layout: the native one.
PResult layoutShaderParameterCapture(PShaderParameterRecord* parameters, uint32_t count, uint32_t* blockSize,
                                     const PClassLayoutInterface* layout);

// A constant buffer's base: its size is reflected.
class PConstantBufferBase : public PBase {
public:
  uint32_t m_size = 0;
  static PClassDescriptor& staticClassDescriptor();
};

// A mesh instance over a dynamic mesh; the pointer is reflected hidden.
class PDynamicMeshInstance : public PBase {
public:
  ~PDynamicMeshInstance() {}
  uint8_t m_instanceHead[16] = {};
  void* m_dynamicMesh = nullptr;
  static PClassDescriptor& staticClassDescriptor();
};

} // namespace Radad::PRendering

#include "engine/render/gpu/shader_capture_layout.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/data_member.h"

namespace Radad::PRendering {
namespace {

// A value parameter of a data type code (0: one float, 3: four floats, 12: one
// 16-bit integer, 49: a 4 x 4 matrix, 16: one byte).
PShaderParameterRecord value(uint8_t format, uint16_t count = 0) {
  PShaderParameterRecord p;
  std::memset(&p, 0, sizeof p);
  p.m_elementCount = count;
  p.m_type = 1;
  p.m_valueFormat = format;
  return p;
}

PShaderParameterRecord resource(uint8_t type) {
  PShaderParameterRecord p = value(0);
  p.m_type = type;
  return p;
}

TEST(ShaderCaptureLayoutTest, RecordLayout) {
  static_assert(offsetof(PShaderParameterRecord, m_elementCount) == 0);
  static_assert(offsetof(PShaderParameterRecord, m_type) == 2);
  static_assert(offsetof(PShaderParameterRecord, m_valueFormat) == 3);
  static_assert(offsetof(PShaderParameterRecord, m_captureOffset) == 16);
  static_assert(offsetof(PShaderParameterRecord, m_captureSize) == 18);
  // The fields sit where the renderer reads them in the raw 24 bytes.
  std::vector<PShaderParameterRecord> params = {value(3)};
  params[0].m_captureSize = 0xE000;  // bits 13-15 are kept
  uint32_t size = 0;
  ASSERT_EQ(kResultOk, layoutShaderParameterCapture(params.data(), 1, &size, nullptr));
  uint8_t raw[24];
  std::memcpy(raw, &params[0], 24);
  uint16_t offset;
  uint16_t sizeField;
  std::memcpy(&offset, raw + 16, 2);
  std::memcpy(&sizeField, raw + 18, 2);
  EXPECT_EQ(16u, offset);  // 16-aligned after the unused first 8 bytes
  EXPECT_EQ(0xE000u | 16u, sizeField);
  EXPECT_EQ(32u, size);
}

struct Expected {
  uint16_t offset;
  uint16_t size;
};

void expectLayout(std::vector<PShaderParameterRecord> params, const std::vector<Expected>& expected,
                  uint32_t blockSize) {
  uint32_t size = 0;
  ASSERT_EQ(kResultOk, layoutShaderParameterCapture(params.data(), static_cast<uint32_t>(params.size()), &size,
                                                    nullptr));
  EXPECT_EQ(blockSize, size);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].offset, params[i].m_captureOffset) << "parameter " << i;
    EXPECT_EQ(expected[i].size, params[i].m_captureSize & kCaptureSizeMask) << "parameter " << i;
  }
}

TEST(ShaderCaptureLayoutTest, Packing) {
  {
    SCOPED_TRACE("one 4-byte value goes to 8");
    expectLayout({value(0)}, {{8, 4}}, 12);
  }
  {
    SCOPED_TRACE("16, 4, 4: the small ones fill the gap before the large one");
    expectLayout({value(3), value(0), value(0)}, {{16, 16}, {8, 4}, {12, 4}}, 32);
  }
  {
    SCOPED_TRACE("equal sizes in index order");
    expectLayout({value(1), value(1), value(1)}, {{8, 8}, {16, 8}, {24, 8}}, 32);
  }
  {
    SCOPED_TRACE("largest first; a count multiplies; 0 means 1");
    // 64 at 16 (the 4 fills 8..12; the 12 does not fit the gap), then the 12 at 80.
    expectLayout({value(0, 3), value(49), value(0, 0)}, {{80, 12}, {16, 64}, {8, 4}}, 92);
  }
  {
    SCOPED_TRACE("gaps take later items that fit and are aligned; a 2-byte item fills behind a 4-byte one");
    // 64 (align 16) at 16 after filling 8..16 with a 4 (8), then a 2 (12) and a 2 (14).
    expectLayout({value(49), value(0), value(12), value(12), value(16)}, {{16, 64}, {8, 4}, {12, 2}, {14, 2}, {80, 1}},
                 81);
  }
  {
    SCOPED_TRACE("unknown value formats take no room");
    expectLayout({value(60), value(0)}, {{12, 0}, {8, 4}}, 12);
  }
}

TEST(ShaderCaptureLayoutTest, ResourceParametersUseTheirCaptureClass) {
  const PClassDescriptor* texture = captureClassOfParameterType(18);
  ASSERT_NE(nullptr, texture);
  EXPECT_STREQ("PShaderParameterCaptureBufferTexture2D", texture->m_name);
  for (uint32_t code : {22u, 23u, 27u, 28u, 66u, 218u, 221u}) {
    EXPECT_EQ(texture, captureClassOfParameterType(code)) << code;
  }
  EXPECT_STREQ("PShaderParameterCaptureConstantBuffer", captureClassOfParameterType(74)->m_name);
  EXPECT_STREQ("PShaderParameterCaptureBufferSampler", captureClassOfParameterType(71)->m_name);
  EXPECT_STREQ("PShaderParameterCaptureBufferRWStructuredBuffer", captureClassOfParameterType(21)->m_name);
  EXPECT_STREQ("PShaderParameterCaptureBufferIndexDataBlock", captureClassOfParameterType(236)->m_name);
  EXPECT_EQ(nullptr, captureClassOfParameterType(1));

  const PClassDescriptor* constant = captureClassOfParameterType(19);
  std::vector<PShaderParameterRecord> params = {resource(71), resource(19), value(0)};
  uint32_t size = 0;
  ASSERT_EQ(kResultOk, layoutShaderParameterCapture(params.data(), 3, &size, nullptr));
  EXPECT_EQ(constant->m_size, params[1].m_captureSize & kCaptureSizeMask);
  EXPECT_EQ(0u, params[1].m_captureOffset % constant->m_alignment);
  EXPECT_EQ(0u, params[0].m_captureOffset % captureClassOfParameterType(71)->m_alignment);
}

TEST(ShaderCaptureLayoutTest, Refusals) {
  uint32_t size = 77;
  EXPECT_EQ(kResultNullArgument, layoutShaderParameterCapture(nullptr, 2, &size, nullptr));
  EXPECT_EQ(kResultOk, layoutShaderParameterCapture(nullptr, 0, &size, nullptr));
  EXPECT_EQ(kCaptureBlockStart, size);

  // 128 matrices of 64 bytes = 8192 bytes: one past what the 13-bit size field holds.
  std::vector<PShaderParameterRecord> big = {value(49, 128)};
  EXPECT_EQ(kResultOutOfRange, layoutShaderParameterCapture(big.data(), 1, &size, nullptr));
  big[0].m_elementCount = 127;
  EXPECT_EQ(kResultOk, layoutShaderParameterCapture(big.data(), 1, &size, nullptr));

  // Ten blocks of 8128 bytes from 16: the tenth would start at 73168, past 16 bits.
  std::vector<PShaderParameterRecord> many(9, value(49, 127));
  ASSERT_EQ(kResultOk, layoutShaderParameterCapture(many.data(), 9, &size, nullptr));
  EXPECT_EQ(65040u, many.back().m_captureOffset);
  many.push_back(value(49, 127));
  many.back().m_captureOffset = 0x1234;
  EXPECT_EQ(kResultRefused, layoutShaderParameterCapture(many.data(), 10, &size, nullptr));
  EXPECT_EQ(0x1234u, many.back().m_captureOffset);  // nothing written back
}

TEST(ShaderCaptureLayoutTest, ReflectedRenderingClasses) {
  PClassDescriptor& constant = PConstantBufferBase::staticClassDescriptor();
  constant.registerClass();
  const PClassDataMember* size = constant.findDataMember("m_size");
  ASSERT_NE(nullptr, size);
  EXPECT_EQ(0, size->m_offset);
  EXPECT_EQ(0x10u, size->m_flags);
  PClassDescriptor& mesh = PDynamicMeshInstance::staticClassDescriptor();
  mesh.registerClass();
  const PClassDataMember* dynamicMesh = mesh.findDataMember("m_dynamicMesh");
  ASSERT_NE(nullptr, dynamicMesh);
  EXPECT_EQ(16, dynamicMesh->m_offset);
  EXPECT_EQ(0x0Au, dynamicMesh->m_flags);
}

} // namespace
} // namespace Radad::PRendering

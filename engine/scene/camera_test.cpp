// Projection cameras: the orthographic projection (the new camera's box and
// a larger one), the attributes taken from an animated vector, the
// perspective projection's planes; the lightmap module's calculator list.
#include "engine/scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/framework/modules.h"
#include "engine/framework/utility.h"
#include "engine/world_rendering/lightmap_calculator.h"

namespace Radad {
namespace {

// The projection applied to a point (x, y, z, 1); out holds x, y, z, w.
void project(const Matrix4& m, const float (&p)[3], float (&out)[4]) {
  for (int r = 0; r < 4; ++r) {
    out[r] = m.m_elements[r] * p[0] + m.m_elements[4 + r] * p[1] + m.m_elements[8 + r] * p[2] + m.m_elements[12 + r];
  }
}

TEST(OrthographicCamera, ANewCameraWithPlanesZeroAndOneMapsZToMinusTwoZMinusOne) {
  PCameraOrthographic camera;
  EXPECT_EQ(camera.m_aspect, 1.0f);
  EXPECT_EQ(camera.m_height, 1.0f);
  camera.m_nearPlane = 0.0f;
  camera.m_farPlane = 1.0f;
  camera.updateProjection();
  const float points[][3] = {{0.5f, -0.25f, 0.0f}, {1.0f, 1.0f, -1.0f}, {-0.75f, 0.5f, -0.5f}};
  for (const auto& p : points) {
    float out[4];
    project(camera.m_projectionMatrix, p, out);
    EXPECT_NEAR(out[0], p[0], 1e-6f);
    EXPECT_NEAR(out[1], p[1], 1e-6f);
    EXPECT_NEAR(out[2], -2.0f * p[2] - 1.0f, 1e-6f);
    EXPECT_EQ(out[3], 1.0f);
  }
}

TEST(OrthographicCamera, HeightFiveAspectTwoIsTwentyWideAndTenHigh) {
  PCameraOrthographic camera;
  camera.m_height = 5.0f;
  camera.m_aspect = 2.0f;
  camera.updateProjection();
  const float corner[3] = {10.0f, 5.0f, -camera.m_nearPlane};
  float out[4];
  project(camera.m_projectionMatrix, corner, out);
  EXPECT_NEAR(out[0], 1.0f, 1e-6f);
  EXPECT_NEAR(out[1], 1.0f, 1e-6f);
  EXPECT_NEAR(out[2], -1.0f, 1e-5f);
  const float opposite[3] = {-10.0f, -5.0f, -camera.m_farPlane};
  project(camera.m_projectionMatrix, opposite, out);
  EXPECT_NEAR(out[0], -1.0f, 1e-6f);
  EXPECT_NEAR(out[1], -1.0f, 1e-6f);
  EXPECT_NEAR(out[2], 1.0f, 1e-5f);
}

TEST(OrthographicCamera, AttributesFromAnimationKeepAFiniteAspect) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float x;
    float height;
    float aspect;  // starting at 1.5
  } const cases[] = {{4.0f, 4.0f, 1.0f}, {-2.0f, -2.0f, 1.0f}, {0.0f, 0.0f, 1.5f}, {kInf, kInf, 1.5f}};
  for (const Case& c : cases) {
    PCameraOrthographic camera;
    camera.m_aspect = 1.5f;
    Vector4 attributes;
    attributes.m_elements[0] = c.x;
    attributes.m_elements[1] = 7.0f;
    camera.setOrthoAttributesFromAnimation(&attributes);
    EXPECT_EQ(camera.m_height, c.height) << c.x;
    EXPECT_EQ(camera.m_aspect, c.aspect) << c.x;
    EXPECT_FALSE(std::isnan(camera.m_aspect));
  }
  // The projection follows the new height.
  PCameraOrthographic camera;
  Vector4 attributes;
  attributes.m_elements[0] = 4.0f;
  camera.setOrthoAttributesFromAnimation(&attributes);
  EXPECT_NEAR(camera.m_projectionMatrix.m_elements[5], 0.25f, 1e-7f);
  // Null changes nothing.
  camera.setOrthoAttributesFromAnimation(nullptr);
  EXPECT_EQ(camera.m_height, 4.0f);
}

TEST(PerspectiveCamera, NearAndFarPlanesMapToTheDepthEnds) {
  PCameraPerspective camera;
  EXPECT_EQ(camera.m_aspect, 1.0f);
  camera.m_nearPlane = 1.0f;
  camera.m_farPlane = 100.0f;
  camera.m_aspect = 2.0f;
  camera.m_FOV = 1.5707964f;  // 90 degrees: y = -z at the edge
  camera.updateProjection();
  const float nearEdge[3] = {2.0f, 1.0f, -1.0f};
  float out[4];
  project(camera.m_projectionMatrix, nearEdge, out);
  EXPECT_NEAR(out[0] / out[3], 1.0f, 1e-5f);
  EXPECT_NEAR(out[1] / out[3], 1.0f, 1e-5f);
  EXPECT_NEAR(out[2] / out[3], -1.0f, 1e-5f);
  const float farCentre[3] = {0.0f, 0.0f, -100.0f};
  project(camera.m_projectionMatrix, farCentre, out);
  EXPECT_NEAR(out[2] / out[3], 1.0f, 1e-5f);
}

TEST(Cameras, ClassesAndMembersAreReflected) {
  PClassDescriptor& ortho = PCameraOrthographic::staticClassDescriptor();
  PClassDescriptor& perspective = PCameraPerspective::staticClassDescriptor();
  ortho.registerClass();
  perspective.registerClass();
  EXPECT_EQ(ortho.m_parent, &PCameraProjection::staticClassDescriptor());
  EXPECT_EQ(perspective.m_parent, &PCameraProjection::staticClassDescriptor());
  EXPECT_EQ(ortho.m_size, sizeof(PCameraOrthographic));
  EXPECT_NE(ortho.findOwnMethod("setOrthoAttributesFromAnimation"), nullptr);
  // Registering again adds nothing.
  ortho.registerClass();
  uint32_t members = 0;
  for (PClassDataMember* m = ortho.firstDataMember(); m != nullptr; m = ortho.nextDataMember(m)) {
    ++members;
  }
  EXPECT_EQ(members, 1u);
}

TEST(LightmapModule, InitializeListsEachCalculatorOnceAndTerminateUnlinksThem) {
  PUtility& module = PLightmaps::utilityLightmaps();
  const uint32_t registrations = PLightmaps::lightmapClassRegistrationCount();
  ASSERT_EQ(kResultOk, module.initialize());
  EXPECT_EQ(PLightmaps::lightmapClassRegistrationCount(), registrations + 1);
  ASSERT_EQ(kResultOk, module.initialize());
  uint32_t count = 0;
  for (auto* c = PLightmaps::firstLightmapResolutionCalculator(); c != nullptr; c = c->m_next) {
    ++count;
  }
  EXPECT_EQ(count, 2u);
  ASSERT_NE(PLightmaps::firstLightmapResolutionCalculator(), nullptr);
  EXPECT_STREQ(PLightmaps::firstLightmapResolutionCalculator()->m_name, "TexelsPerUnit");
  EXPECT_STREQ(PLightmaps::firstLightmapResolutionCalculator()->m_next->m_name, "Fixed");
  PLightmaps::PLightmapResolutionCalculator* fixed = PLightmaps::findLightmapResolutionCalculator("Fixed");
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->calculateResolution(1.0f), fixed->calculateResolution(1000.0f));
  PLightmaps::PLightmapResolutionCalculator* texels = PLightmaps::findLightmapResolutionCalculator("TexelsPerUnit");
  ASSERT_NE(texels, nullptr);
  EXPECT_LT(texels->calculateResolution(1.0f), texels->calculateResolution(100.0f));
  EXPECT_EQ(PLightmaps::findLightmapResolutionCalculator("fixed"), nullptr) << "names compare exactly";
  EXPECT_EQ(PLightmaps::findLightmapResolutionCalculator(nullptr), nullptr);
  ASSERT_EQ(kResultOk, module.terminate());
  EXPECT_EQ(PLightmaps::findLightmapResolutionCalculator("Fixed"), nullptr);
  EXPECT_EQ(PLightmaps::firstLightmapResolutionCalculator(), nullptr);
}

} // namespace
} // namespace Radad

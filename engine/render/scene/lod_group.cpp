#include "engine/render/scene/lod_group.h"

#include "engine/cluster/cluster.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/render/mesh_instance.h"

namespace Radad::PLOD {

namespace {

void registerLevel(PClassDescriptor& d) {
  using T = PLODLevel;
  PType& f32 = PTypeDefault<float>::getType();
  static PClassDataMember group(d, PLODGroup::staticClassDescriptor(), "m_group", compiledMemberOffset(&T::m_group),
                                kMemberPointer | kMemberReadOnly);
  static PClassDataMember minimum(d, f32, "m_minimumThreshold", compiledMemberOffset(&T::m_minimumThreshold), 0);
  static PClassDataMember maximum(d, f32, "m_maximumThreshold", compiledMemberOffset(&T::m_maximumThreshold), 0);
}

void registerGroup(PClassDescriptor& d) {
  using T = PLODGroup;
  PType& f32 = PTypeDefault<float>::getType();
  static PClassDataMemberArrayFixedSize minBounds(d, f32, "m_minBounds", compiledMemberOffset(&T::m_minBounds), 0, 4, 4);
  static PClassDataMemberArrayFixedSize maxBounds(d, f32, "m_maxBounds", compiledMemberOffset(&T::m_maxBounds), 0, 4, 4);
  static PClassDataMember blend(d, f32, "m_blendRange", compiledMemberOffset(&T::m_blendRange), 0);
  static PClassDataMember metric(d, PTypeDefault<uint32_t>::getType(), "m_lodMetricType",
                                 compiledMemberOffset(&T::m_lodMetricType), 0);
  static PClassDataMember blendType(d, PTypeDefault<uint32_t>::getType(), "m_lodBlendType",
                                    compiledMemberOffset(&T::m_lodBlendType), 0);
  static PClassDataMember distance(d, f32, "m_shaderLODLevelDistance", compiledMemberOffset(&T::m_shaderLODLevelDistance), 0);
  static PClassDataMember enabled(d, PTypeDefault<uint8_t>::getType(), "m_isEnabled", compiledMemberOffset(&T::m_isEnabled), 0);
}

} // namespace

PWorldMatrix* PLODGroup::firstInstanceMatrix() const {
  for (const PLODLevel* level : m_levels) {
    if (level == nullptr) {
      continue;
    }
    for (const PRendering::PMeshInstance* instance : level->m_meshInstances) {
      if (instance != nullptr) {
        return instance->m_localToWorldMatrix;
      }
    }
  }
  return nullptr;
}

PLODGroup* createLODGroup(PCluster& cluster, uint32_t levelCount) {
  void* base = cluster.createObjects(1, &PLODGroup::staticClassDescriptor(), 0);
  if (base == nullptr) {
    return nullptr;
  }
  auto* group = static_cast<PLODGroup*>(static_cast<PBase*>(base));
  if (levelCount == 0) {
    return group;
  }
  void* first = cluster.createObjects(levelCount, &PLODLevel::staticClassDescriptor(), 0);
  if (first == nullptr || group->m_levels.resize(levelCount) != kResultOk) {
    for (uint32_t i = 0; first != nullptr && i < levelCount; ++i) {
      cluster.deleteObject(static_cast<PBase*>(static_cast<PLODLevel*>(static_cast<PBase*>(first)) + i));
    }
    cluster.deleteObject(base);
    return nullptr;
  }
  auto* levels = static_cast<PLODLevel*>(static_cast<PBase*>(first));
  for (uint32_t i = 0; i < levelCount; ++i) {
    levels[i].m_group = group;
    group->m_levels[i] = &levels[i];
  }
  return group;
}

PClassDescriptor& PLODLevel::staticClassDescriptor() {
  static PClassDescriptorConcrete<PLODLevel> d("PLODLevel", registerLevel);
  return d;
}

PClassDescriptor& PLODGroup::staticClassDescriptor() {
  static PClassDescriptorConcrete<PLODGroup> d("PLODGroup", registerGroup);
  return d;
}

void registerLODClasses() {
  PLODGroup::staticClassDescriptor().registerClass();
  PLODLevel::staticClassDescriptor().registerClass();
}

} // namespace Radad::PLOD

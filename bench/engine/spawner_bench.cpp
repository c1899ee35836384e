// Instantiating and deleting a 100-node template (one mesh instance with its
// bounds on every node) through the spawner, against creating, member-copying
// and deleting the same objects one by one.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/cluster/cluster.h"
#include "engine/gameplay/spawner.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_instance.h"
#include "engine/scene/components.h"
#include "engine/scene/entity.h"
#include "engine/scene/node.h"
#include "engine/scene/world_matrix.h"

namespace {

using namespace Radad;

template <class T>
T* make(PCluster& cluster) {
  const PTypedObject object = cluster.create(&T::staticClassDescriptor());
  return static_cast<T*>(static_cast<PBase*>(object.m_base));
}

using PRendering::PMeshInstance;
using PRendering::PMeshInstanceBounds;

struct TemplateScene {
  PGeometry::PMesh mesh;  // one segment, a four-bone chain
  PCluster cluster;
  std::vector<PNode*> nodes;
  std::vector<PMeshInstance*> instances;

  explicit TemplateScene(int32_t nodeCount) {
    PRendering::registerMeshInstanceClasses();
    (void)mesh.resizeSegments(1);
    (void)mesh.resizeSkeleton(4);
    for (int32_t i = 1; i < 4; ++i) {
      mesh.m_matrixParents[static_cast<uint32_t>(i)] = i - 1;
    }
    for (int32_t i = 0; i < nodeCount; ++i) {
      PNode* node = make<PNode>(cluster);
      node->m_worldMatrix = make<PWorldMatrix>(cluster);
      if (i != 0) {
        nodes[static_cast<size_t>((i - 1) / 4)]->addChild(node);
      }
      nodes.push_back(node);
      PMeshInstance* instance = cluster.createMeshInstance(&mesh);
      instance->m_localToWorldMatrix = node->m_worldMatrix;
      instance->m_bounds = make<PMeshInstanceBounds>(cluster);
      instance->m_bounds->initForInstance(*instance);
      instances.push_back(instance);
    }
    PEntity* entity = make<PEntity>(cluster);
    entity->setWorldMatrix(nodes[0]->m_worldMatrix);
    auto* name = make<PNameComponent>(cluster);
    name->setName("T");
    entity->addComponent(*name);
    auto* instances = make<PInstancesComponent>(cluster);
    instances->addInstance(PTypedObject{static_cast<PBase*>(nodes[0]), &PNode::staticClassDescriptor()},
                           nullptr, 0);
    entity->addComponent(*instances);
  }
};

void BM_InstantiateHierarchy(benchmark::State& state) {
  TemplateScene scene(static_cast<int32_t>(state.range(0)));
  PGameplay::PSpawner::setInstantiationCluster(&scene.cluster);
  for (auto _ : state) {
    PEntity* root = PGameplay::PSpawner::InstantiateHierarchy("B", "T");
    benchmark::DoNotOptimize(root);
    PGameplay::PSpawner::DeleteInstance("B", root);
  }
  PGameplay::PSpawner::Clear();
  PGameplay::PSpawner::setInstantiationCluster(nullptr);
}
BENCHMARK(BM_InstantiateHierarchy)->Arg(100);

void BM_InstantiateHierarchyReference(benchmark::State& state) {
  TemplateScene scene(static_cast<int32_t>(state.range(0)));
  PClassDescriptor& nodeClass = PNode::staticClassDescriptor();
  PClassDescriptor& matrixClass = PWorldMatrix::staticClassDescriptor();
  PClassDescriptor& instanceClass = PMeshInstance::staticClassDescriptor();
  PClassDescriptor& boundsClass = PMeshInstanceBounds::staticClassDescriptor();
  std::vector<void*> made;
  made.reserve(scene.nodes.size() * 4);
  for (auto _ : state) {
    for (size_t i = 0; i < scene.nodes.size(); ++i) {
      const std::pair<PClassDescriptor*, void*> copies[] = {
          {&nodeClass, static_cast<PBase*>(scene.nodes[i])},
          {&matrixClass, static_cast<PBase*>(scene.nodes[i]->m_worldMatrix)},
          {&boundsClass, static_cast<PBase*>(scene.instances[i]->m_bounds)}};
      for (const auto& [cls, source] : copies) {
        void* copy = scene.cluster.create(cls).m_base;
        PClassDescriptor::copyMembers(*cls, source, copy);
        made.push_back(copy);
      }
      // Mesh instances are made for their mesh, then take the members.
      PMeshInstance* instance = scene.cluster.createMeshInstance(&scene.mesh);
      PClassDescriptor::copyMembers(instanceClass, static_cast<PBase*>(scene.instances[i]), static_cast<PBase*>(instance));
      made.push_back(static_cast<PBase*>(instance));
    }
    for (void* object : made) {
      scene.cluster.deleteObject(object);
    }
    made.clear();
  }
}
BENCHMARK(BM_InstantiateHierarchyReference)->Arg(100);

} // namespace

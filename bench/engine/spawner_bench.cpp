// Instantiating and deleting a 100-node template (one perspective camera on
// every node) through the spawner, against creating, member-copying and
// deleting the same objects one by one.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/cluster/cluster.h"
#include "engine/gameplay/spawner.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/scene/camera.h"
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

struct TemplateScene {
  PCluster cluster;
  std::vector<PNode*> nodes;
  std::vector<PCameraPerspective*> cameras;

  explicit TemplateScene(int32_t nodeCount) {
    for (PClassDescriptor* cls : {&PCamera::staticClassDescriptor(), &PCameraProjection::staticClassDescriptor(),
                                  &PCameraPerspective::staticClassDescriptor()}) {
      cls->registerClass();
      cls->computeOffsets();
    }
    for (int32_t i = 0; i < nodeCount; ++i) {
      PNode* node = make<PNode>(cluster);
      node->m_worldMatrix = make<PWorldMatrix>(cluster);
      if (i != 0) {
        nodes[static_cast<size_t>((i - 1) / 4)]->addChild(node);
      }
      nodes.push_back(node);
      PCameraPerspective* camera = make<PCameraPerspective>(cluster);
      camera->m_localToWorldMatrix = node->m_worldMatrix;
      cameras.push_back(camera);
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
  PClassDescriptor& cameraClass = PCameraPerspective::staticClassDescriptor();
  std::vector<void*> made;
  made.reserve(scene.nodes.size() * 3);
  for (auto _ : state) {
    for (size_t i = 0; i < scene.nodes.size(); ++i) {
      const std::pair<PClassDescriptor*, void*> copies[] = {
          {&nodeClass, static_cast<PBase*>(scene.nodes[i])},
          {&matrixClass, static_cast<PBase*>(scene.nodes[i]->m_worldMatrix)},
          {&cameraClass, static_cast<PBase*>(scene.cameras[i])}};
      for (const auto& [cls, source] : copies) {
        void* copy = scene.cluster.create(cls).m_base;
        PClassDescriptor::copyMembers(*cls, source, copy);
        made.push_back(copy);
      }
    }
    for (void* object : made) {
      scene.cluster.deleteObject(object);
    }
    made.clear();
  }
}
BENCHMARK(BM_InstantiateHierarchyReference)->Arg(100);

} // namespace

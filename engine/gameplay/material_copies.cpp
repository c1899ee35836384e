#include "engine/gameplay/material_copies.h"

#include <cstring>
#include <new>

#include "engine/cluster/cluster.h"
#include "engine/gameplay/spawner.h"
#include "engine/render/gpu/effect.h"

namespace Radad::PGameplay {

namespace {

struct MaterialPair : PRedBlackTreeNode {
  const PRendering::PMaterial* m_source = nullptr;
  PRendering::PMaterial* m_copy = nullptr;
};
static_assert(sizeof(MaterialPair) == 40);

constexpr uint32_t kPairsPerBlock = 8;

} // namespace

PMaterialCopies::PMaterialCopies(PArray<PRendering::PMaterial*>& copies, PCluster& cluster)
    : m_copies(copies), m_cluster(cluster), m_nodes("PMapPair", sizeof(MaterialPair), kPairsPerBlock, 8) {}

PMaterialCopies::~PMaterialCopies() {
  while (!m_map.isEmpty()) {
    auto* pair = static_cast<MaterialPair*>(m_map.root());
    m_map.remove(pair);
    pair->~MaterialPair();
    m_nodes.free(pair);
  }
}

PRendering::PMaterial* PMaterialCopies::makeCopy(PRendering::PMaterial& source) {
  if (source.m_effect == nullptr) {
    return nullptr;
  }
  PRendering::PMaterial* copy = PRendering::PEffect::createMaterial(*source.m_effect, m_cluster);
  if (copy == nullptr) {
    return nullptr;
  }
  if (source.m_parameterBuffer != nullptr && copy->m_parameterBuffer != nullptr &&
      source.m_parameterBuffer != copy->m_parameterBuffer) {
    const uint32_t size = source.m_parameterBufferSize < copy->m_parameterBufferSize ? source.m_parameterBufferSize
                                                                                     : copy->m_parameterBufferSize;
    std::memcpy(copy->m_parameterBuffer, source.m_parameterBuffer, size);
  }
  // The instance owns the copy; a copy the instance cannot list would
  // outlive it, so it is not used.
  if (m_copies.append(copy) != kResultOk) {
    m_cluster.deleteObject(static_cast<PBase*>(copy));
    return nullptr;
  }
  return copy;
}

PRendering::PMaterial* PMaterialCopies::materialFor(PRendering::PMaterial* source) {
  if (source == nullptr || !PSpawner::isMaterialRegistered(source)) {
    return source;
  }
  PRedBlackTreeNode* parent = nullptr;
  bool left = false;
  for (PRedBlackTreeNode* at = m_map.root(); !m_map.isSentinel(at);) {
    const auto* pair = static_cast<const MaterialPair*>(at);
    if (pair->m_source == source) {
      return pair->m_copy;
    }
    parent = at;
    left = source < pair->m_source;
    at = left ? at->m_left : at->m_right;
  }
  PRendering::PMaterial* copy = makeCopy(*source);
  if (copy == nullptr) {
    return source;
  }
  // Without a node the copy still serves this reference; a later one makes
  // its own copy.
  if (void* storage = m_nodes.allocate()) {
    auto* pair = ::new (storage) MaterialPair();
    pair->m_source = source;
    pair->m_copy = copy;
    m_map.linkLeaf(parent, left, pair);
    m_map.rebalanceAfterInsert(pair);
  }
  return copy;
}

void PMaterialCopies::redirect(PRendering::PMaterial** reference) {
  if (reference != nullptr) {
    *reference = materialFor(*reference);
  }
}

} // namespace Radad::PGameplay

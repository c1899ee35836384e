// The trigger pass against a bare loop of the same overlap tests: 100
// quarries and 1,000 placed triggers on a grid, nobody moving, so every pair
// is tested and nothing fires. The reference tests each pair's previous and
// current boxes, built beforehand, exactly as the pass does.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/gameplay/components.h"
#include "engine/gameplay/oriented_box.h"
#include "engine/gameplay/trigger.h"
#include "engine/scene/entity.h"

namespace {

using Radad::PEntity;
using Radad::PWorldMatrix;
using Radad::PGameplay::POrientedBox;
using Radad::PGameplay::PQuarryComponent;
using Radad::PGameplay::PQuarryVolumes;
using Radad::PGameplay::PTrigger;

struct Scene {
  std::vector<PWorldMatrix> m_quarryMatrices;
  std::vector<std::unique_ptr<PEntity>> m_entities;
  std::vector<std::unique_ptr<PQuarryComponent>> m_quarries;
  std::vector<PWorldMatrix> m_triggerMatrices;
  std::vector<std::unique_ptr<PTrigger>> m_triggers;
  std::vector<PQuarryComponent*> m_quarryList;
  std::vector<PTrigger*> m_triggerList;

  Scene(int quarries, int triggers) : m_quarryMatrices(static_cast<size_t>(quarries)), m_triggerMatrices(static_cast<size_t>(triggers)) {
    for (int t = 0; t < triggers; ++t) {
      PWorldMatrix& m = m_triggerMatrices[static_cast<size_t>(t)];
      m.m_matrix[2][0] = static_cast<float>(t % 40) * 3.0f;
      m.m_matrix[2][2] = static_cast<float>(t / 40) * 3.0f;
      m_triggers.push_back(std::make_unique<PTrigger>());
      m_triggers.back()->m_localToWorldMatrix = &m;
      m_triggers.back()->m_previousLocalToWorldMatrix = m;
      m_triggerList.push_back(m_triggers.back().get());
    }
    for (int q = 0; q < quarries; ++q) {
      PWorldMatrix& m = m_quarryMatrices[static_cast<size_t>(q)];
      m.m_matrix[2][0] = static_cast<float>(q % 10) * 11.0f + 1.5f;
      m.m_matrix[2][2] = static_cast<float>(q / 10) * 7.0f + 0.2f;
      m_entities.push_back(std::make_unique<PEntity>());
      m_entities.back()->setWorldMatrix(&m);
      m_quarries.push_back(std::make_unique<PQuarryComponent>());
      PQuarryComponent& quarry = *m_quarries.back();
      for (int k = 0; k < 3; ++k) {
        quarry.m_min.m_elements[k] = -0.5f;
        quarry.m_size.m_elements[k] = 1.0f;
      }
      m_entities.back()->addComponent(quarry);
      quarry.m_previousLocalToWorldMatrix = m;
      m_quarryList.push_back(&quarry);
    }
  }
  ~Scene() {
    for (auto& entity : m_entities) {
      entity->setWorldMatrix(nullptr);
    }
  }
};

void BM_TriggerPass(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    Radad::PGameplay::updateTriggers(scene.m_quarryList.data(), static_cast<uint32_t>(scene.m_quarryList.size()),
                                     scene.m_triggerList.data(), static_cast<uint32_t>(scene.m_triggerList.size()),
                                     nullptr);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_TriggerPass)->Args({100, 1000});

void BM_TriggerPassReference(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<POrientedBox> quarryBoxes;
  std::vector<POrientedBox> triggerBoxes;
  for (PQuarryComponent* quarry : scene.m_quarryList) {
    const PQuarryVolumes volumes(*quarry);
    quarryBoxes.push_back(volumes.m_previous);
    quarryBoxes.push_back(volumes.m_current);
  }
  for (PTrigger* trigger : scene.m_triggerList) {
    POrientedBox previous;
    POrientedBox current;
    trigger->buildBoxes(previous, current);
    triggerBoxes.push_back(previous);
    triggerBoxes.push_back(current);
  }
  for (auto _ : state) {
    uint32_t changes = 0;
    for (size_t q = 0; q < quarryBoxes.size(); q += 2) {
      for (size_t t = 0; t < triggerBoxes.size(); t += 2) {
        const bool was = POrientedBox::overlaps(quarryBoxes[q], triggerBoxes[t]);
        const bool is = POrientedBox::overlaps(quarryBoxes[q + 1], triggerBoxes[t + 1]);
        changes += was != is ? 1u : 0u;
      }
    }
    benchmark::DoNotOptimize(changes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_TriggerPassReference)->Args({100, 1000});

} // namespace

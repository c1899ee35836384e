// Packing one developer-overlay frame of 10,000 vertices in three draw lists
// (getDataSize, then writeData into a block) against a plain memcpy of the
// same vertex and index bytes.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/framework/imgui_dynamic_mesh.h"

namespace {

using Radad::PFramework::PImGuiInternal::PImGuiDynamicMeshInstance;

struct OverlayFrame {
  std::vector<std::unique_ptr<ImDrawList>> lists;
  std::vector<ImDrawList*> pointers;
  ImDrawData data;

  OverlayFrame() {
    const int vertexCounts[3] = {3334, 3333, 3333};
    for (int count : vertexCounts) {
      lists.push_back(std::make_unique<ImDrawList>(nullptr));
      ImDrawList& list = *lists.back();
      for (int v = 0; v < count; ++v) {
        ImDrawVert vertex;
        vertex.pos = ImVec2(static_cast<float>(v % 640), static_cast<float>(v / 640));
        vertex.uv = ImVec2(0.5f, 0.25f);
        vertex.col = IM_COL32(v & 255, 128, 64, 255);
        list.VtxBuffer.push_back(vertex);
      }
      // Quads: six indices per four vertices, commands of 600 indices.
      for (int q = 0; q + 3 < count; q += 4) {
        const ImDrawIdx base = static_cast<ImDrawIdx>(q);
        const ImDrawIdx quad[6] = {base, static_cast<ImDrawIdx>(base + 1), static_cast<ImDrawIdx>(base + 2),
                                   base, static_cast<ImDrawIdx>(base + 2), static_cast<ImDrawIdx>(base + 3)};
        for (ImDrawIdx index : quad)
          list.IdxBuffer.push_back(index);
      }
      for (int done = 0; done < list.IdxBuffer.Size; done += 600) {
        ImDrawCmd command;
        command.ElemCount = static_cast<unsigned int>(std::min(600, list.IdxBuffer.Size - done));
        command.IdxOffset = static_cast<unsigned int>(done);
        command.ClipRect = ImVec4(0, 0, 1280, 720);
        list.CmdBuffer.push_back(command);
      }
      pointers.push_back(&list);
      data.TotalVtxCount += list.VtxBuffer.Size;
      data.TotalIdxCount += list.IdxBuffer.Size;
    }
    data.Valid = true;
    data.CmdLists = pointers.data();
    data.CmdListsCount = static_cast<int>(pointers.size());
  }
};

OverlayFrame& overlayFrame() {
  static OverlayFrame frame;
  return frame;
}

void BM_ImGuiPack(benchmark::State& state) {
  OverlayFrame& frame = overlayFrame();
  PImGuiDynamicMeshInstance instance(&frame.data);
  std::vector<uint8_t> block(instance.getDataSize());
  for (auto _ : state) {
    const uint32_t size = instance.getDataSize();
    benchmark::DoNotOptimize(size);
    const Radad::PResult result = instance.writeData(block.data());
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_ImGuiPack);

void BM_ImGuiPackReference(benchmark::State& state) {
  OverlayFrame& frame = overlayFrame();
  PImGuiDynamicMeshInstance instance(&frame.data);
  std::vector<uint8_t> block(instance.getDataSize());
  for (auto _ : state) {
    uint8_t* out = block.data();
    for (ImDrawList* list : frame.pointers) {
      const size_t vertexBytes = static_cast<size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert);
      std::memcpy(out, list->VtxBuffer.Data, vertexBytes);
      out += vertexBytes;
    }
    for (ImDrawList* list : frame.pointers) {
      const size_t indexBytes = static_cast<size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx);
      std::memcpy(out, list->IdxBuffer.Data, indexBytes);
      out += indexBytes;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_ImGuiPackReference);

} // namespace

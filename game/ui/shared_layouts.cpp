#include "game/ui/shared_layouts.h"

#include "system/file/offs3.h"
#include "system/model/sys_texture.h"
#include "system/ui/layout_resource.h"

namespace {

struct SharedUi {
  CLayoutResource layouts[kSharedLayoutCount];
  Radad::sysPCluster* clusters[kEffectClusterCount] = {};
  sysTexture textures[kSharedEffectTextureCount];
  SharedUiFeedLog log;
};

// Function-local: constructed on first use, never in translation-unit order.
SharedUi& shared() {
  static SharedUi* ui = new SharedUi;
  return *ui;
}

} // namespace

CLayoutResource* sharedLayout(int32_t slot) {
  return slot >= 0 && slot < kSharedLayoutCount ? &shared().layouts[slot] : nullptr;
}

Radad::sysPCluster* sharedEffectCluster(int32_t index) {
  return index >= 0 && index < kEffectClusterCount ? shared().clusters[index] : nullptr;
}

sysTexture* sharedEffectTexture(int32_t index) {
  return index >= 0 && index < kSharedEffectTextureCount ? &shared().textures[index] : nullptr;
}

void loadSharedLayouts(const COffs3& pack, const COffs3* overridePack) {
  SharedUiFeedLog& log = shared().log;
  ++log.layoutLoads;
  log.lastHadOverride = overridePack != nullptr;
  log.lastPackEntries = pack.getCount(false);
}

void loadEffectClusterPack(const void* image, int64_t size) {
  SharedUiFeedLog& log = shared().log;
  ++log.effectPackLoads;
  log.lastEffectPackSize = image != nullptr ? size : 0;
  for (Radad::sysPCluster*& cluster : shared().clusters)
    cluster = nullptr;
}

const SharedUiFeedLog& sharedUiFeedLog() { return shared().log; }

void resetSharedUi() {
  SharedUi& ui = shared();
  for (CLayoutResource& layout : ui.layouts)
    layout.unload();
  for (Radad::sysPCluster*& cluster : ui.clusters)
    cluster = nullptr;
  for (sysTexture& texture : ui.textures)
    texture.bindCluster(nullptr);
  ui.log = SharedUiFeedLog{};
}

// The UI's shared resources that the system-data load feeds: the 77 shared
// window layout slots, the list of 31 effect clusters and the three effect
// textures built from clusters 12, 13 and 14 of that list.
//
// The arena and raid screens that fill the slots from fixed entry numbers of
// the UI pack are not built yet: the two feeds record what they were handed
// and leave the slots and the cluster list empty. Main thread only.
#pragma once

#include <cstdint>

class COffs3;
class CLayoutResource;
class sysTexture;
namespace Radad {
class sysPCluster;
}

constexpr int32_t kSharedLayoutCount = 77;
constexpr int32_t kEffectClusterCount = 31;
constexpr int32_t kSharedEffectTextureCount = 3;
constexpr int32_t kSharedEffectTextureFirstCluster = 12;

// Shared layout slot 0..76 (null outside).
CLayoutResource* sharedLayout(int32_t slot);
// Effect cluster 0..30 of the shared list; null when absent or outside.
Radad::sysPCluster* sharedEffectCluster(int32_t index);
// Shared effect texture 0..2 (null outside).
sysTexture* sharedEffectTexture(int32_t index);

// Fills the shared layout slots from the UI pack, taking an entry from the
// override pack (null: none) when that pack has it.
void loadSharedLayouts(const COffs3& pack, const COffs3* overridePack);
// (Re)creates the shared effect-cluster list from the OFS3 image of size bytes.
void loadEffectClusterPack(const void* image, int64_t size);

// What the feeds were handed, for the code that drives them.
struct SharedUiFeedLog {
  int32_t layoutLoads = 0;          // loadSharedLayouts calls
  bool lastHadOverride = false;     // the last of them got an override pack
  int32_t lastPackEntries = 0;      // entry count of the pack it got
  int32_t effectPackLoads = 0;      // loadEffectClusterPack calls
  int64_t lastEffectPackSize = 0;
};
const SharedUiFeedLog& sharedUiFeedLog();
// Empties the slots, the cluster list and the log and unbinds the textures
// (their call counts stay).
void resetSharedUi();

#include "system/render/render_system.h"

#include <numeric>

#include "system/model/sys_pcluster.h"
#include "system/render/sys_fade.h"

namespace {

constexpr const char* kTargetNames[] = {"Mask Buffer", "Temp Buffer", "Glow Buffer", "Depth Sub", "UI Buffer"};
constexpr int32_t kTargetNameCount = static_cast<int32_t>(sizeof kTargetNames / sizeof kTargetNames[0]);

struct RenderSystem {
  sysRenderPassList lists[kRenderParityCount][kRenderPassCount];
  bool started;
  bool camerasCreated;
  int32_t parity;
  uint32_t width;
  uint32_t height;
  uint32_t pendingWidth;
  uint32_t pendingHeight;
  bool pending;
  int32_t countdown;
  int32_t targetCount;
  uint32_t targetWidth;
  uint32_t targetHeight;
  uint32_t uiCameraWidth;
  uint32_t uiCameraHeight;
  Radad::sysPCluster* clusters[kSystemClusterCount];
  int32_t clusterCount;
  sysRenderDetachClusterFn detach;
};

RenderSystem g_render{{}, false, false, 0, 1920, 1080, 0, 0, false, 0, 0, 1920, 1080, 1920, 1080, {}, 0, nullptr};
sysRenderStateFlags g_state{false, false, false, 0.0f};

// Target size for a render size: the game screen is 1920 wide, 1200 high on 16:10.
void targetSizeFor(uint32_t width, uint32_t height, uint32_t* targetWidth, uint32_t* targetHeight) {
  uint32_t w = width;
  uint32_t h = height;
  const bool is16x10 = getScreenAspect(&w, &h) == kAspect16x10;
  *targetWidth = 1920;
  *targetHeight = is16x10 ? 1200 : 1080;
}

// Splits a list after `count` entries; returns the rest.
sysRenderPassEntry* split(sysRenderPassEntry* head, int32_t count) {
  for (int32_t i = 1; head != nullptr && i < count; ++i) {
    head = head->next;
  }
  if (head == nullptr) {
    return nullptr;
  }
  sysRenderPassEntry* rest = head->next;
  head->next = nullptr;
  return rest;
}

// Merges two sorted runs; on equal keys the left run goes first, which keeps the sort stable.
sysRenderPassEntry* merge(sysRenderPassEntry* left, sysRenderPassEntry* right, sysRenderPassEntry** tail) {
  sysRenderPassEntry dummy{nullptr, 0, nullptr, nullptr};
  sysRenderPassEntry* last = &dummy;
  while (left != nullptr && right != nullptr) {
    if (right->orderKey < left->orderKey) {
      last->next = right;
      right = right->next;
    } else {
      last->next = left;
      left = left->next;
    }
    last = last->next;
  }
  last->next = left != nullptr ? left : right;
  while (last->next != nullptr) {
    last = last->next;
  }
  *tail = last;
  return dummy.next;
}

} // namespace

void sysRenderPassList::append(sysRenderPassEntry* entry) {
  if (entry == nullptr) {
    return;
  }
  entry->next = nullptr;
  if (head == nullptr) {
    head = entry;
  } else {
    sysRenderPassEntry* last = head;
    while (last->next != nullptr) {
      last = last->next;
    }
    last->next = entry;
  }
  ++count;
}

void sysRenderPassList::reset(bool keepFrame) {
  if (retaining || keepFrame) {
    previousHead = head;
  }
  for (sysRenderPassEntry* entry = head; entry != nullptr; entry = entry->next) {
    if (entry->ownCluster != nullptr) {
      if (g_render.detach != nullptr) {
        g_render.detach(world, entry->ownCluster);
      }
      entry->ownCluster = nullptr;
    }
  }
  head = nullptr;
  count = 0;
}

void sysRenderPassList::sortByOrderKey() {
  // Bottom-up merge sort of the linked entries: stable, no extra storage.
  int32_t length = 0;
  for (sysRenderPassEntry* entry = head; entry != nullptr; entry = entry->next) {
    ++length;
  }
  for (int32_t run = 1; run < length; run *= 2) {
    sysRenderPassEntry* rest = head;
    sysRenderPassEntry* newHead = nullptr;
    sysRenderPassEntry* newTail = nullptr;
    while (rest != nullptr) {
      sysRenderPassEntry* left = rest;
      sysRenderPassEntry* right = split(left, run);
      rest = split(right, run);
      sysRenderPassEntry* tail = nullptr;
      sysRenderPassEntry* merged = merge(left, right, &tail);
      if (newHead == nullptr) {
        newHead = merged;
      } else {
        newTail->next = merged;
      }
      newTail = tail;
    }
    head = newHead;
  }
}

void sysRenderSetDetachCluster(sysRenderDetachClusterFn detach) { g_render.detach = detach; }

sysRenderStateFlags& sysRenderState() { return g_state; }

void sysRenderStart() {
  if (g_render.started) {
    return;
  }
  for (auto& parityLists : g_render.lists) {
    for (int32_t pass = 0; pass < kRenderPassCount; ++pass) {
      sysRenderPassList& list = parityLists[pass];
      list = sysRenderPassList{};
      list.marked = pass == 1 || pass == 2 || pass == 11;
      list.retaining = pass == 11;
    }
  }
  g_render.camerasCreated = true;
  g_render.started = true;
}

void sysRenderEnd() {
  for (auto& parityLists : g_render.lists) {
    for (sysRenderPassList& list : parityLists) {
      list = sysRenderPassList{};
    }
  }
  g_render.camerasCreated = false;
  g_render.started = false;
  g_render.parity = 0;
}

bool sysRenderStarted() { return g_render.started; }

sysRenderPassList* sysRenderGetPassList(int32_t parity, int32_t pass) {
  if (!g_render.started || parity < 0 || parity >= kRenderParityCount || pass < 0 || pass >= kRenderPassCount) {
    return nullptr;
  }
  return &g_render.lists[parity][pass];
}

int32_t sysRenderParity() { return g_render.parity; }

int32_t sysRenderFlipParity() {
  g_render.parity ^= 1;
  return g_render.parity;
}

void sysRenderPasses() {
  if (!g_render.started) {
    return;
  }
  for (sysRenderPassList& list : g_render.lists[g_render.parity]) {
    list.sortByOrderKey();
  }
}

void sysRenderCreateTargets() {
  targetSizeFor(g_render.width, g_render.height, &g_render.targetWidth, &g_render.targetHeight);
  g_render.targetCount = kTargetNameCount;
}

void sysRenderTeardown() { g_render.targetCount = 0; }

int32_t sysRenderTargetCount() { return g_render.targetCount; }

const char* sysRenderTargetName(int32_t index) {
  return index >= 0 && index < g_render.targetCount ? kTargetNames[index] : nullptr;
}

void sysRenderTargetSize(uint32_t* width, uint32_t* height) {
  if (width != nullptr) {
    *width = g_render.targetWidth;
  }
  if (height != nullptr) {
    *height = g_render.targetHeight;
  }
}

void sysRenderSetSize(uint32_t width, uint32_t height) {
  g_render.width = width;
  g_render.height = height;
}

void sysRenderGetSize(uint32_t* width, uint32_t* height) {
  if (width != nullptr) {
    *width = g_render.width;
  }
  if (height != nullptr) {
    *height = g_render.height;
  }
}

void sysRenderRequestSize(uint32_t width, uint32_t height) {
  g_render.pendingWidth = width;
  g_render.pendingHeight = height;
  g_render.pending = true;
  g_render.countdown = kRenderSizeDelayFrames;
  g_state.rebuildingTargets = true;
}

void sysRenderPendingSizeStep() {
  if (g_render.countdown == 0) {
    return;
  }
  if (--g_render.countdown != 0) {
    return;
  }
  if (!g_render.pending) {
    g_state.rebuildingTargets = false;
    return;
  }
  g_render.pending = false;
  g_render.width = g_render.pendingWidth;
  g_render.height = g_render.pendingHeight;
  if (g_render.targetCount != 0) {
    sysRenderCreateTargets();
  } else {
    targetSizeFor(g_render.width, g_render.height, &g_render.targetWidth, &g_render.targetHeight);
  }
  g_render.uiCameraWidth = g_render.targetWidth;
  g_render.uiCameraHeight = g_render.targetHeight;
  if (CSysFade* fade = CSysFade::getInstance()) {
    fade->screenWidth = g_render.targetWidth;
    fade->screenHeight = g_render.targetHeight;
  }
  // Keep the frame for one more delay so the new targets are filled before they show.
  g_render.countdown = kRenderSizeDelayFrames;
}

int32_t sysRenderPendingFrames() { return g_render.countdown; }
bool sysRenderSizeChangePending() { return g_render.pending; }

void sysRenderUiCameraSize(uint32_t* width, uint32_t* height) {
  if (width != nullptr) {
    *width = g_render.uiCameraWidth;
  }
  if (height != nullptr) {
    *height = g_render.uiCameraHeight;
  }
}

int32_t getScreenAspect(uint32_t* width, uint32_t* height) {
  uint32_t w = g_render.width;
  uint32_t h = g_render.height;
  const bool given = width != nullptr && height != nullptr;
  if (given) {
    w = *width;
    h = *height;
  }
  if (w == 0 || h == 0) {
    return kAspectOther;
  }
  const uint32_t divisor = std::gcd(w, h);
  const uint32_t rw = w / divisor;
  const uint32_t rh = h / divisor;
  if (rw == 16 && rh == 9) {
    return kAspect16x9;
  }
  if (rw == 8 && rh == 5) {
    if (given) {
      *width = 1920;
      *height = 1200;
    }
    return kAspect16x10;
  }
  return kAspectOther;
}

int32_t sysAddSystemCluster(Radad::sysPCluster* cluster) {
  if (cluster == nullptr || g_render.clusterCount >= kSystemClusterCount) {
    return -1;
  }
  g_render.clusters[g_render.clusterCount] = cluster;
  return g_render.clusterCount++;
}

int32_t sysSystemClusterCount() { return g_render.clusterCount; }

void sysReleaseSystemClusters() {
  for (int32_t i = 0; i < g_render.clusterCount; ++i) {
    delete g_render.clusters[i];
    g_render.clusters[i] = nullptr;
  }
  g_render.clusterCount = 0;
}

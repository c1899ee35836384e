// Texture clusters shared by name: acquiring a cluster whose name is listed
// already hands out the listed one with its count raised; the last release
// destroys it.
#pragma once

#include <cstdint>

#include "system/model/sys_pcluster.h"

class CTextureCluster : public Radad::sysPCluster {
public:
  static constexpr int32_t kNameSize = 128; // the last 127 characters of the path

  // Loads a cluster from a memory image (the cluster wrapper's load from
  // memory); 0 or an error code.
  using MemoryLoader = uint32_t (*)(Radad::sysPCluster* cluster, const void* image, int64_t size, const char* name);

  // The listed cluster named by the path's last 127 characters with its count
  // raised, or a new one loaded from image and listed with count 1. 0, 13 when
  // memory is out, or the load's error (the new cluster is destroyed then).
  static uint32_t acquire(CTextureCluster** out, const void* image, int64_t size, const char* path);
  // Lowers the listed cluster's count; at 0 unlinks, clears and destroys it.
  // False when the cluster is not listed.
  static bool release(CTextureCluster* cluster);
  // release of the listed cluster carrying the same name as cluster.
  static bool releaseByName(CTextureCluster* cluster);
  // The listed cluster with the name of path, or null.
  static CTextureCluster* find(const char* path);
  // Number of listed clusters.
  static int32_t listedCount();
  // Replaces the load from memory (null: the cluster wrapper's, which reports
  // not found until the cluster loader exists).
  static void setMemoryLoader(MemoryLoader loader);

  // name = the last 127 characters of path; the name pointer follows it.
  void setName(const char* path);
  const char* name() const { return m_name; }
  int32_t referenceCount() const { return m_referenceCount; }

private:
  CTextureCluster() = default;
  ~CTextureCluster() = default;
  static void destroy(CTextureCluster* cluster);

  char m_name[kNameSize] = {};
  const char* m_namePointer = nullptr;
  CTextureCluster* m_previous = nullptr;
  CTextureCluster* m_next = nullptr;
  int32_t m_referenceCount = 0;
  bool m_fromSystemHeap = false;
};

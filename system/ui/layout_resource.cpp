#include "system/ui/layout_resource.h"

#include <cstring>

#include "system/file/offs3.h"

bool CLayoutResource::load(const void* image, int64_t size, int32_t heap, int32_t tag) {
  if (image == nullptr || !isOffs3Data(image, size))
    return false;
  std::memset(m_head, 0, sizeof m_head);
  std::memcpy(m_head, image, static_cast<size_t>(size < 8 ? size : 8));
  m_size = size;
  m_heap = heap;
  m_tag = tag;
  ++m_loadCount;
  m_loaded = true;
  return true;
}

void CLayoutResource::unload() {
  m_loaded = false;
  m_size = 0;
}

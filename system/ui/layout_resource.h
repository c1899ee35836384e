// A ".l2b" layout resource: one layout image (an OFS3 container) loaded into a
// resource slot that widgets draw from. Only the load is here so far: it checks
// the image and keeps what it was given, so the code that feeds the shared
// slots can be followed; nothing is parsed or drawn yet.
#pragma once

#include <cstdint>

class CLayoutResource {
public:
  CLayoutResource() = default;
  CLayoutResource(const CLayoutResource&) = delete;
  CLayoutResource& operator=(const CLayoutResource&) = delete;

  // Loads the layout image of size bytes (heap: the area for its copies, -1
  // the general one; tag: the caller's resource kind). False for a null image
  // or one that is not an OFS3 container; the slot then stays as it was.
  bool load(const void* image, int64_t size, int32_t heap, int32_t tag);
  // Forgets the loaded image.
  void unload();

  bool isLoaded() const { return m_loaded; }
  // What the last successful load was given (the image's first eight bytes are
  // kept, the caller's buffer may go right after the load).
  int32_t loadCount() const { return m_loadCount; }
  int64_t imageSize() const { return m_size; }
  const uint8_t* imageHead() const { return m_head; }
  int32_t heap() const { return m_heap; }
  int32_t tag() const { return m_tag; }

private:
  uint8_t m_head[8] = {};
  int64_t m_size = 0;
  int32_t m_heap = 0;
  int32_t m_tag = 0;
  int32_t m_loadCount = 0;
  bool m_loaded = false;
};

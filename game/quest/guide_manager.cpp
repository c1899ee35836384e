#include "game/quest/guide_manager.h"

#include <cstddef>

namespace Quest {

namespace {
CGuideManagerJob* g_instance = nullptr;

uint32_t readLe(const uint8_t* p, int32_t bytes) {
  uint32_t v = 0;
  for (int32_t i = bytes - 1; i >= 0; --i)
    v = (v << 8) | p[i];
  return v;
}
} // namespace

CGuideManagerJob::CGuideManagerJob() {
  if (g_instance == nullptr)
    g_instance = this;
}

CGuideManagerJob::~CGuideManagerJob() {
  if (g_instance == this)
    g_instance = nullptr;
}

CGuideManagerJob* CGuideManagerJob::instance() { return g_instance; }

void CGuideManagerJob::setRecords(const uint8_t* bytes, uint32_t size) {
  const uint32_t whole = bytes != nullptr ? size - size % kRecordSize : 0;
  m_records.assign(bytes, bytes + whole);
}

uint8_t CGuideManagerJob::type(int32_t index) const {
  return isValidIndex(index) ? m_records[static_cast<size_t>(index) * kRecordSize + 123] : 0;
}

uint16_t CGuideManagerJob::targetChrId(int32_t index) const {
  return isValidIndex(index) ? static_cast<uint16_t>(readLe(&m_records[static_cast<size_t>(index) * kRecordSize + 84], 2)) : 0;
}

uint16_t CGuideManagerJob::secondChrId(int32_t index) const {
  return isValidIndex(index) ? static_cast<uint16_t>(readLe(&m_records[static_cast<size_t>(index) * kRecordSize + 124], 2)) : 0;
}

uint32_t CGuideManagerJob::attackId(int32_t index) const {
  return isValidIndex(index) ? readLe(&m_records[static_cast<size_t>(index) * kRecordSize + 128], 4) : 0;
}

} // namespace Quest

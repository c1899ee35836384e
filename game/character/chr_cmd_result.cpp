#include "game/character/chr_cmd_result.h"

namespace ChrCreator {

bool _CChrBuf::reserve(int32_t n) {
  if (m_target == nullptr || n < 0)
    return false;
  m_target->assign(static_cast<size_t>(n), ChrHandle{});
  m_used = 0;
  return true;
}

bool _CChrBuf::append(const ChrHandle& handle) {
  if (m_target == nullptr || m_used >= m_target->size())
    return false;
  (*m_target)[m_used++] = handle;
  return true;
}

} // namespace ChrCreator

#include "engine/container/double_list.h"

namespace Radad {

void PSimpleDoubleList::unlinkAll(PSimpleDoubleListLink& head) {
  while (!head.isEmpty()) {
    head.m_next->unlink();
  }
}

} // namespace Radad

// The plain form of the attachment drain: the pending requests sorted by op
// (removes first, stable; sorted in place) and applied one by one to a keyed list. Tests
// compare the character's drain with it; the benchmark drains with it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/character/chr_base.h"

inline void applyAttachmentRequestsPlain(std::vector<CChrBase::AttachRequest>& requests,
                                         std::vector<CChrBase::AttachEntry>& list) {
  std::stable_sort(requests.begin(), requests.end(),
                   [](const CChrBase::AttachRequest& a, const CChrBase::AttachRequest& b) { return a.op < b.op; });
  for (const CChrBase::AttachRequest& r : requests) {
    if (r.op == CChrBase::kAttachOpRemove) {
      list.erase(std::remove_if(list.begin(), list.end(), [&](const CChrBase::AttachEntry& e) { return e.key == r.key; }),
                 list.end());
    } else if (r.op == CChrBase::kAttachOpAdd && list.size() < static_cast<size_t>(CChrBase::kAttachListSize)) {
      list.push_back(CChrBase::AttachEntry{r.key, r.value});
    }
  }
}

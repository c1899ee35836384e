// Character object demo: constructs N characters, prints their serials, the
// state of their status holders and their priority words in sorted order,
// destroys them in a shuffled order and reports the heap blocks left over.
// chr_object_demo [--chars N] [--seed S]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "game/character/chr_base.h"
#include "system/testsupport/alloc_counter.h"

int main(int argc, char** argv) {
  int32_t count = 64;
  uint32_t seed = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--chars") == 0)
      count = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--seed") == 0)
      seed = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
  }
  if (count <= 0 || count > 4096) {
    std::fprintf(stderr, "chr_object_demo: --chars takes 1 to 4096\n");
    return 1;
  }

  sysTestAllocCounter counter;
  std::vector<std::unique_ptr<CChrBase>> chars;
  for (int32_t i = 0; i < count; ++i) {
    chars.push_back(std::make_unique<CChrBase>());
    // Owner peer i % 4, key flag on every third, chara id i + 1.
    const uint32_t key = static_cast<uint32_t>(i % 4) | (i % 3 == 0 ? 0x4000u : 0u) |
                         static_cast<uint32_t>(i + 1) << 16;
    chars.back()->setKeyDefault(key);
  }
  const int64_t heapBlocks = counter.heapAllocations();

  std::printf("serials:");
  for (const auto& c : chars)
    std::printf(" %u", c->getChrSerial());
  std::printf("\n");

  // The holders of the first character (all are built alike).
  const CChrBase& first = *chars.front();
  int32_t empty = 0, disabled = 0;
  std::printf("holders:");
  for (int32_t id = 0; id < CChrBase::kStatusCount; ++id) {
    const CChrStatus* s = first.getStatus(id);
    if (s == nullptr) {
      std::printf(" %d:empty", id);
      ++empty;
    } else if (!s->isEnabled()) {
      std::printf(" %d:disabled", id);
      ++disabled;
    }
  }
  std::printf(" (%d empty, %d disabled, %d enabled)\n", empty, disabled,
              CChrBase::kStatusCount - empty - disabled);

  std::vector<CChrBase*> order;
  for (const auto& c : chars)
    order.push_back(c.get());
  std::sort(order.begin(), order.end(), [](const CChrBase* a, const CChrBase* b) { return a->priorityWord < b->priorityWord; });
  std::printf("priority words:\n");
  for (const CChrBase* c : order)
    std::printf("  %08x key %08x\n", c->priorityWord, c->chrKey);

  std::mt19937 rng(seed);
  std::shuffle(chars.begin(), chars.end(), rng);
  while (!chars.empty())
    chars.pop_back();

  const int64_t leftover = counter.heapAllocations() - counter.heapFrees();
  std::printf("heap blocks: %lld allocated with the characters (%d heap statuses and 11 timed parameters each), %lld left after destruction\n",
              static_cast<long long>(heapBlocks), 7, static_cast<long long>(leftover));
  return leftover == 0 ? 0 : 2;
}

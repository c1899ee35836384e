// The dispatcher against a plain model of the main list on long random traces.
//
// The model keeps the main list as a vector in list order and dispatches with
// the walk the scheduler is defined by: from the caller's successor, wrapping to
// the head, skipping suspended blocks and counting waits down. Micro-threads and
// model blocks act from the same script (a hash of seed, id and run number):
// wait, create, kill, suspend or resume another, end, suspend or resume all.
// Between rounds the main thread creates, kills, suspends and resumes. Both sides
// write the same log; the order of runs, the ids handed out and the exit
// callbacks must agree entry by entry, and so must the lists afterwards.
#include "system/mt/mt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/os/os.h"

namespace {

enum class Act { Wait, Create, Kill, Suspend, Resume, End, Exit, KillSelf, SuspendOthers, ResumeAll };

struct Step {
  Act act = Act::Wait;
  int32_t frames = 0;     // the MtWait that follows (Wait, Create, Kill, ...)
  uint16_t priority = 0;  // Create
  bool exempt = false;    // Create
  uint32_t pick = 0;      // Kill, Suspend, Resume: index among the other blocks
};

uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// What a micro-thread does on its run-th resumption.
Step scriptStep(uint64_t seed, int32_t id, int32_t run) {
  uint64_t h = mix(seed ^ mix(static_cast<uint64_t>(id) * 0x100000001ull + static_cast<uint64_t>(run)));
  Step step;
  const uint32_t roll = static_cast<uint32_t>(h % 100);
  h = mix(h);
  static const int32_t kFrames[] = {0, 1, 1, 2, 3, 5};
  step.frames = kFrames[h % 6];
  step.priority = static_cast<uint16_t>((h >> 8) % 6);
  step.exempt = ((h >> 16) % 5) == 0;
  step.pick = static_cast<uint32_t>(h >> 32);
  if (roll < 60) step.act = Act::Wait;
  else if (roll < 70) step.act = Act::Create;
  else if (roll < 74) step.act = Act::Kill;
  else if (roll < 79) step.act = Act::Suspend;
  else if (roll < 86) step.act = Act::Resume;
  else if (roll < 91) step.act = Act::End;
  else if (roll < 93) step.act = Act::Exit;
  else if (roll < 94) step.act = Act::KillSelf;
  else if (roll < 96) step.act = Act::SuspendOthers;
  else step.act = Act::ResumeAll;
  return step;
}

// ------------------------------------------------------------------ the model

struct ModelBlock {
  int32_t id = 0;
  uint16_t priority = 0;
  uint16_t wait = 0;
  uint32_t flags = 0;
  int32_t runs = 0;
};

class Model {
public:
  explicit Model(uint64_t seed) : m_seed(seed) { m_list.push_back(ModelBlock{0, 0, 0, kMtAlive | kMtThreadContext | kMtExempt, 0}); }

  int32_t create(uint16_t priority, bool exempt) {
    ModelBlock block;
    block.id = m_nextId++;
    block.priority = priority;
    block.flags = kMtAlive | (exempt ? kMtExempt : 0u);
    if (m_suspendLevel > 0 && !exempt) {
      block.flags |= kMtSuspended;
    }
    size_t at = 1;
    while (at < m_list.size() && m_list[at].priority <= priority) {
      ++at;
    }
    m_list.insert(m_list.begin() + static_cast<std::ptrdiff_t>(at), block);
    return block.id;
  }
  // The blocks other than the head and the one with id self, in list order.
  std::vector<int32_t> others(int32_t self) const {
    std::vector<int32_t> ids;
    for (size_t i = 1; i < m_list.size(); ++i) {
      if (m_list[i].id != self) ids.push_back(m_list[i].id);
    }
    return ids;
  }
  void release(int32_t id) { m_list.erase(m_list.begin() + static_cast<std::ptrdiff_t>(indexOf(id))); }
  ModelBlock& block(int32_t id) { return m_list[indexOf(id)]; }
  int32_t suspendOthers(int32_t keep) {
    int32_t visited = 0;
    if (m_suspendLevel == 0) {
      for (size_t i = 1; i < m_list.size(); ++i) {
        ++visited;
        if (m_list[i].id != keep && (m_list[i].flags & kMtExempt) == 0) m_list[i].flags |= kMtSuspended;
      }
    }
    ++m_suspendLevel;
    return visited;
  }
  int32_t resumeAll() {
    if (m_suspendLevel <= 0 || --m_suspendLevel > 0) return 0;
    for (size_t i = 1; i < m_list.size(); ++i) m_list[i].flags &= ~kMtSuspended;
    return static_cast<int32_t>(m_list.size() - 1);
  }

  // One dispatch round from the head, acting out each block's script.
  void round(int32_t number, std::vector<std::string>& log) {
    int32_t p = 0;
    int32_t frames = 0;
    for (;;) {
      const size_t pi = indexOf(p);
      size_t qi = pi;
      bool found = false;
      for (;;) {
        qi = qi + 1 == m_list.size() ? 0 : qi + 1;
        if (qi == pi) break;
        ModelBlock& q = m_list[qi];
        if ((q.flags & kMtSuspended) != 0) continue;
        if (q.wait == 0 || --q.wait == 0) {
          found = true;
          break;
        }
      }
      int32_t q;
      if (!found) {
        if (p == 0) return;  // nothing runnable: the round ends at once
        q = p;                // the caller simply continues
      } else {
        m_list[pi].wait = static_cast<uint16_t>(frames);
        q = m_list[qi].id;
        const bool pEnded = (m_list[pi].flags & kMtEnded) != 0;
        if (pEnded) release(p);  // released by the context that resumes
        if (q == 0) return;
      }
      ModelBlock& self = block(q);
      const Step step = scriptStep(m_seed, q, self.runs++);
      log.push_back("r" + std::to_string(number) + ":" + std::to_string(q));
      p = q;
      frames = step.frames;
      switch (step.act) {
        case Act::Wait: break;
        case Act::Create: log.push_back("c" + std::to_string(create(step.priority, step.exempt))); break;
        case Act::Kill:
        case Act::Suspend:
        case Act::Resume: {
          const std::vector<int32_t> ids = others(q);
          if (ids.empty()) break;
          const int32_t target = ids[step.pick % ids.size()];
          if (step.act == Act::Kill) {
            log.push_back("k" + std::to_string(target));
            release(target);
          } else if (step.act == Act::Suspend) {
            block(target).flags |= kMtSuspended;
          } else {
            block(target).flags &= ~kMtSuspended;
          }
          break;
        }
        case Act::End:
        case Act::Exit:
        case Act::KillSelf:
          log.push_back("x" + std::to_string(q));
          block(q).flags |= kMtEnded;
          frames = 0;
          break;
        case Act::SuspendOthers: log.push_back("so" + std::to_string(suspendOthers(q))); break;
        case Act::ResumeAll: log.push_back("ra" + std::to_string(resumeAll())); break;
      }
    }
  }

  const std::vector<ModelBlock>& list() const { return m_list; }

private:
  size_t indexOf(int32_t id) const {
    for (size_t i = 0; i < m_list.size(); ++i) {
      if (m_list[i].id == id) return i;
    }
    ADD_FAILURE() << "model has no block " << id;
    return 0;
  }

  uint64_t m_seed;
  std::vector<ModelBlock> m_list;
  int32_t m_nextId = 1;
  int32_t m_suspendLevel = 0;
};

// ------------------------------------------------------ the real micro-threads

uint64_t g_seed = 0;
int32_t g_round = 0;
std::vector<std::string>* g_log = nullptr;

void logExit(MTCB* block) { g_log->push_back("x" + std::to_string(block->id)); }

std::vector<int32_t> realOthers(int32_t self) {
  std::vector<int32_t> ids;
  for (MTCB* b = MtGetList(0)->next; b != nullptr; b = b->next) {
    if (b->id != self) ids.push_back(b->id);
  }
  return ids;
}

void scripted(MTCB* block);

MTCB* createScripted(uint16_t priority, bool exempt) {
  MTCB* block = MtCreate(scripted, "trace", 0, priority, exempt ? kMtExempt : 0u, 0);
  if (block != nullptr) {
    block->exitCallback = logExit;
  }
  return block;
}

void scripted(MTCB* block) {
  const int32_t id = block->id;
  for (int32_t run = 0;; ++run) {
    const Step step = scriptStep(g_seed, id, run);
    g_log->push_back("r" + std::to_string(g_round) + ":" + std::to_string(id));
    switch (step.act) {
      case Act::Wait: break;
      case Act::Create: {
        MTCB* made = createScripted(step.priority, step.exempt);
        g_log->push_back("c" + std::to_string(made != nullptr ? made->id : -1));
        break;
      }
      case Act::Kill:
      case Act::Suspend:
      case Act::Resume: {
        const std::vector<int32_t> ids = realOthers(id);
        if (ids.empty()) break;
        const int32_t target = ids[step.pick % ids.size()];
        if (step.act == Act::Kill) {
          g_log->push_back("k" + std::to_string(target));
          MtKill(target);
        } else if (step.act == Act::Suspend) {
          MtSuspend(target);
        } else {
          MtResume(target);
        }
        break;
      }
      case Act::End: return;
      case Act::Exit: MtExit(); break;
      case Act::KillSelf: MtKill(kMtCurrentId); break;
      case Act::SuspendOthers: g_log->push_back("so" + std::to_string(MtSuspendOthers(id))); break;
      case Act::ResumeAll: g_log->push_back("ra" + std::to_string(MtResumeAll())); break;
    }
    MtWait(step.frames);
  }
}

// Reports the first entry where the two logs part, with a little context.
void expectSameLog(const std::vector<std::string>& model, const std::vector<std::string>& real, uint64_t seed) {
  const size_t common = std::min(model.size(), real.size());
  for (size_t i = 0; i < common; ++i) {
    if (model[i] != real[i]) {
      std::string context;
      for (size_t j = i >= 5 ? i - 5 : 0; j < i; ++j) context += model[j] + " ";
      ADD_FAILURE() << "seed " << seed << ": entry " << i << " is " << real[i] << ", the model has " << model[i]
                    << " (after " << context << ")";
      return;
    }
  }
  EXPECT_EQ(model.size(), real.size()) << "seed " << seed;
}

class MtTraceTest : public ::testing::TestWithParam<uint64_t> {
protected:
  void SetUp() override { MtInit(); }
  void TearDown() override {
    MTCB* head = MtGetList(0);
    while (head->next != nullptr) {
      MtRelease(head->next);
    }
    MtTerm();
    g_log = nullptr;
  }
};

TEST_P(MtTraceTest, DispatchFollowsThePlainWalk) {
  const uint64_t seed = GetParam();
  g_seed = seed;
  std::vector<std::string> realLog;
  std::vector<std::string> modelLog;
  g_log = &realLog;
  Model model(seed);
  std::mt19937_64 random(seed);

  for (int32_t number = 1; number <= 1500; ++number) {
    // The main thread's own changes between rounds, aimed through the model's
    // list order (the real list must have the same order for the logs to agree).
    const int32_t changes = static_cast<int32_t>(random() % 4);
    for (int32_t c = 0; c < changes; ++c) {
      const std::vector<int32_t> ids = model.others(0);
      const uint32_t roll = static_cast<uint32_t>(random() % 100);
      const uint32_t pick = static_cast<uint32_t>(random());
      const bool few = ids.size() < 24;
      if (roll < (few ? 70u : 25u)) {
        const auto priority = static_cast<uint16_t>(random() % 6);
        const bool exempt = random() % 6 == 0;
        const int32_t expected = model.create(priority, exempt);
        modelLog.push_back("c" + std::to_string(expected));
        MTCB* made = createScripted(priority, exempt);
        realLog.push_back("c" + std::to_string(made != nullptr ? made->id : -1));
      } else if (!ids.empty() && roll < 70) {
        const int32_t target = ids[pick % ids.size()];
        modelLog.push_back("k" + std::to_string(target));
        model.release(target);
        realLog.push_back("k" + std::to_string(target));
        MtKill(target);
      } else if (!ids.empty() && roll < 85) {
        const int32_t target = ids[pick % ids.size()];
        model.block(target).flags |= kMtSuspended;
        MtSuspend(target);
      } else if (!ids.empty()) {
        const int32_t target = ids[pick % ids.size()];
        model.block(target).flags &= ~kMtSuspended;
        MtResume(target);
      }
    }
    g_round = number;
    model.round(number, modelLog);
    MtWait(0);
    if (::testing::Test::HasFailure()) {
      break;
    }
  }
  expectSameLog(modelLog, realLog, seed);

  // The lists end alike: ids in order, suspension and wait counts.
  std::vector<std::string> modelList;
  for (const ModelBlock& b : model.list()) {
    modelList.push_back(std::to_string(b.id) + "/" + std::to_string(b.wait) + "/" +
                        std::to_string(b.flags & (kMtSuspended | kMtExempt)));
  }
  std::vector<std::string> realList;
  for (MTCB* b = MtGetList(0); b != nullptr; b = b->next) {
    realList.push_back(std::to_string(b->id) + "/" + std::to_string(b->wait) + "/" +
                       std::to_string(b->flags & (kMtSuspended | kMtExempt)));
  }
  EXPECT_EQ(modelList, realList);
  EXPECT_GT(modelLog.size(), 6000u) << "the trace should be long";
}

INSTANTIATE_TEST_SUITE_P(Seeds, MtTraceTest, ::testing::Values(1u, 2u, 3u, 0xC0FFEEu, 20240611u));

}  // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "game/ai/hate_manager.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"
#include "game/data/testsupport/recording_pool.h"
#include "game/techrec/tr_playback.h"

namespace {

// A character that records what the frame asked of it.
class FrameChr : public CChrBase {
public:
  FrameChr(CChrBase** cell, uint32_t key) {
    holderCell = cell;
    *cell = this;
    setKeyDefault(key);
    if (CChrStatic* table = CChrStatic::instance()) {
      m_slot = table->registerChr(this, key, 0);
      serial = m_slot >= 0 ? table->handleSerial(m_slot) : -1;
    }
  }
  ~FrameChr() override {
    joinJob();
    if (CChrStatic* table = CChrStatic::instance(); table != nullptr && m_slot >= 0)
      if (const CChrStaticSlot* s = table->slot(m_slot); s != nullptr && s->chr == this)
        table->releaseChr(m_slot, s->serial);
    *holderCell = nullptr;
  }

  void updateMain() override { ++runs[1]; }
  void updateMove() override { ++runs[2]; }
  void updateMapCollision() override { ++runs[3]; }
  void updateChrCollision() override { ++runs[4]; }
  void updateLate() override { ++runs[5]; }
  void updatePre() override {
    ++runs[0];
    CChrBase::updatePre();
  }
  void updateDrawState() override { ++drawStates; }
  // The frame thread resets the model set only after the pre-update joined.
  void resetModelSet() override {
    EXPECT_EQ(jobPhase(), 0);
    ++modelResets;
  }
  void applyTeamEffect(int32_t id) override { applied.push_back(id); }
  void restoreMember(int32_t index) override { restored.push_back(index); }
  bool requestArrangementWithdraw(int32_t mode) override {
    withdraws.push_back(mode);
    return false;
  }
  void updateCollectionQueries(uint8_t) override { ++collectionQueries; }
  void flushPendingEffects() override { ++flushes; }

  int32_t runs[6] = {};
  int32_t drawStates = 0;
  int32_t modelResets = 0;
  int32_t collectionQueries = 0;
  int32_t flushes = 0;
  std::vector<int32_t> applied;
  std::vector<int32_t> restored;
  std::vector<int32_t> withdraws;

private:
  int32_t m_slot = -1;
};

class CountingController final : public CChrControllerBase {
public:
  explicit CountingController(int32_t kind) : CChrControllerBase(kind) {}
  void update(CChrBase&) override { ++updates; }
  int32_t updates = 0;
};

constexpr uint32_t kFalling = 0x5u;  // evaluated, held last frame, not now
constexpr uint32_t kHolding = 0x7u;

class ChrFrame : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(pool.initialized());
    previousTeams = CTeamManager::install(&teams);
    previousHate = CHateManager::install(&hate);
    trClearPlaybackAssigns();
    pool.tagger = [this](const Radad::PThreadPoolJob* job) {
      for (const auto& chr : chars)
        if (chr->getJob() == job)
          return static_cast<int32_t>(chr->jobPhase());
      return -1;
    };
  }
  void TearDown() override {
    pool.tagger = nullptr;
    chars.clear();
    CTeamManager::install(previousTeams);
    CHateManager::install(previousHate);
  }

  FrameChr& add(uint16_t charaId, bool late = false) {
    chars.push_back(std::make_unique<FrameChr>(&cells[chars.size()], CChrKey::make(0, 0, charaId).value));
    if (late)
      chars.back()->keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
    EXPECT_TRUE(manager.insertChr(chars.back().get()));
    return *chars.back();
  }

  // One frame in the order the game main drives it (the render-time start of
  // phase 1 included at its start).
  void frame() {
    pool.beginFrame();
    manager.startFrameUpdate(&pool, true);
    pool.kick();
    manager.startPhase1Late(&pool);
    manager.waitPhase1(&pool);
    manager.startPreUpdate(&pool);
    manager.resetModelSets();
    manager.waitPreUpdate(&pool);
    manager.startPhase2(&pool);
    manager.pickNearChrs();
    manager.waitPhase2(&pool);
    manager.startPhase3(&pool);
    manager.waitPhase3(&pool);
    manager.postUpdate();
    manager.startPhase4(&pool);
    manager.waitPhase4(true);
    manager.waitPhase4(false);
    manager.startPhase5(&pool);
    manager.waitPhase5(&pool);
  }

  CChrStatic table;
  CTeamManager teams;
  CTeamManager* previousTeams = nullptr;
  CHateManager hate;
  CHateManager* previousHate = nullptr;
  RecordingPool pool{RecordingPool::Mode::Inline};
  CChrManagerCm manager;
  CChrBase* cells[CChrManagerCm::kMaxChrs] = {};
  std::vector<std::unique_ptr<FrameChr>> chars;
};

TEST_F(ChrFrame, EveryJobIsJoinedInItsFrame) {
  struct Case {
    int32_t count;
    int32_t lateEvery;  // every n-th character has the key flag (0: none)
  };
  for (const Case c : {Case{6, 3}, Case{5, 0}, Case{4, 2}, Case{1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.count << " " << c.lateEvery);
    chars.clear();
    pool.clear();
    for (int32_t i = 0; i < c.count; ++i)
      add(static_cast<uint16_t>(10 + i), c.lateEvery > 0 && i % c.lateEvery == 0);
    manager.setPlayer(chars.back().get());
    for (int32_t f = 0; f < 3; ++f)
      frame();

    // Submits and joins of a job pair up within one frame; a body starts
    // only after the previous body of every character was joined.
    std::map<const Radad::PThreadPoolJob*, std::pair<int32_t, int32_t>> pending;  // frame, tag
    int32_t lastSubmittedTag = -1;
    bool lateSeen = false;
    for (const RecordingPool::Record& r : pool.records()) {
      if (r.event == RecordingPool::Event::SubmitLocked) {
        ASSERT_EQ(pending.count(r.job), 0u) << "submitted twice without a join";
        if (r.tag != lastSubmittedTag) {
          for (const auto& [job, p] : pending) {
            EXPECT_EQ(p.second, lastSubmittedTag) << "a body began before the previous one was joined";
          }
        }
        // Phase 1 of key-flag characters is submitted after every other one.
        const FrameChr* owner = nullptr;
        for (const auto& chr : chars)
          if (chr->getJob() == r.job)
            owner = chr.get();
        ASSERT_NE(owner, nullptr);
        if (r.tag == 1) {
          if (owner->isKeyFlagSet(CChrBase::kKeyFlagLatePhase1)) {
            lateSeen = true;
          } else {
            EXPECT_FALSE(lateSeen);
          }
        } else {
          lateSeen = false;
        }
        lastSubmittedTag = r.tag;
        pending[r.job] = {r.frame, r.tag};
      } else if (r.event == RecordingPool::Event::Join) {
        auto it = pending.find(r.job);
        ASSERT_NE(it, pending.end());
        EXPECT_EQ(it->second.first, r.frame) << "joined in another frame";
        EXPECT_EQ(it->second.second, r.tag);
        pending.erase(it);
      }
    }
    EXPECT_TRUE(pending.empty());
    for (const auto& chr : chars) {
      EXPECT_EQ(chr->jobPhase(), 0);
      EXPECT_EQ(chr->runs[0], 3);
      EXPECT_EQ(chr->drawStates, 3);
      EXPECT_EQ(chr->modelResets, 3);
      for (int32_t p = 1; p <= 5; ++p)
        EXPECT_EQ(chr->runs[p], 3) << p;
      // Collection queries run around phase 5 (twice a frame), effects after it.
      EXPECT_EQ(chr->collectionQueries, 6);
      EXPECT_EQ(chr->flushes, 3);
    }
  }
}

TEST_F(ChrFrame, PhaseFourStartsWithThePlayerAndTheWindowAndMarksRotate) {
  for (int32_t i = 0; i < 12; ++i)
    add(static_cast<uint16_t>(20 + i));
  manager.setPlayer(chars[7].get());
  chars[3]->aiUnit = nullptr;
  frame();
  const std::vector<RecordingPool::Record> records = pool.records();
  for (const RecordingPool::Record& r : records) {
    if (r.event == RecordingPool::Event::SubmitLocked && r.tag == 4) {
      EXPECT_EQ(r.job, chars[7]->getJob());
      break;
    }
  }
  // The window covers 5 characters a frame and moves on by 5.
  std::vector<int32_t> marked;
  for (int32_t f = 0; f < 3; ++f) {
    int32_t n = 0;
    for (int32_t i = 0; i < 12; ++i)
      if (manager.at(i)->windowMark != 0) {
        ++n;
        marked.push_back(i);
      }
    EXPECT_EQ(n, 5);
    frame();
  }
  EXPECT_EQ(marked, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 10, 11}));
  // Pair marks go to two consecutive characters a frame (no controller here).
  int32_t pairs = 0;
  for (int32_t i = 0; i < 12; ++i)
    pairs += manager.at(i)->pairMark;
  EXPECT_EQ(pairs, 2);
}

// A pool whose batch is always full.
class RefusingPool final : public Radad::PThreadPool {
public:
  uint32_t workerMain(Radad::PThreadPoolWorker*) override { return 0; }
  Radad::PResult initialize() override { return Radad::kResultOk; }
  void terminate() override {}
  Radad::PResult addJob(Radad::PThreadPoolJob*) override { return kFull; }
  Radad::PResult addJobLocked(Radad::PThreadPoolJob*) override { return kFull; }
  void kick() override {}
  void waitForJob(Radad::PThreadPoolJob*) override { ++waits; }
  static constexpr Radad::PResult kFull = 14;
  int32_t waits = 0;
};

TEST_F(ChrFrame, ARefusedSubmitRunsTheBodyHereAndLeavesNothingToJoin) {
  RefusingPool refusing;
  FrameChr& chr = add(1);
  EXPECT_EQ(chr.submitPhase3(&refusing), RefusingPool::kFull);
  EXPECT_EQ(chr.runs[3], 1);
  EXPECT_EQ(chr.jobPhase(), 0);
  EXPECT_EQ(chr.submitPreUpdateJob(&refusing), RefusingPool::kFull);
  EXPECT_EQ(chr.runs[0], 1);
  chr.waitJob();
  EXPECT_EQ(refusing.waits, 0);
  // The job takes the next body as usual.
  EXPECT_EQ(chr.submitPhase4(&pool), Radad::kResultOk);
  EXPECT_EQ(chr.jobPhase(), 4);
  chr.waitJob();
  EXPECT_EQ(chr.runs[4], 1);
  EXPECT_EQ(chr.jobPhase(), 0);
}

// The marks of each frame: the solo-marked character (-1: none) and the pair-marked ones.
struct Marks {
  int32_t solo = -1;
  std::vector<int32_t> pair;
  bool operator==(const Marks&) const = default;
};

TEST_F(ChrFrame, RotationMarksFollowTheTracerOrderAndTheProbeCandidates) {
  struct Setup {
    int32_t tracerOrder;  // -1: no AI tracer
    bool humanoid;
    int32_t controllerKind;  // -1: none
  };
  struct Case {
    const char* name;
    std::vector<Setup> chrs;
    std::vector<Marks> frames;
  };
  const Setup npc{-1, false, -1};
  const std::vector<Case> cases = {
      {"solo in tracer order, pairs rotate",
       {{30, true, -1}, {10, true, -1}, {-1, false, -1}, {20, true, -1}, npc, npc, npc},
       {{1, {2, 4}}, {3, {5, 6}}, {0, {2, 4}}, {1, {5, 6}}}},
      {"one tracer every frame, one probe candidate twice",
       {{5, false, -1}},
       {{0, {0}}, {0, {0}}, {0, {0}}}},
      {"no candidates: no marks",
       {{-1, true, -1}, {-1, true, 2}},
       {{-1, {}}, {-1, {}}}},
      {"player, chain and script controllers are not probed",
       {{-1, false, CChrControllerBase::kKindPlayer}, {-1, false, CChrControllerBase::kKindChain},
        {-1, false, CChrControllerBase::kKindScript}, {-1, false, CChrControllerBase::kKindEnemy}, npc},
       {{-1, {3, 4}}, {-1, {3, 4}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chars.clear();
    std::vector<std::unique_ptr<CountingController>> controllers;
    for (size_t i = 0; i < c.chrs.size(); ++i) {
      const Setup& setup = c.chrs[i];
      FrameChr& chr = add(static_cast<uint16_t>(60 + i));
      if (setup.tracerOrder >= 0) {
        chr.aiUnit = new CAiTracer(false);
        chr.aiUnit->orderValue = setup.tracerOrder;
      }
      chr.humanModel = setup.humanoid;
      if (setup.controllerKind >= 0) {
        controllers.push_back(std::make_unique<CountingController>(setup.controllerKind));
        chr.controller = controllers.back().get();
      }
    }
    std::vector<Marks> seen;
    for (size_t f = 0; f < c.frames.size(); ++f) {
      frame();
      Marks m;
      for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i]->soloMark != 0)
          m.solo = static_cast<int32_t>(i);
        if (chars[i]->pairMark != 0)
          m.pair.push_back(static_cast<int32_t>(i));
      }
      seen.push_back(m);
    }
    for (size_t f = 0; f < seen.size(); ++f) {
      EXPECT_EQ(seen[f].solo, c.frames[f].solo) << "frame " << f;
      EXPECT_EQ(seen[f].pair, c.frames[f].pair) << "frame " << f;
    }
    for (const auto& chr : chars)
      chr->controller = nullptr;
  }
}

// A frame without candidates marks nobody and keeps both cursors where they were.
TEST_F(ChrFrame, AFrameWithoutCandidatesKeepsTheRotation) {
  for (int32_t i = 0; i < 3; ++i) {
    FrameChr& chr = add(static_cast<uint16_t>(40 + i));
    chr.aiUnit = new CAiTracer(false);
    chr.aiUnit->orderValue = i;
  }
  frame();  // solo 0, pair 0 and 1
  EXPECT_EQ(chars[0]->soloMark, 1);
  CAiTracer* held[3];
  for (int32_t i = 0; i < 3; ++i) {
    held[i] = chars[static_cast<size_t>(i)]->aiUnit;
    chars[static_cast<size_t>(i)]->aiUnit = nullptr;
    chars[static_cast<size_t>(i)]->humanModel = true;
  }
  frame();
  for (const auto& chr : chars) {
    EXPECT_EQ(chr->soloMark, 0);
    EXPECT_EQ(chr->pairMark, 0);
  }
  for (int32_t i = 0; i < 3; ++i) {
    chars[static_cast<size_t>(i)]->aiUnit = held[i];
    chars[static_cast<size_t>(i)]->humanModel = false;
  }
  frame();  // solo 1, pair 2 and 0
  EXPECT_EQ(chars[1]->soloMark, 1);
  EXPECT_EQ(chars[0]->soloMark + chars[2]->soloMark, 0);
  EXPECT_EQ(chars[2]->pairMark, 1);
  EXPECT_EQ(chars[0]->pairMark, 1);
  EXPECT_EQ(chars[1]->pairMark, 0);
}

TEST_F(ChrFrame, AreaBoxesTakeAPointOnTheirFaces) {
  CAreaBoxSet boxes;
  ASSERT_TRUE(boxes.addBox(float4{2, 0, 2, 0}, float4{-2, 3, -2, 0}));  // corners in any order
  EXPECT_TRUE(boxes.contains(float4{2, 0.1f, 0, 1}));
  EXPECT_FALSE(boxes.contains(float4{2.01f, 0.1f, 0, 1}));
  EXPECT_FALSE(boxes.contains(float4{0, 3.5f, 0, 1}));
  for (int32_t i = 1; i < CAreaBoxSet::kMaxBoxes; ++i)
    ASSERT_TRUE(boxes.addBox(float4{}, float4{}));
  EXPECT_FALSE(boxes.addBox(float4{}, float4{}));
}

TEST_F(ChrFrame, AfterBattleAbilitiesOnAFallingEdge) {
  struct Case {
    std::vector<int32_t> conditions;
    uint32_t word;
    std::vector<int32_t> applied;
  };
  const Case cases[] = {
      {{213, 185}, kFalling, {185}},    {{187, 195}, kFalling, {195}},  {{377}, kFalling, {377}},
      {{377, 378}, kFalling, {377, 378}}, {{378}, kFalling, {}},        {{186, 377, 378}, kFalling, {186}},
      {{185}, kHolding, {}},            {{185}, 0x1u, {}},             {{185}, 0x4u, {}},
  };
  FrameChr& chr = add(5);
  for (const Case& c : cases) {
    chr.buff.baseConditions.reset();
    chr.buff.rebuildConditions();
    for (int32_t id : c.conditions)
      chr.setCondition(id);
    chr.applied.clear();
    chr.hateTargetFlags = c.word;
    chr.updatePre();
    EXPECT_EQ(chr.applied, c.applied) << c.word;
  }
}

TEST_F(ChrFrame, ATeamsFallingEdgeReachesEveryMemberAndTheOwnWordEndsThePlayback) {
  FrameChr& a = add(1);
  FrameChr& b = add(2);
  FrameChr& loner = add(3);
  CTeamBase team;
  team.id = 11;
  team.leaderIndex = team.addMember(&a);
  team.addMember(&b);
  ASSERT_TRUE(teams.registerTeam(&team));
  a.teamId = b.teamId = 11;
  for (FrameChr* c : {&a, &b, &loner})
    c->setCondition(185);
  team.hateTargetFlags = kFalling;
  loner.hateTargetFlags = kHolding;
  a.hateTargetFlags = kHolding;  // a member's own word does not count while it has a team
  for (FrameChr* c : {&a, &b, &loner})
    c->updatePre();
  EXPECT_EQ(a.applied, std::vector<int32_t>{185});
  EXPECT_EQ(b.applied, std::vector<int32_t>{185});
  EXPECT_TRUE(loner.applied.empty());
  EXPECT_EQ(trPlaybackAssignCount(), 0);

  // The playback follows the character's own word only.
  b.hateTargetFlags = kFalling;
  team.hateTargetFlags = 0;
  b.updatePre();
  TR_PLAYBACK_ASSIGN assigns[2];
  ASSERT_EQ(trCopyPlaybackAssigns(assigns, 2), 1);
  EXPECT_EQ(assigns[0].recordingId, 0);
  EXPECT_EQ(assigns[0].handle.get(), &b);
  EXPECT_EQ(b.applied, std::vector<int32_t>{185});
}

TEST_F(ChrFrame, RevivedMembersAreRestoredInOrderAndAlwaysConsumed) {
  FrameChr& owner = add(1);
  owner.markMemberRevived(3);
  owner.markMemberRevived(1);
  owner.markMemberRevived(9);  // not a member index: ignored
  owner.updatePre();
  EXPECT_TRUE(owner.restored.empty());  // no member entry in use
  EXPECT_EQ(owner.revivedMembers.load(), 0u);
  owner.memberEntries[5].attachId = 2;
  owner.markMemberRevived(7);
  owner.markMemberRevived(0);
  owner.updatePre();
  EXPECT_EQ(owner.restored, (std::vector<int32_t>{0, 7}));
  EXPECT_EQ(owner.revivedMembers.load(), 0u);
}

TEST_F(ChrFrame, BuffRefreshArrangementWithdrawAndTheHuggingNpc) {
  FrameChr& chr = add(1);
  chr.buffRefreshRequest = 1;
  chr.updatePre();
  EXPECT_EQ(chr.buffRefreshRequest, 0);
  EXPECT_NE(chr.buff.appliedDirty & (1u << 8), 0u) << "category 7 re-applied";

  ChrArrangement::CChrArrangementSingle slot;
  chr.arrangementSlot = &slot;
  chr.hateHolderFlags = kFalling;
  slot.state = 1;
  chr.updatePre();
  EXPECT_TRUE(chr.withdraws.empty());
  slot.state = 2;
  chr.updatePre();
  EXPECT_EQ(chr.withdraws, std::vector<int32_t>{1});

  // An NPC in a hug skips its controller's update; a player does not.
  struct Case {
    int32_t kind;
    bool hugging;
    int32_t updates;
  };
  for (const Case c : {Case{CChrControllerBase::kKindNpc, true, 0}, Case{CChrControllerBase::kKindNpc, false, 1},
                       Case{CChrControllerBase::kKindPlayer, true, 1}}) {
    CountingController controller(c.kind);
    chr.controller = &controller;
    chr.hugStatus.current = c.hugging ? StatusSet::make(0, 0) : StatusSet::make(0xFF, 0);
    chr.updatePre();
    EXPECT_EQ(controller.updates, c.updates) << c.kind << c.hugging;
    chr.controller = nullptr;
  }
}

TEST_F(ChrFrame, LeavingTheAreaBoxesDropsHateWithPlacedCharacters) {
  FrameChr& player = add(1);
  FrameChr& placedTarget = add(2);
  FrameChr& freeTarget = add(3);
  FrameChr& placedHolder = add(4);
  ChrArrangement::CChrArrangementSingle placed;
  placed.state = ChrArrangement::CChrArrangementSingle::kStatePlaced;
  placedTarget.arrangementSlot = &placed;
  placedHolder.arrangementSlot = &placed;
  hate.setHate(&player, &placedTarget, 10.0f, placedTarget.selfHandle);
  hate.setHate(&player, &freeTarget, 10.0f, freeTarget.selfHandle);
  player.areaBoxFlags = kFalling;

  player.updatePre();  // without a player controller nothing is dropped
  EXPECT_EQ(hate.requestCount(), 0);

  CountingController controller(CChrControllerBase::kKindPlayer);
  player.controller = &controller;
  player.updatePre();
  HATE_REQUEST requests[8];
  ASSERT_EQ(hate.copyRequests(requests, 8), 3);
  EXPECT_EQ(requests[0].kind, 23);
  EXPECT_EQ(requests[0].first.handle.get(), &player);
  EXPECT_EQ(requests[0].second.handle.get(), &placedTarget);
  // Then every placed character of the list toward the player.
  EXPECT_EQ(requests[1].first.handle.get(), &placedTarget);
  EXPECT_EQ(requests[1].second.handle.get(), &player);
  EXPECT_EQ(requests[2].first.handle.get(), &placedHolder);
  EXPECT_EQ(requests[2].second.key.value, player.getKey());
  player.controller = nullptr;
}

// Members set their bits in the owner's words and take and give the owner's
// down-delay from their own jobs while the owners consume and count down.
TEST(ChrFrameThreads, MembersWriteTheirOwnersWordsFromTheirJobs) {
#if defined(RADAD_TSAN)
  constexpr int32_t kFrames = 2000;
#else
  constexpr int32_t kFrames = 200;
#endif
  constexpr int32_t kChrs = 64, kGroup = 8;
  // Below the 7 decrements a frame of each owner's members: every owner drains.
  constexpr int32_t kStartDelay = kFrames * 3;
  class MemberChr final : public CChrBase {
  public:
    void updateMain() override {
      if (owner == nullptr)
        return;
      owner->markMemberRevived(index);
    }
    void updateMove() override {
      if (owner == nullptr) {
        resetSeen |= resetMembers.exchange(0, std::memory_order_acq_rel);
        return;
      }
      owner->markMemberReset(index);
      // A lock-on that comes and goes while the others count down.
      owner->downDelay.fetch_add(600, std::memory_order_relaxed);
      owner->downDelay.fetch_sub(600, std::memory_order_relaxed);
      if (owner->decrementDownDelay())
        decrements->fetch_add(1, std::memory_order_relaxed);
    }
    void restoreMember(int32_t i) override { restoredBits[i] += 1; }

    CChrBase* owner = nullptr;
    int32_t index = -1;
    uint32_t resetSeen = 0;
    int32_t restoredBits[8] = {};
    std::atomic<int32_t>* decrements = nullptr;
  };
  std::atomic<int32_t> decrements{0};
  RecordingPool pool(RecordingPool::Mode::Workers, 3);
  ASSERT_TRUE(pool.initialized());
  CChrManagerCm manager;
  std::vector<std::unique_ptr<MemberChr>> chars;
  for (int32_t i = 0; i < kChrs; ++i) {
    chars.push_back(std::make_unique<MemberChr>());
    chars.back()->setKeyDefault(CChrKey::make(0, 0, static_cast<uint16_t>(i + 1)).value);
    ASSERT_TRUE(manager.insertChr(chars.back().get()));
  }
  for (int32_t i = 0; i < kChrs; ++i) {
    MemberChr& c = *chars[static_cast<size_t>(i)];
    c.decrements = &decrements;
    if (i % kGroup == 0) {
      c.memberEntries[0].present = 1;
      c.downDelay.store(kStartDelay);
    } else {
      c.owner = chars[static_cast<size_t>(i - i % kGroup)].get();
      c.index = i % kGroup - 1;
    }
  }
  for (int32_t f = 0; f < kFrames; ++f) {
    manager.startFrameUpdate(&pool, true);
    manager.waitPhase1(&pool);
    manager.startPreUpdate(&pool);
    manager.waitPreUpdate(&pool);
    manager.startPhase2(&pool);
    manager.waitPhase2(&pool);
  }
  int32_t delays = 0;
  for (int32_t i = 0; i < kChrs; i += kGroup) {
    MemberChr& o = *chars[static_cast<size_t>(i)];
    // Phase 1 marks are taken by the pre-update of the same frame.
    for (int32_t b = 0; b < kGroup - 1; ++b)
      EXPECT_EQ(o.restoredBits[b], kFrames);
    o.resetSeen |= o.resetMembers.exchange(0);
    EXPECT_EQ(o.resetSeen, 0x7Fu);
    delays += kStartDelay - o.downDelay.load();
  }
  // Every successful decrement took exactly one from some owner, and the
  // owners' counters were drained.
  EXPECT_EQ(delays, decrements.load());
  EXPECT_GE(decrements.load(), (kChrs / kGroup) * kStartDelay);
}

} // namespace

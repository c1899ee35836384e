#include "system/thread/singleton_destroy_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The nodes of a list, first to last.
std::vector<_CSingletonDestroyNode*> nodes(const _CSingletonDestroyList& list) {
  std::vector<_CSingletonDestroyNode*> out;
  if (list.first() == nullptr)
    return out;
  for (link_list::CLinkBaseD* link = list.first();; link = link->m_next) {
    out.push_back(static_cast<_CSingletonDestroyNode*>(link));
    if (link == list.last())
      break;
  }
  return out;
}

TEST(SingletonDestroyList, AddAppendsAndRunsInOrder) {
  _CSingletonDestroyList list;
  std::string trace;
  _CSingletonDestroyNode a([&] { trace += 'a'; });
  _CSingletonDestroyNode b([&] { trace += 'b'; });
  _CSingletonDestroyNode c([&] { trace += 'c'; });
  list.addNode(&a);
  list.addNode(&b);
  list.addNode(&c);
  list.addNode(nullptr);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(a.owner(), &list);
  EXPECT_EQ(nodes(list), (std::vector<_CSingletonDestroyNode*>{&a, &b, &c}));
  list.runAll();
  EXPECT_EQ(trace, "abc");

  // Adding a linked node moves it to the end.
  list.addNode(&a);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(nodes(list), (std::vector<_CSingletonDestroyNode*>{&b, &c, &a}));
}

TEST(SingletonDestroyList, RemoveAndDestructorUnlink) {
  _CSingletonDestroyList list;
  _CSingletonDestroyNode a([] {});
  _CSingletonDestroyNode c([] {});
  list.addNode(&a);
  {
    _CSingletonDestroyNode b([] {});
    list.addNode(&b);
    list.addNode(&c);
    EXPECT_EQ(list.count(), 3);
  } // b's destructor unlinks it
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(nodes(list), (std::vector<_CSingletonDestroyNode*>{&a, &c}));
  _CSingletonDestroyList::remove(&a);
  EXPECT_FALSE(a.isLinked());
  EXPECT_EQ(a.owner(), nullptr);
  _CSingletonDestroyList::remove(&a); // not linked: nothing
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(list.first(), &c);
  EXPECT_EQ(list.last(), &c);
  _CSingletonDestroyList::remove(&c);
  EXPECT_EQ(list.first(), nullptr);
  EXPECT_EQ(list.count(), 0);
}

TEST(SingletonDestroyList, MovesBetweenLists) {
  _CSingletonDestroyList one;
  _CSingletonDestroyList two;
  _CSingletonDestroyNode a([] {});
  one.addNode(&a);
  two.addNode(&a);
  EXPECT_EQ(one.count(), 0);
  EXPECT_EQ(two.count(), 1);
  EXPECT_EQ(a.owner(), &two);
}

TEST(SingletonDestroyList, DestroyerMayDeleteItsNode) {
  _CSingletonDestroyList list;
  std::string trace;
  _CSingletonDestroyNode* a = nullptr;
  _CSingletonDestroyNode* b = nullptr;
  a = new _CSingletonDestroyNode([&trace, &a] {
    trace += 'a';
    delete a;
  });
  b = new _CSingletonDestroyNode([&trace, &b] {
    trace += 'b';
    delete b;
  });
  list.addNode(a);
  list.addNode(b);
  list.runAll();
  EXPECT_EQ(trace, "ab");
  EXPECT_EQ(list.count(), 0);
}

// Concurrent registrations all land: a busy lock is waited for, never skipped.
TEST(SingletonDestroyList, ConcurrentAddsAreNotDropped) {
  _CSingletonDestroyList list;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  std::vector<std::unique_ptr<_CSingletonDestroyNode>> all;
  for (int i = 0; i < kThreads * kPerThread; ++i)
    all.push_back(std::make_unique<_CSingletonDestroyNode>([] {}));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i)
        list.addNode(all[t * kPerThread + i].get());
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(list.count(), kThreads * kPerThread);
  EXPECT_EQ(nodes(list).size(), static_cast<size_t>(kThreads * kPerThread));
  all.clear(); // every destructor unlinks its node
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.first(), nullptr);
}

TEST(SingletonDestroyList, ProcessList) {
  _CSingletonDestroyList& list = _CSingletonDestroyList::get();
  const int32_t before = list.count();
  _CSingletonDestroyNode a([] {});
  _CSingletonDestroyList::add(&a);
  EXPECT_EQ(a.owner(), &list);
  EXPECT_EQ(list.last(), &a);
  EXPECT_EQ(list.count(), before + 1);
  _CSingletonDestroyList::remove(&a);
  EXPECT_EQ(list.count(), before);
}

// The teardown flag is process-wide for good, so it is raised in a child process.
TEST(SingletonDestroyListDeathTest, NothingAfterTeardown) {
  EXPECT_EXIT(
      {
        int runs = 0;
        _CSingletonDestroyNode a([&runs] { ++runs; });
        _CSingletonDestroyNode b([&runs] { ++runs; });
        _CSingletonDestroyList::add(&a);
        _CSingletonDestroyList::beginTeardown();
        _CSingletonDestroyList::add(&b);
        _CSingletonDestroyList::destroyAll();
        const bool ok = _CSingletonDestroyList::tornDown() && b.owner() == nullptr && runs == 0;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace

// Fibers over Boost.Context's fcontext: mmap'd stacks with a guard page, and
// every switch announced to the sanitizers and valgrind, which cannot see a
// stack change made by a few lines of assembly.
#include "platform/os/os_internal.h"

#include <boost/context/detail/fcontext.hpp>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(RADAD_ASAN) || defined(__SANITIZE_ADDRESS__)
#define OS_FIBER_ASAN 1
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(RADAD_TSAN) || defined(__SANITIZE_THREAD__)
#define OS_FIBER_TSAN 1
#include <sanitizer/tsan_interface.h>
#endif
#if __has_include(<valgrind/valgrind.h>)
#define OS_FIBER_VALGRIND 1
#include <valgrind/valgrind.h>
#endif

namespace ctx = boost::context::detail;

namespace Platform::Os {

struct Fiber {
  // Where to resume: written by whoever runs next after this fiber switches away.
  ctx::fcontext_t context = nullptr;
  FiberEntry entry = nullptr;
  void* argument = nullptr;
  // The whole mapping, guard page included (null for a converted thread).
  void* mapping = nullptr;
  std::size_t mappingSize = 0;
  // Lowest address and size of the usable stack.
  const void* stackBottom = nullptr;
  std::size_t stackBytes = 0;
  void* tsanFiber = nullptr;
  uint32_t valgrindStack = 0;
  bool converted = false;
};

namespace {

// The fiber running on this thread, and the fiber made from the thread itself.
// A fiber may come back from a switch on another OS thread, so these are read
// and written only through the non-inlined accessors below: the compiler must
// not keep a thread-local address computed before a switch.
thread_local Fiber* t_current = nullptr;

struct OwnFiberSlot {
  Fiber* fiber = nullptr;
  // The thread's fiber record, kept across conversions: a scheduler converts the
  // thread at the start of every round, and reading the stack bounds is costly.
  Fiber* spare = nullptr;
  ~OwnFiberSlot() { delete spare; }
};
thread_local OwnFiberSlot t_own;

[[gnu::noinline]] Fiber* loadCurrent() {
  asm volatile("" ::: "memory");
  return t_current;
}

[[gnu::noinline]] void storeCurrent(Fiber* fiber) {
  asm volatile("" ::: "memory");
  t_current = fiber;
}

[[gnu::noinline]] Fiber* loadOwn() {
  asm volatile("" ::: "memory");
  return t_own.fiber;
}

[[gnu::noinline]] void storeOwn(Fiber* fiber) {
  asm volatile("" ::: "memory");
  t_own.fiber = fiber;
}

[[gnu::noinline]] Fiber* loadSpare() {
  asm volatile("" ::: "memory");
  return t_own.spare;
}

[[gnu::noinline]] void storeSpare(Fiber* fiber) {
  asm volatile("" ::: "memory");
  t_own.spare = fiber;
}

std::size_t pageSize() {
  static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// Runs on the fiber that has just been resumed: finishes the sanitizer's switch
// and stores the context of the fiber that switched away, which it passed as data.
void completeSwitch(ctx::transfer_t transfer, [[maybe_unused]] void* fakeStack) {
#ifdef OS_FIBER_ASAN
  const void* previousBottom = nullptr;
  std::size_t previousSize = 0;
  __sanitizer_finish_switch_fiber(fakeStack, &previousBottom, &previousSize);
#endif
  static_cast<Fiber*>(transfer.data)->context = transfer.fctx;
}

void fiberMain(ctx::transfer_t transfer) {
  completeSwitch(transfer, nullptr);
  Fiber* self = loadCurrent();
  self->entry(self->argument);
  Internal::fatal("a fiber entry returned; fibers must switch away for good instead");
}

// Jumps to the context and comes back with the transfer of whoever resumes this
// fiber. jump_fcontext takes its return address off the stack and leaves with an
// indirect jump, so entering it with a call would leave one entry on the CPU's
// return-address predictor per switch, and every return after a switch would
// then be mispredicted. On x86-64 the return address is pushed by hand instead
// of called, so the predictor stays balanced: the returns after a switch go to the
// same call sites the fiber that switched away came through, and are predicted.
// The jump goes through the symbol's address slot, without a stub in between.
inline ctx::transfer_t jumpTo(ctx::fcontext_t to, void* data) {
#if defined(__x86_64__)
  void* resumedFrom;
  void* passed;
  asm volatile(
      "leaq -128(%%rsp), %%rsp\n\t"  // step over the red zone
      "leaq 1f(%%rip), %%rax\n\t"
      "pushq %%rax\n\t"
      "jmp *jump_fcontext@GOTPCREL(%%rip)\n"
      "1:\n\t"
      "leaq 128(%%rsp), %%rsp"
      : "=a"(resumedFrom), "=d"(passed), "+D"(to), "+S"(data)
      :
      : "rcx", "r8", "r9", "r10", "r11", "memory", "cc",
        "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7",
        "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15",
#if defined(__AVX512F__)
        "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23",
        "xmm24", "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31",
        "k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7",
#endif
        "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)",
        "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7");
  return ctx::transfer_t{resumedFrom, passed};
#else
  return ctx::jump_fcontext(to, data);
#endif
}

void releaseStack(Fiber* fiber) {
#ifdef OS_FIBER_VALGRIND
  VALGRIND_STACK_DEREGISTER(fiber->valgrindStack);
#endif
#ifdef OS_FIBER_ASAN
  // Frames left on the stack keep their redzones poisoned; a later mapping at
  // the same address must not inherit them.
  ASAN_UNPOISON_MEMORY_REGION(fiber->stackBottom, fiber->stackBytes);
#endif
  ::munmap(fiber->mapping, fiber->mappingSize);
}

} // namespace

Fiber* createFiber(std::size_t stackSize, FiberEntry entry, void* argument) {
  if (entry == nullptr || Internal::takeFault(Fault::FiberCreate))
    return nullptr;
  const std::size_t page = pageSize();
  if (stackSize > SIZE_MAX / 2)
    return nullptr;
  std::size_t usable = (stackSize + page - 1) / page * page;
  if (usable == 0)
    usable = page;
  const std::size_t mappingSize = usable + page;
  void* mapping = ::mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
  if (mapping == MAP_FAILED)
    return nullptr;
  // The guard page sits below the stack, which grows down into it on overflow.
  if (::mprotect(mapping, page, PROT_NONE) != 0) {
    ::munmap(mapping, mappingSize);
    return nullptr;
  }
  Fiber* fiber = new (std::nothrow) Fiber;
  if (fiber == nullptr) {
    ::munmap(mapping, mappingSize);
    return nullptr;
  }
  char* bottom = static_cast<char*>(mapping) + page;
  fiber->entry = entry;
  fiber->argument = argument;
  fiber->mapping = mapping;
  fiber->mappingSize = mappingSize;
  fiber->stackBottom = bottom;
  fiber->stackBytes = usable;
  fiber->context = ctx::make_fcontext(bottom + usable, usable, fiberMain);
#ifdef OS_FIBER_VALGRIND
  fiber->valgrindStack = VALGRIND_STACK_REGISTER(bottom, bottom + usable);
#endif
#ifdef OS_FIBER_TSAN
  fiber->tsanFiber = __tsan_create_fiber(0);
#endif
  return fiber;
}

void deleteFiber(Fiber* fiber) {
  if (fiber == nullptr)
    return;
  if (fiber->converted) {
    // A thread's own fiber is given up only on that thread, as convertFiberToThread does.
    if (fiber == loadOwn() && fiber == loadCurrent())
      convertFiberToThread();
    return;
  }
  if (fiber == loadCurrent())
    Internal::fatal("deleteFiber called on the running fiber");
#ifdef OS_FIBER_TSAN
  __tsan_destroy_fiber(fiber->tsanFiber);
#endif
  releaseStack(fiber);
  delete fiber;
}

Fiber* convertThreadToFiber() {
  if (Fiber* current = loadCurrent())
    return current;
  Fiber* fiber = loadSpare();
  if (fiber == nullptr) {
    fiber = new (std::nothrow) Fiber;
    if (fiber == nullptr)
      return nullptr;
    fiber->converted = true;
    pthread_attr_t attributes;
    if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
      void* low = nullptr;
      std::size_t size = 0;
      if (::pthread_attr_getstack(&attributes, &low, &size) == 0) {
        fiber->stackBottom = low;
        fiber->stackBytes = size;
      }
      ::pthread_attr_destroy(&attributes);
    }
#ifdef OS_FIBER_TSAN
    fiber->tsanFiber = __tsan_get_current_fiber();
#endif
    storeSpare(fiber);
  }
  storeOwn(fiber);
  storeCurrent(fiber);
  return fiber;
}

void convertFiberToThread() {
  Fiber* own = loadOwn();
  if (own == nullptr || own != loadCurrent())
    return;
  storeOwn(nullptr);
  storeCurrent(nullptr);
}

// Never inlined, and the thread-local is read and written only before the jump:
// after it this code may run on another OS thread, where that address is not ours.
[[gnu::noinline]] void switchToFiber(Fiber* fiber) {
  asm volatile("" ::: "memory");
  Fiber* self = t_current;
  if (fiber == nullptr || fiber == self)
    return;
  if (self == nullptr)
    Internal::fatal("switchToFiber called on a thread that is not a fiber");
  t_current = fiber;
  void* fakeStack = nullptr;
#ifdef OS_FIBER_ASAN
  __sanitizer_start_switch_fiber(&fakeStack, fiber->stackBottom, fiber->stackBytes);
#endif
#ifdef OS_FIBER_TSAN
  __tsan_switch_to_fiber(fiber->tsanFiber, 0);
#endif
  const ctx::transfer_t transfer = jumpTo(fiber->context, self);
  // Back on this fiber, possibly on another OS thread.
  completeSwitch(transfer, fakeStack);
}

Fiber* currentFiber() {
  return loadCurrent();
}

void* fiberArgument(Fiber* fiber) {
  return fiber != nullptr ? fiber->argument : nullptr;
}

std::size_t fiberStackSize(const Fiber* fiber) {
  return fiber != nullptr && !fiber->converted ? fiber->stackBytes : 0;
}

} // namespace Platform::Os

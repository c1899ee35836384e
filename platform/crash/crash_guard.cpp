#include "platform/crash/crash_guard.h"

#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/os/os.h"

namespace Platform::Crash {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Room for the handler, the engine's hook, symbol look-ups and message
// formatting; sanitizer builds use larger frames.
constexpr size_t kSignalStackSize = 256 * 1024;
constexpr int32_t kMaxRawFrames = 160;

std::atomic<Handler> g_handler{nullptr};
std::atomic<bool> g_installed{false};

// ---------------------------------------------------------------- signal stacks

struct ThreadSignalStack {
  void* mapping = nullptr;
  size_t mappingSize = 0;
  stack_t previous{};
};

thread_local ThreadSignalStack t_signalStack;

void installSignalStack() {
  ThreadSignalStack& s = t_signalStack;
  if (s.mapping)
    return;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t size = kSignalStackSize + page; // a guard page below the stack
  void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapping == MAP_FAILED)
    return;
  mprotect(mapping, page, PROT_NONE);
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(mapping) + page;
  stack.ss_size = kSignalStackSize;
  stack.ss_flags = 0;
  if (sigaltstack(&stack, &s.previous) != 0) {
    munmap(mapping, size);
    return;
  }
  s.mapping = mapping;
  s.mappingSize = size;
}

void removeSignalStack() {
  ThreadSignalStack& s = t_signalStack;
  if (!s.mapping)
    return;
  // Put back whatever stack was there before (a sanitizer's), then drop ours.
  stack_t previous = s.previous;
  if (previous.ss_sp == nullptr || (previous.ss_flags & SS_DISABLE)) {
    previous = stack_t{};
    previous.ss_flags = SS_DISABLE;
  }
  sigaltstack(&previous, nullptr);
  munmap(s.mapping, s.mappingSize);
  s.mapping = nullptr;
}

// ---------------------------------------------------------------- signal handler

void onSignal(int signalNumber, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  CrashInfo crash;
  crash.signal = signalNumber;
  crash.code = info ? info->si_code : 0;
  crash.faultAddress = info ? info->si_addr : nullptr;
  crash.context = context;
  const Handler handler = g_handler.load();
  const int32_t decision = handler ? handler(&crash) : 0;
  if (decision == 1)
    _exit(255);
  // Pass it on: the default action runs once this handler returns (the signal
  // stays blocked until then; a faulting instruction would fault again anyway).
  struct sigaction def{};
  def.sa_handler = SIG_DFL;
  sigemptyset(&def.sa_mask);
  sigaction(signalNumber, &def, nullptr);
  raise(signalNumber);
  errno = savedErrno;
}

// ---------------------------------------------------------------- report writer

struct Request {
  const CrashInfo* info = nullptr;
  const uint64_t* frames = nullptr;
  int32_t frameCount = 0;
  const char* path = nullptr;
  int64_t threadId = 0;
  ReportResult result = ReportResult::NotCreated;
};

Request g_request;
int g_requestPipe[2] = {-1, -1};
int g_replyPipe[2] = {-1, -1};
std::atomic<bool> g_writerRunning{false};
std::atomic<int64_t> g_reportOwner{0};

int64_t osThreadId() {
  return static_cast<int64_t>(syscall(SYS_gettid));
}

// Buffered output with async-signal-safe calls only (no allocation, no stdio).
class ReportOut {
public:
  explicit ReportOut(int fd) : m_fd(fd) {}
  ~ReportOut() { flush(); }
  bool ok() const { return m_ok; }

  void text(const char* s) {
    while (*s)
      put(*s++);
  }
  // Sixteen digits, or without leading zeros when not padded.
  void hex(uint64_t value, bool padded = true) {
    char digits[16];
    for (int i = 15; i >= 0; --i) {
      digits[i] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    }
    int first = 0;
    if (!padded)
      while (first < 15 && digits[first] == '0')
        ++first;
    text("0x");
    for (int i = first; i < 16; ++i)
      put(digits[i]);
  }
  void dec(int64_t value) {
    char out[24];
    int n = 0;
    uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
      out[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    if (value < 0)
      put('-');
    while (n)
      put(out[--n]);
  }
  void raw(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i)
      put(data[i]);
  }
  void flush() {
    size_t done = 0;
    while (done < m_used) {
      const ssize_t n = write(m_fd, m_buffer + done, m_used - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        m_ok = false;
        break;
      }
      done += static_cast<size_t>(n);
    }
    m_used = 0;
  }

private:
  void put(char c) {
    if (m_used == sizeof(m_buffer))
      flush();
    m_buffer[m_used++] = c;
  }

  int m_fd;
  bool m_ok = true;
  size_t m_used = 0;
  char m_buffer[4096];
};

const char* signalName(int32_t signalNumber) {
  switch (signalNumber) {
  case SIGSEGV: return "SIGSEGV";
  case SIGBUS: return "SIGBUS";
  case SIGFPE: return "SIGFPE";
  case SIGILL: return "SIGILL";
  case SIGABRT: return "SIGABRT";
  default: return "signal";
  }
}

void writeRegisters(ReportOut& out, const void* context) {
#if defined(__x86_64__)
  static const struct {
    const char* name;
    int index;
  } kRegisters[] = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX}, {"rbx", REG_RBX},
                    {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8", REG_R8},
                    {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13},
                    {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL}};
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
  out.text("Registers:\n");
  for (const auto& r : kRegisters) {
    out.text("  ");
    out.text(r.name);
    out.text(" ");
    out.hex(static_cast<uint64_t>(uc->uc_mcontext.gregs[r.index]));
    out.text("\n");
  }
#elif defined(__aarch64__)
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
  out.text("Registers:\n  pc ");
  out.hex(uc->uc_mcontext.pc);
  out.text("\n  sp ");
  out.hex(uc->uc_mcontext.sp);
  out.text("\n");
  for (int i = 0; i < 31; ++i) {
    out.text("  x");
    out.dec(i);
    out.text(" ");
    out.hex(uc->uc_mcontext.regs[i]);
    out.text("\n");
  }
#else
  (void)out;
  (void)context;
#endif
}

void writeMemoryMap(ReportOut& out) {
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return;
  out.text("Memory map:\n");
  char chunk[1024];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    out.raw(chunk, static_cast<size_t>(n));
  }
  close(fd);
}

ReportResult writeReportFile(const Request& request) {
  const int fd = open(request.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return ReportResult::NotCreated;
  bool ok;
  {
    ReportOut out(fd);
    out.text("Crash report\nThread ");
    out.dec(request.threadId);
    out.text("\n");
    if (request.info) {
      out.text("Signal ");
      out.dec(request.info->signal);
      out.text(" (");
      out.text(signalName(request.info->signal));
      out.text(") code ");
      out.dec(request.info->code);
      out.text(" address ");
      out.hex(reinterpret_cast<uintptr_t>(request.info->faultAddress));
      out.text("\n");
      if (request.info->context)
        writeRegisters(out, request.info->context);
    } else {
      out.text("No exception information: stack of the reporting thread\n");
    }
    out.text("Stack:\n");
    for (int32_t i = 0; i < request.frameCount && request.frames[i] != 0; ++i) {
      out.text("  #");
      out.dec(i);
      out.text(" ");
      out.hex(request.frames[i]);
      Dl_info where{};
      if (dladdr(reinterpret_cast<void*>(request.frames[i]), &where) != 0) {
        if (where.dli_sname) {
          out.text(" ");
          out.text(where.dli_sname);
        }
        if (where.dli_fname) { // module and offset, for an offline symbol look-up
          out.text(" (");
          out.text(where.dli_fname);
          out.text(" + ");
          out.hex(request.frames[i] - reinterpret_cast<uintptr_t>(where.dli_fbase), false);
          out.text(")");
        }
      }
      out.text("\n");
    }
    writeMemoryMap(out);
    out.flush();
    ok = out.ok();
  }
  if (close(fd) != 0)
    ok = false;
  return ok ? ReportResult::Written : ReportResult::WriteFailed;
}

uint32_t writerMain(void*) {
  for (;;) {
    char byte;
    const ssize_t n = read(g_requestPipe[0], &byte, 1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return 0;
    g_request.result = writeReportFile(g_request);
    char done = 1;
    while (write(g_replyPipe[1], &done, 1) < 0 && errno == EINTR) {
    }
  }
}

bool askWriter() {
  char byte = 1;
  ssize_t n;
  while ((n = write(g_requestPipe[1], &byte, 1)) < 0 && errno == EINTR) {
  }
  if (n != 1)
    return false;
  while ((n = read(g_replyPipe[0], &byte, 1)) < 0 && errno == EINTR) {
  }
  return n == 1;
}

void startWriter() {
  if (pipe2(g_requestPipe, O_CLOEXEC) != 0)
    return;
  if (pipe2(g_replyPipe, O_CLOEXEC) != 0) {
    close(g_requestPipe[0]);
    close(g_requestPipe[1]);
    g_requestPipe[0] = g_requestPipe[1] = -1;
    return;
  }
  Os::Thread* thread = Os::createThread(&writerMain, nullptr, 0, "CrashReportWriter");
  if (!thread)
    return;
  Os::closeThread(thread); // runs detached for the life of the process
  g_writerRunning.store(true);
}

} // namespace

void installGuard(Handler handler) {
  g_handler.store(handler);
  bool expected = false;
  if (!g_installed.compare_exchange_strong(expected, true))
    return;

  // Load the unwinder now: its first use allocates, which must not happen in a crash.
  void* warmUp[4];
  backtrace(warmUp, 4);

  Os::addThreadStartHook(&installSignalStack, &removeSignalStack);
  installSignalStack();

  struct sigaction action{};
  action.sa_sigaction = &onSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kSignals)
    sigaction(signalNumber, &action, nullptr);

  startWriter();
}

bool guardInstalled() {
  return g_installed.load();
}

int32_t captureStack(uint64_t* frames, int32_t maxFrames, const void* context) {
  if (maxFrames <= 0)
    return 0;
  void* raw[kMaxRawFrames];
  const int32_t rawCount = backtrace(raw, kMaxRawFrames);

  int32_t first = 1; // skip this function
  int32_t count = 0;
  if (context) {
    uint64_t pc = 0;
#if defined(__x86_64__)
    pc = static_cast<uint64_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    pc = static_cast<const ucontext_t*>(context)->uc_mcontext.pc;
#endif
    // In a signal handler the unwinder passes through the signal frame to the
    // interrupted one: start there. Otherwise start with the context's own address.
    int32_t found = -1;
    for (int32_t i = 1; i < rawCount; ++i) {
      if (reinterpret_cast<uint64_t>(raw[i]) == pc) {
        found = i;
        break;
      }
    }
    if (found >= 0) {
      first = found;
    } else if (pc != 0) {
      frames[count++] = pc;
    }
  }
  for (int32_t i = first; i < rawCount && count < maxFrames; ++i)
    frames[count++] = reinterpret_cast<uint64_t>(raw[i]);
  for (int32_t i = count; i < maxFrames; ++i)
    frames[i] = 0;
  return count;
}

const char* symbolName(uint64_t address) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || !info.dli_sname)
    return nullptr;
  return info.dli_sname;
}

ReportResult writeReport(const CrashInfo* info, const uint64_t* frames, int32_t frameCount, const char* path) {
  const int64_t self = osThreadId();
  int64_t owner = 0;
  // A crash inside a report on this very thread goes straight on: the earlier
  // report will never finish.
  bool reentered = g_reportOwner.load() == self;
  if (!reentered) {
    while (!g_reportOwner.compare_exchange_weak(owner, self)) {
      owner = 0;
      sched_yield();
    }
  }
  Request request;
  request.info = info;
  request.frames = frames;
  request.frameCount = frameCount;
  request.path = path;
  request.threadId = self;
  ReportResult result;
  if (g_writerRunning.load() && !reentered) {
    g_request = request;
    result = askWriter() ? g_request.result : writeReportFile(request);
  } else {
    result = writeReportFile(request);
  }
  if (!reentered)
    g_reportOwner.store(0);
  return result;
}

} // namespace Platform::Crash

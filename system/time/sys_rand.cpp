// Counter-hash generator, the table of registered generators and random references.
#include "system/time/sys_rand.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "engine/core/timer.h"
#include "platform/os/os.h"

namespace {

constexpr double kTwoToMinus32 = 1.0 / 4294967296.0;
constexpr double kMaxDraw = 4294967295.0;

// Registration happens on any thread that builds a generator; draws read the
// slots without the lock.
std::mutex g_tableLock;
std::atomic<CRandMT*> g_table[CRandMT::kTableSize] = {};
std::atomic<int32_t> g_count{0};

uint32_t rotl32(uint32_t x, uint32_t n) {
  return (x << n) | (x >> (32 - n));
}

// lo + whole part of draw * 2^-32 * (hi - lo + 1), the range in 64 bits. The
// product stays below |range|, so the result lies between the bounds (for
// hi < lo the range is negative and the truncation runs toward lo).
int64_t scaleDraw(uint32_t draw, int64_t lo, int64_t hi) {
  const double range = static_cast<double>(hi - lo + 1);
  return lo + static_cast<int64_t>(static_cast<double>(draw) * kTwoToMinus32 * range);
}

// x86's truncating conversion: values outside int32 (and NaN) give the most negative int32.
int32_t truncateToInt32(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0))
    return INT32_MIN;
  return static_cast<int32_t>(value);
}

} // namespace

// ---------------------------------------------------------------- sysRand

sysRand::~sysRand() = default;

namespace {
uint32_t hashCounter(uint32_t x) {
  uint32_t d = (x ^ 0xBC602Fu) * 0x9E3779B9u;
  d ^= rotl32(d, 6);
  d *= 0x9E3779B9u;
  return d + ((d << 5) ^ (d >> 12));
}
} // namespace

uint32_t sysRand::next() {
  const uint32_t x = counter;
  counter = x + 1;
  return hashCounter(x);
}

uint32_t sysRand::nextAtomic() {
  return hashCounter(std::atomic_ref<uint32_t>(counter).fetch_add(1, std::memory_order_relaxed));
}

uint32_t sysCounterSeed() { return static_cast<uint32_t>(Platform::Os::queryPerformanceCounter()); }

void sysRand::seedFromCounter() { counter = sysCounterSeed(); }

double sysRand::getFloatIncl() {
  return static_cast<double>(next()) / kMaxDraw;
}

double sysRand::getFloatExcl() {
  return static_cast<double>(next()) * kTwoToMinus32;
}

int32_t sysRand::getInt(int32_t a, int32_t b) {
  return static_cast<int32_t>(scaleDraw(next(), a, b));
}

float sysRand::getFloat(float a, float b) {
  return static_cast<float>(getFloatIncl() * (b - a) + a);
}

float sysRand::getFloatExcl(float a, float b) {
  return static_cast<float>(getFloatExcl() * (b - a) + a);
}

uint32_t sysRand::getUInt(uint32_t a, uint32_t b) {
  return static_cast<uint32_t>(scaleDraw(next(), a, b));
}

// ---------------------------------------------------------------- CRandMT

CRandMT::CRandMT() {
  seedFromCounter();
  std::lock_guard<std::mutex> lock(g_tableLock);
  for (int32_t i = 0; i < kTableSize; ++i) {
    if (g_table[i].load(std::memory_order_relaxed) == nullptr) {
      m_index = static_cast<uint8_t>(i);
      g_table[i].store(this, std::memory_order_release);
      g_count.fetch_add(1, std::memory_order_relaxed);
      break;
    }
  }
}

CRandMT::~CRandMT() {
  // Only a registered generator gives its count back, so an eleventh one that
  // never got an entry cannot bring the count below the entries in use.
  if (m_index >= kTableSize)
    return;
  std::lock_guard<std::mutex> lock(g_tableLock);
  g_table[m_index].store(nullptr, std::memory_order_release);
  g_count.fetch_sub(1, std::memory_order_relaxed);
}

void CRandMT::seedFromCounter() {
  m_rand.seedFromCounter();
  m_seed = m_rand.counter;
}

int32_t CRandMT::seed(int32_t s) {
  if (s != 0) {
    m_rand.counter = static_cast<uint32_t>(s);
    m_seed = static_cast<uint32_t>(s);
  } else {
    const int32_t fromClock = truncateToInt32(Radad::PTimer::GetTime() * 10000.0);
    if (fromClock != 0) {
      m_rand.counter = static_cast<uint32_t>(fromClock);
      m_seed = static_cast<uint32_t>(fromClock);
    }
  }
  m_enabled = true;
  return m_index;
}

uint32_t CRandMT::next() {
  return m_enabled ? m_rand.next() : 0u;
}

// a when a == b (draw is not called); else a draw scaled into [min, max].
template <class Draw>
int32_t drawOrderedInt(int32_t a, int32_t b, Draw draw) {
  if (a == b)
    return a;
  const int32_t lo = a < b ? a : b;
  const int32_t hi = a < b ? b : a;
  return static_cast<int32_t>(scaleDraw(draw(), lo, hi));
}

int32_t CRandMT::getInt(int32_t a, int32_t b) {
  return drawOrderedInt(a, b, [this] { return m_rand.next(); });
}

float CRandMT::getFloat(float a, float b) {
  if (a == b)
    return a;
  const float lo = a < b ? a : b;
  const float hi = a < b ? b : a;
  return static_cast<float>(m_rand.getFloatIncl() * (hi - lo) + lo);
}

float CRandMT::getFloatAtomic(float a, float b) {
  if (a == b)
    return a;
  const float lo = a < b ? a : b;
  const float hi = a < b ? b : a;
  return static_cast<float>(static_cast<double>(m_rand.nextAtomic()) / kMaxDraw * (hi - lo) + lo);
}

int32_t CRandMT::getIntAtomic(int32_t a, int32_t b) {
  return drawOrderedInt(a, b, [this] { return m_rand.nextAtomic(); });
}

CRandMT* CRandMT::registered(int32_t index) {
  if (index < 0 || index >= kTableSize)
    return nullptr;
  return g_table[index].load(std::memory_order_acquire);
}

int32_t CRandMT::registeredCount() {
  return g_count.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------- CRandRef

float CRandRef::getFloat(float x) const {
  if (own != nullptr)
    return static_cast<float>(own->getFloatIncl() * x);
  if (CRandMT* shared = CRandMT::registered(index))
    return shared->getFloat(0.0f, x);
  return 0.0f;
}

int32_t CRandRef::getInt(int32_t a, int32_t b) const {
  if (own != nullptr)
    return own->getInt(a, b);
  if (CRandMT* shared = CRandMT::registered(index))
    return shared->getInt(a, b);
  return 0;
}

uint32_t CRandRef::getUInt(uint32_t a, uint32_t b) const {
  if (own != nullptr)
    return own->getUInt(a, b);
  if (CRandMT* shared = CRandMT::registered(index)) {
    if (a == b)
      return a;
    const uint32_t lo = a < b ? a : b;
    const uint32_t hi = a < b ? b : a;
    return static_cast<uint32_t>(scaleDraw(shared->generator().next(), lo, hi));
  }
  return 0;
}

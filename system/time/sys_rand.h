// Counter-hash random numbers: every draw hashes a 32-bit counter and then
// advances it, so a sequence is a pure function of its seed. `CRandMT` is the
// seedable form registered in a process-wide table of ten; a random reference
// draws from its own generator or from a registered one.
#pragma once

#include <cstdint>

// The low 32 bits of the performance counter: the seed of every random source
// seeded from the counter. It reads the injectable clock, so a test fixes it
// with a manual clock (system/testsupport/seed_clock.h).
uint32_t sysCounterSeed();

class sysRand {
public:
  sysRand() = default;
  explicit sysRand(uint32_t counterValue) : counter(counterValue) {}
  virtual ~sysRand();

  // Hashes the counter and advances it by one.
  uint32_t next();
  // As next, the read and the advance one atomic step: draws from several
  // threads take distinct counter values (the same sequence while they do
  // not overlap).
  uint32_t nextAtomic();
  // Counter = sysCounterSeed().
  void seedFromCounter();
  // One draw in 0 to 1, both included.
  double getFloatIncl();
  // One draw in 0 to just below 1.
  double getFloatExcl();
  // a + the whole part of draw * 2^-32 * (b - a + 1); the bounds are not reordered,
  // so (9, 3) gives 5 to 9. The range is computed in 64 bits: no overflow at the extremes.
  int32_t getInt(int32_t a, int32_t b);
  // draw / (2^32 - 1) * (b - a) + a: from a to b, both included.
  float getFloat(float a, float b);
  // draw * 2^-32 * (b - a) + a: from a up to just short of b.
  float getFloatExcl(float a, float b);
  // Unsigned form of getInt (range again in 64 bits).
  uint32_t getUInt(uint32_t a, uint32_t b);

  // The generator state: the next draw hashes this value.
  uint32_t counter = 0;
};

class CRandMT {
public:
  static constexpr int32_t kTableSize = 10;
  static constexpr uint8_t kUnregistered = 255;

  // Seeds from the performance counter (still disabled) and takes the first free
  // table entry; with the table full it stays unregistered.
  CRandMT();
  // Frees its table entry.
  virtual ~CRandMT();
  CRandMT(const CRandMT&) = delete;
  CRandMT& operator=(const CRandMT&) = delete;

  // Counter and seed = the low 32 bits of the performance counter.
  void seedFromCounter();
  // s != 0 seeds with s; s == 0 seeds with the application clock's seconds since
  // start * 10000 unless that is 0 (the seed then stays). Enables the generator
  // and returns its table index.
  int32_t seed(int32_t s);
  // 0 while not enabled, else one draw.
  uint32_t next();
  // a when a == b (no draw); else min + the whole part of draw * 2^-32 * (max - min + 1),
  // the range in 64 bits. Draws even while not enabled.
  int32_t getInt(int32_t a, int32_t b);
  // a when a == b (no draw); else draw / (2^32 - 1) * (max - min) + min.
  float getFloat(float a, float b);
  // As getFloat with the draw taken as one atomic step (generators shared by
  // threads: characters are made on any thread).
  float getFloatAtomic(float a, float b);
  // As getInt with the draw taken as one atomic step (parallel jobs draw from
  // the shared generator).
  int32_t getIntAtomic(int32_t a, int32_t b);

  sysRand& generator() { return m_rand; }
  uint32_t lastSeed() const { return m_seed; }
  // Table index, or kUnregistered.
  uint8_t index() const { return m_index; }
  bool enabled() const { return m_enabled; }

  // The registered generator at an index, or null (also for an index out of range).
  static CRandMT* registered(int32_t index);
  // Number of registered generators.
  static int32_t registeredCount();

private:
  sysRand m_rand;
  uint32_t m_seed = 0;
  uint8_t m_index = kUnregistered;
  bool m_enabled = false;
};

// A random source embedded in game objects: its own generator when set, else the
// registered generator at its index, else every draw is 0.
struct CRandRef {
  sysRand* own = nullptr;
  int32_t index = CRandMT::kUnregistered;

  // own: draw / (2^32 - 1) * x; registered: CRandMT::getFloat (0, x).
  float getFloat(float x) const;
  // own: sysRand::getInt; registered: CRandMT::getInt.
  int32_t getInt(int32_t a, int32_t b) const;
  // own: sysRand::getUInt; registered: as CRandMT::getInt over unsigned bounds.
  uint32_t getUInt(uint32_t a, uint32_t b) const;
};

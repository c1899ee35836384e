// The game's option flag word, written by the settings menu: bit 18 picks how
// the weapon's own skill is used (read at skill use with the character's
// assist byte); bits 22-24 the effect display mode.
#pragma once

#include <atomic>
#include <cstdint>

namespace GameOptionStore {
inline std::atomic<uint32_t> flags{0};
inline std::atomic<uint8_t> optionByte{0};
}  // namespace GameOptionStore

inline uint32_t gameOptionFlags() { return GameOptionStore::flags.load(std::memory_order_acquire); }
inline void setGameOptionFlags(uint32_t flags) { GameOptionStore::flags.store(flags, std::memory_order_release); }
constexpr uint32_t kGameOptionWeaponSkillAssist = 1u << 18;

// The process-wide option byte (a co-op guest reads the host's copy in the
// shared state instead); bit value 2 gives every element weapon the base item.
inline uint8_t gameOptionByte() { return GameOptionStore::optionByte.load(std::memory_order_acquire); }
inline void setGameOptionByte(uint8_t value) { GameOptionStore::optionByte.store(value, std::memory_order_release); }
constexpr uint8_t kOptionByteBaseElementWeapon = 2;

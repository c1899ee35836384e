// A character outside any slot table whose model presence is set by hand,
// for the frame budgets' tests and benchmarks.
#pragma once

#include <cstdint>

#include "game/battle/chr_key.h"
#include "game/character/chr_base.h"

class CModelPresenceChr final : public CChrBase {
public:
  explicit CModelPresenceChr(uint16_t charaId) {
    holderCell = &m_cell;
    m_cell = this;
    setKeyDefault(CChrKey::make(0, 0, charaId).value);
  }
  ~CModelPresenceChr() override { joinJob(); }
  bool hasModel() const override { return model; }
  bool model = true;

private:
  CChrBase* m_cell = nullptr;
};

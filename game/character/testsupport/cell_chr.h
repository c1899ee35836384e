// A character for unit tests that owns its holder cell: its handle resolves
// without a character table, it takes a chara id for its key, and it can
// show a model the test owns (released from the set before destruction).
// Tests derive from it to record what the character asks of later topics.
#pragma once

#include <cstdint>

#include "game/character/chr_base.h"
#include "game/character/chr_model_set.h"

class CCellChr : public CChrBase {
public:
  explicit CCellChr(uint16_t id = 1) {
    holderCell = &cell;
    cell = this;
    setKeyDefault(uint32_t{id} << 16);
    charaId = id;
  }
  ~CCellChr() override {
    if (modelSet != nullptr)
      for (CChrModel*& m : modelSet->models)
        m = nullptr;
  }
  // A handle that resolves to this character (no character table: any
  // serial but -1 resolves).
  ChrHandle handle() {
    ChrHandle h;
    h.slot = &cell;
    h.serial.value = 1;
    return h;
  }
  // Shows model (owned by the test) as the current model.
  void useModel(CChrModel* model) {
    modelSet->models[0] = model;
    modelSet->current = 0;
  }

  CChrBase* cell = nullptr;
};

// Writes the game's numbered packs for tests: "/sys/sys" with its 117 tables,
// "/sys/sysp" and "/sys/sysp_lang" with their 92 UI entries. Entries are rows
// of an OFS3 container (through Offs3Builder), by id or by index:
//
//   std::vector<uint8_t> pack = SysPackWriter::sysPack().set(9, fixItem).leaveEmpty(20).build();
//
// Every entry starts with its own default bytes (defaultEntry), so a read of
// the wrong entry shows. An empty entry is a row whose offset is 0 in the index
// form and a missing id in the id form.
#pragma once

#include <cstdint>
#include <vector>

class SysPackWriter {
public:
  enum class Form { Index, Id };

  SysPackWriter(int32_t entries, Form form);
  // 117 sys tables / 92 UI entries.
  static SysPackWriter sysPack(Form form = Form::Index);
  static SysPackWriter uiPack(Form form = Form::Index);

  // Entry i holds bytes (entries past the count are added, the ones between
  // keep their defaults).
  SysPackWriter& set(int32_t i, std::vector<uint8_t> bytes);
  // Entry i is present but holds nothing.
  SysPackWriter& leaveEmpty(int32_t i);
  // Keeps the first n entries.
  SysPackWriter& truncateTo(int32_t n);

  std::vector<uint8_t> build() const;
  int32_t entryCount() const { return static_cast<int32_t>(m_entries.size()); }
  // What entry i holds (its default unless set; empty when left empty).
  const std::vector<uint8_t>& entry(int32_t i) const { return m_entries[static_cast<std::size_t>(i)].bytes; }

  // The default bytes of entry i: 8 to 24 bytes, distinct per index.
  static std::vector<uint8_t> defaultEntry(int32_t i);

private:
  struct Entry {
    std::vector<uint8_t> bytes;
    bool empty = false;
  };
  std::vector<Entry> m_entries;
  Form m_form;
};

#include "game/data/testsupport/sys_pack_writer.h"

#include <utility>

#include "game/data/sys_tables.h"
#include "system/testsupport/data_folder.h"
#include "system/testsupport/offs3_builder.h"

SysPackWriter::SysPackWriter(int32_t entries, Form form) : m_form(form) {
  for (int32_t i = 0; i < entries; ++i)
    m_entries.push_back(Entry{defaultEntry(i), false});
}

SysPackWriter SysPackWriter::sysPack(Form form) { return SysPackWriter(kSysTableCount, form); }

SysPackWriter SysPackWriter::uiPack(Form form) { return SysPackWriter(kSysUiEntryCount, form); }

SysPackWriter& SysPackWriter::set(int32_t i, std::vector<uint8_t> bytes) {
  while (entryCount() <= i)
    m_entries.push_back(Entry{defaultEntry(entryCount()), false});
  m_entries[static_cast<std::size_t>(i)] = Entry{std::move(bytes), false};
  return *this;
}

SysPackWriter& SysPackWriter::leaveEmpty(int32_t i) {
  set(i, {});
  m_entries[static_cast<std::size_t>(i)].empty = true;
  return *this;
}

SysPackWriter& SysPackWriter::truncateTo(int32_t n) {
  if (n >= 0 && n < entryCount())
    m_entries.resize(static_cast<std::size_t>(n));
  return *this;
}

std::vector<uint8_t> SysPackWriter::build() const {
  const bool ids = m_form == Form::Id;
  Offs3Builder builder(kOffs3Plain, ids);
  for (int32_t i = 0; i < entryCount(); ++i) {
    const Entry& e = m_entries[static_cast<std::size_t>(i)];
    if (!e.empty)
      builder.add(i, e.bytes);
    else if (!ids)
      builder.addNoData(0);
  }
  return builder.build();
}

std::vector<uint8_t> SysPackWriter::defaultEntry(int32_t i) {
  return sysTestPattern(static_cast<std::size_t>(8 + (i % 5) * 4), static_cast<uint8_t>(i * 3 + 1));
}

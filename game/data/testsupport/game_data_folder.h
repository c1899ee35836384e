// A game data folder for tests: a private temporary folder (sysTestDataFolder)
// mounted as the data root of the file-load thread, with failures chosen per
// path, a record of every path asked for, and a writer for a whole minimal
// data tree. Paths are the game's ("/sys/sys"); the file lands under the
// folder's "data" directory.
//
// While it exists it owns the file-load thread (created in the constructor,
// shut down in the destructor) and the file layer's path maker: one at a time.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "system/testsupport/data_folder.h"

class GameDataFolder {
public:
  GameDataFolder();
  ~GameDataFolder();
  GameDataFolder(const GameDataFolder&) = delete;
  GameDataFolder& operator=(const GameDataFolder&) = delete;

  // The folder exists, the file thread runs and the folder is mounted.
  bool ready() const { return m_ready; }
  const sysTestDataFolder& folder() const { return m_folder; }

  // Writes or removes the file at a game path.
  bool write(const std::string& path, const std::vector<uint8_t>& bytes) const;
  void remove(const std::string& path) const;

  // Every later request of path fails as a file that cannot be opened.
  void failOpen(const std::string& path);
  // The first uses requests of path see the file as it is; later ones see
  // bytes instead: a file that changes between its size query and its read
  // (shorter: a short read; longer: a file that grew).
  void replaceAfter(const std::string& path, int32_t uses, const std::vector<uint8_t>& bytes);
  // Every later request of path is reported finished only frames frames
  // (counted by nextFrame) after the first poll that found it done; sleeping
  // waits are not held.
  void holdCompletion(const std::string& path, int32_t frames);
  // Counts one frame for the held completions.
  void nextFrame();
  int32_t frame() const;
  // Clears the failures, the held completions and the record.
  void clearFailures();

  // Requests of path so far (size queries, loads and reads each count once).
  int32_t requests(const std::string& path) const;
  // Every distinct path asked for, in first-asked order.
  std::vector<std::string> requestedPaths() const;

  // The minimal data set: "/sys/sys" with 117 tables, "/sys/sysp" and
  // "/sys/sysp_lang" with 92 UI entries each, every entry its default bytes.
  bool writeMinimalDataSet() const;

private:
  static int32_t pathMaker(char* dest, const char* path);
  static bool completionHeld(int32_t id, const char* path);
  std::string mapPath(const std::string& path, bool count);

  struct Replacement {
    int32_t uses = 0;
    std::string target;
  };

  sysTestDataFolder m_folder;
  mutable std::mutex m_lock;
  std::map<std::string, bool> m_failOpen;
  std::map<std::string, Replacement> m_replace;
  std::map<std::string, int32_t> m_requests;
  std::map<std::string, int32_t> m_hold;      // path -> frames held back
  std::map<int32_t, int32_t> m_releaseFrame;  // request id -> first frame it may finish
  int32_t m_frame = 0;
  std::vector<std::string> m_order;
  bool m_ready = false;
};

// Test fixture with a GameDataFolder and the micro-thread scheduler; the
// sys-table store is emptied before and after each test.
class GameDataTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Calls runSysDataLoadStep once per frame (dispatching the micro-threads and
  // counting the data folder's frame in between) until the state is neither 0 nor 1; the final state, or -1 when
  // it did not end within maxFrames.
  int32_t loadSysData(int32_t maxFrames = 1000000);

  GameDataFolder m_data;
};

// Save storage: moves whole save files between memory and the store platform's
// remote storage. Files live in the current folder ("SAVEDATA" until the save
// layer sets another) under "./<folder>/<name>"; a save also writes
// "<folder>/00_MetaData.bin" with the save time and the save layer's 60-byte
// block. Every request runs on a short-lived OS thread "SaveThread" while the
// calling micro-thread yields once per frame; one request at a time.
#pragma once

#include <cstdint>

// Result codes.
constexpr int32_t kSaveOk = 0;
constexpr int32_t kSaveFolderMissing = 2; // the current folder is not in remote storage
constexpr int32_t kSaveFileMissing = 4;   // a file to load does not exist
constexpr int32_t kSaveFileTooLarge = 7;  // a file to load is larger than its buffer
constexpr int32_t kSaveNoFolder = 8;      // no current folder (whole-folder deletion)
constexpr int32_t kSaveFailed = 9;        // storage unavailable, or a write, read or delete failed

constexpr int32_t kSaveNameSize = 32;     // folder and file names: up to 31 characters
constexpr int32_t kSaveMaxFolders = 100;
constexpr int32_t kSaveMetaDataBlockSize = 60;
constexpr const char* kSaveMetaDataName = "00_MetaData.bin";
// The heap area of the file table, the file buffers and the folder list.
constexpr int32_t kSaveHeapArea = 0;

// "00_MetaData.bin".
#pragma pack(push, 4)
struct sysSaveMetaDataFile {
  int64_t saveTime; // seconds since 1970-01-01 00:00 UTC; -1 before 1970
  uint8_t block[kSaveMetaDataBlockSize];
};
#pragma pack(pop)
static_assert(sizeof(sysSaveMetaDataFile) == 68);

// One file of the save: its name and its data buffer (save heap, alignment 64).
struct sysSaveFileRecord {
  char name[kSaveNameSize];
  char requestName[200];
  uint8_t* buffer;
};
static_assert(sizeof(sysSaveFileRecord) == 240);

// Builds the file table (a count of 0 or less becomes 1), sets the current
// folder to "SAVEDATA" and drops the metadata block. Releases an earlier table.
void sysSaveInit(int32_t fileCount);
// Waits for a save thread a killed caller left behind, then frees the file
// buffers, the table and the entries.
void sysSaveRelease();
int32_t sysSaveFileCount();
// Names file index (up to 31 characters); false for an index outside the
// table or a longer name (the name is kept).
bool sysSaveSetFileName(int32_t index, const char* name);
const char* sysSaveGetFileName(int32_t index);
// The current folder (up to 31 characters; false and kept when longer; null or "" clears it).
bool sysSaveSetFolder(const char* name);
const char* sysSaveGetFolder();
// Stores a copy of the 60-byte block (null drops it).
void sysSaveSetMetaData(const void* block);
void sysSaveClearMetaData();

// The distinct folders of the remote files whose folder begins with prefix (all
// for null or ""), in the order first met, at most 100. The list is 100 names
// of 32 bytes from the save heap (the caller frees it with sysMemFree). 0, or 9
// without remote storage or memory (list null, count 0).
int32_t sysSaveListFolders(char** list, int32_t* count, const char* prefix);
// 9 without remote storage; 0 when a remote file lies in the current folder; 2 otherwise.
int32_t sysSaveFindFolder();

// Each prepares its entries (file indices clamped to the table and written
// back; at most the file count) and runs on the save thread; call from a
// micro-thread (or the main thread outside one). Return the result code.
// Saves the files to the current folder, then the metadata file.
int32_t sysSaveWrite(const void* const* buffers, const int32_t* sizes, int32_t* fileIndices, int32_t count);
// Loads the files; the destinations are written only when every file loaded.
int32_t sysSaveLoad(void* const* destinations, const int32_t* sizes, int32_t* fileIndices, int32_t count);
// Deletes the named files of the current folder (a file already gone is no failure).
int32_t sysSaveDelete(int32_t* fileIndices, int32_t count);
// Deletes every file whose folder part is the current folder (files of its
// subfolders stay); 8 without a current folder, 9 when a delete failed.
int32_t sysSaveDeleteFolder();

// Without the thread: reads "./<folder>/<name>" into the buffer (0, 4, 7 or 9)
// and writes "<folder>/<name>" (0 or 9).
int32_t sysSaveReadFile(const char* name, void* buffer, int32_t size);
int32_t sysSaveWriteFile(const char* folder, const char* name, const void* data, int32_t size);

// Runs operation on a new "SaveThread" and yields until it is done; its code,
// or 9 when the thread cannot be started.
int32_t sysSaveRunJob(int32_t (*operation)());

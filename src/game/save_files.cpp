#include "game/save_files.h"
#include "game/save_image.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "game/save_list.h"
#include "hal/clock.h"
#include "hal/file.h"
#include "libmisc/errorlog.h"
#include "libmisc/refused_files.h"
#include "libmisc/run_trace.h"
#include "libmisc/format.h"
#include "libmisc/le_bytes.h"

bool SaveIconFits(const char* path, int64_t length) {
  if (length < 0) return false;
  if (length <= kSaveIconMaxBytes) return true;
  ErrorLog("save icon %s is %lld bytes, more than an icon can be (at most %lld); not copied\n", path,
           static_cast<long long>(length), static_cast<long long>(kSaveIconMaxBytes));
  return false;
}

bool SetAsideSaveFile(const char* path, const char* suffix, const char* what, char* keptAs, size_t keptSize) {
  if (keptAs && keptSize) keptAs[0] = '\0';
  char kept[kSavePathUnits + 32];
  for (int32_t n = 1; n <= 99; ++n) {
    if (n == 1)
      std::snprintf(kept, sizeof kept, "%s.%s", path, suffix);
    else
      std::snprintf(kept, sizeof kept, "%s.%s.%d", path, suffix, n);
    if (hal::MoveFileNoReplace(path, kept)) {
      ErrorLog("save file %s %s; kept as %s; defaults in use\n", path, what, kept);
      if (keptAs && keptSize) SafeCopyString(keptAs, kept, keptSize);
      return true;
    }
    if (errno != EEXIST) break;
  }
  ErrorLog("save file %s %s and could not be set aside (%s); it is left as it is\n", path, what,
           std::strerror(errno));
  return false;
}

namespace {

// The whole file, or false when it cannot be opened or read; at most limit bytes are taken.
bool ReadFileBytes(const char* path, std::vector<uint8_t>* out, int64_t limit) {
  hal::FileHandle handle = hal::kInvalidFile;
  if (hal::FileOpenRead(path, &handle) != hal::FileStatus::kOk) return false;
  int64_t length = 0;
  bool ok = hal::FileSizeOf(handle, &length) && length >= 0;
  if (ok) {
    if (length > limit) length = limit;
    out->resize(static_cast<size_t>(length));
    uint32_t got = 0;
    ok = length == 0 || (hal::FileReadBytes(handle, out->data(), static_cast<uint32_t>(length), &got) &&
                         got == static_cast<uint32_t>(length));
  }
  hal::FileCloseHandle(handle);
  return ok;
}

// A text into a 1,024-byte scratch block (at most 1,023 bytes and a zero), of which the block's
// first n bytes are kept.
void PutInfoText(uint8_t* block, int32_t n, const char* text) {
  char scratch[1024] = {};
  if (text) SafeCopyString(scratch, text, sizeof scratch);
  std::memcpy(block, scratch, static_cast<size_t>(n));
}

void BuildInfo(uint8_t* info, const SaveService& service) {
  std::memset(info, 0, kSaveInfoSize);
  PutInfoText(info, 128, service.titleText);
  PutInfoText(info + 128, 128, service.subtitleText);
  PutInfoText(info + 256, 1024, service.detailText);
  hal::LocalTime now{};
  if (hal::LocalTimeNow(&now)) {
    char date[64];
    std::snprintf(date, sizeof date, "%04d/%02d/%02d %02d:%02d", now.year, now.month, now.day, now.hour,
                  now.minute);
    std::memcpy(info + 1280, date, std::min<size_t>(std::strlen(date), 19));
  }
}

// One file of the staged slot written whole, or a line that says why not.
bool WriteReported(const char* path, const void* data, size_t n) {
  int error = 0;
  if (hal::WriteNewFile(path, data, n, &error)) return true;
  ErrorLog("save: %s could not be written (%s)\n", path, hal::ReplaceErrorText(error));
  return false;
}

// Why an existing savedata.dat is no save of size bytes (null: it is one, or there is none).
// An unknown version counts only with withVersion: the load list refuses such a save in words
// of its own.
const char* SlotDataDamage(const char* path, int32_t size, bool withVersion = true) {
  if (!hal::PathPresent(path)) return nullptr;
  std::vector<uint8_t> bytes;
  const int64_t length = hal::FileLengthAt(path);
  if (length < 0 || !ReadFileBytes(path, &bytes, size)) return "cannot be read";
  if (length != size) return "is not the size of a save";
  if (!TestSaveCheckWords(bytes.data(), size)) return "fails its check words";
  // The version byte of the first block, as the load list reads it.
  if (withVersion && bytes.size() >= 2 && (bytes[1] < '0' || bytes[1] > '4')) return "holds an unknown version";
  return nullptr;
}

// Why an existing info.txt is no description (null: it is one, or there is none).
const char* SlotInfoDamage(const char* path) {
  if (!hal::PathPresent(path)) return nullptr;
  const int64_t length = hal::FileLengthAt(path);
  if (length < 0) return "cannot be read";
  if (length != kSaveInfoSize) return "is not the size of a save's description";
  return nullptr;
}

void (*g_slotWriteFault)(int32_t step) = nullptr;

void SlotWriteStep(int32_t step) {
  if (g_slotWriteFault) g_slotWriteFault(step);
}

bool IsSlotFile(const char* name) {
  return std::strcmp(name, "savedata.dat") == 0 || std::strcmp(name, "info.txt") == 0 ||
         std::strcmp(name, "icon0.png") == 0;
}

// The first free "<staged>/<file>.damaged" (".damaged.2" ...), into out.
bool FreeKeptName(const char* staged, const char* file, char* out, size_t size) {
  for (int32_t n = 1; n <= 99; ++n) {
    const int w = n == 1 ? std::snprintf(out, size, "%s/%s.damaged", staged, file)
                         : std::snprintf(out, size, "%s/%s.damaged.%d", staged, file, n);
    if (w < 0 || static_cast<size_t>(w) >= size) return false;
    if (!hal::PathPresent(out)) return true;
  }
  return false;
}

// Everything of the old slot that is not one of its three files (what earlier saves set aside)
// goes into the staged slot too, and a damaged data or info file is kept there as
// "<file>.damaged": the swap never loses what the player had. Links, not copies, so that the old
// slot stays as it is until the swap; a folder, which cannot be linked, is moved over (moves:
// its name in the old slot and in the new) once the new slot is in place.
bool CarryOverSlot(const char* slotFolder, const char* staged, const char* folderName, int32_t size,
                   std::vector<std::pair<std::string, std::string>>* moves) {
  std::vector<std::string> names;
  if (!hal::ListFolder(slotFolder, &names)) return true;  // no old slot
  for (const std::string& name : names) {
    if (IsSlotFile(name.c_str()) || name.find(".tmp") != std::string::npos) continue;
    const std::string from = std::string(slotFolder) + "/" + name;
    const std::string to = std::string(staged) + "/" + name;
    if (hal::PathKind::kFolder == hal::PathAttributes(from.c_str()) && !hal::ReplaceablePath(from.c_str())) {
      moves->emplace_back(name, name);
      continue;
    }
    if (!hal::LinkOrCopyFile(from.c_str(), to.c_str())) {
      ErrorLog("save: %s could not be kept in the new slot (%s); the old slot is left as it is\n", from.c_str(),
               std::strerror(errno));
      return false;
    }
  }
  for (const char* file : {"savedata.dat", "info.txt"}) {
    char path[kSavePathUnits];
    if (!SaveSlotPath(path, sizeof path, folderName, file)) return false;
    const char* damage = std::strcmp(file, "info.txt") == 0 ? SlotInfoDamage(path) : SlotDataDamage(path, size);
    if (!damage) continue;
    char kept[kSavePathUnits + 40];
    const bool folder = hal::PathAttributes(path) == hal::PathKind::kFolder && !hal::ReplaceablePath(path);
    if (!FreeKeptName(staged, file, kept, sizeof kept) || (!folder && !hal::LinkOrCopyFile(path, kept))) {
      ErrorLog("save file %s %s and could not be set aside (%s); the slot is left as it is\n", path, damage,
               std::strerror(errno));
      return false;
    }
    if (folder) moves->emplace_back(file, std::strrchr(kept, '/') + 1);
    // Named by where it lies once the new slot is in place.
    ErrorLog("save file %s %s; kept as %s/%s\n", path, damage, slotFolder, std::strrchr(kept, '/') + 1);
  }
  return true;
}

// A save is written as one: its three files (and what the old slot had set aside) go into a
// folder staged beside the slot, which then takes the slot's place in one step. A kill at any
// point leaves the whole old slot or the whole new one; the next start sweeps the staged folder.
int32_t WriteSlotFiles(SaveService& service) {
  char slotFolder[kSavePathUnits];
  char dataPath[kSavePathUnits];
  if (!SaveSlotPath(slotFolder, sizeof slotFolder, service.folderName, "") ||
      !SaveSlotPath(dataPath, sizeof dataPath, service.folderName, "savedata.dat"))
    return kSaveNotWritable;
  while (std::strlen(slotFolder) > 1 && slotFolder[std::strlen(slotFolder) - 1] == '/')
    slotFolder[std::strlen(slotFolder) - 1] = '\0';
  if (!CreatePathFolders(dataPath)) return kSaveNotWritable;
  if (!service.buffer || service.size < 0) return kSaveNotWritable;
  char staged[kSavePathUnits];
  const int lock = hal::StageFolderBeside(slotFolder, staged, sizeof staged);
  if (lock < 0) {
    ErrorLog("save: no new slot could be made beside %s (%s)\n", slotFolder, std::strerror(errno));
    return kSaveNotWritable;
  }
  const std::string base(staged);
  bool ok = WriteReported((base + "/savedata.dat").c_str(), service.buffer, static_cast<size_t>(service.size));
  SlotWriteStep(1);
  uint8_t info[kSaveInfoSize];
  BuildInfo(info, service);
  // Without its info the slot is not listed: the save is not done.
  ok = ok && WriteReported((base + "/info.txt").c_str(), info, sizeof info);
  SlotWriteStep(2);
  if (ok && service.iconBytes) {
    WriteReported((base + "/icon0.png").c_str(), service.iconBytes, static_cast<size_t>(std::max(service.iconSize, 0)));
  } else if (ok) {
    char defaultIcon[600];
    std::vector<uint8_t> bytes;
    const int n = std::snprintf(defaultIcon, sizeof defaultIcon, "%s%s", service.iconFolder,
                                service.iconFileName ? service.iconFileName : "");
    if (n > 0 && static_cast<size_t>(n) < sizeof defaultIcon &&
        SaveIconFits(defaultIcon, hal::FileLengthAt(defaultIcon)) &&
        ReadFileBytes(defaultIcon, &bytes, kSaveIconMaxBytes))
      WriteReported((base + "/icon0.png").c_str(), bytes.data(), bytes.size());
  }
  SlotWriteStep(3);
  std::vector<std::pair<std::string, std::string>> moves;
  ok = ok && CarryOverSlot(slotFolder, staged, service.folderName, service.size, &moves);
  SlotWriteStep(4);
  if (ok && !hal::PutStagedFolderInPlace(staged, slotFolder)) {
    ErrorLog("save: the new slot could not take the place of %s (%s)\n", slotFolder, std::strerror(errno));
    ok = false;
  }
  SlotWriteStep(5);
  // The staged name holds the old slot now (or, on failure, the unfinished new one).
  for (size_t i = 0; ok && i < moves.size(); ++i)
    hal::MoveFileNoReplace((base + "/" + moves[i].first).c_str(),
                           (std::string(slotFolder) + "/" + moves[i].second).c_str());
  hal::RemoveFolderTree(staged);
  hal::ReleaseStagedFolder(lock);
  return ok ? kSaveDone : kSaveNotWritable;
}

int32_t ReadSlotData(SaveService& service) {
  char path[kSavePathUnits];
  if (!SaveSlotPath(path, sizeof path, service.folderName, "savedata.dat")) return kSaveNotReadable;
  hal::FileHandle handle = hal::kInvalidFile;
  if (hal::FileOpenRead(path, &handle) != hal::FileStatus::kOk) return kSaveNotReadable;
  uint32_t got = 0;
  if (service.buffer && service.size > 0)
    hal::FileReadBytes(handle, service.buffer, static_cast<uint32_t>(service.size), &got);
  hal::FileCloseHandle(handle);
  // A short file fails the check words below.
  if (service.buffer && static_cast<int32_t>(got) < service.size) return kSaveCheckFailed;
  if (!TestSaveCheckWords(service.buffer, service.size)) return kSaveCheckFailed;
  // Check words are a plain sum any edited file can match: a game payload must also unpack safely.
  if (service.buffer && service.size == kSavePayloadBytes && !SavePayloadValid(service.buffer, service.size))
    return kSaveCheckFailed;
  return kSaveDone;
}

// Step 1 of a request with the list: 0 still open, 1 finished without a slot, 2 a slot chosen,
// -512 the list failed.
int32_t RunList(SaveService& service, int32_t ticks) {
  const int32_t r = SaveListFrame(ticks);
  if (r == 0) return 0;
  if (r < 0) return kSaveNotWritable;
  const SaveList& list = GetSaveList();
  if (list.cursor < 0 || list.cursor >= 10) {
    service.folderName[0] = '\0';
    return 1;
  }
  SafeCopyString(service.folderName, list.rows[list.cursor].folderName, sizeof service.folderName);
  return service.folderName[0] ? 2 : 1;
}

int32_t SlotOfName(const char* name) {
  if (std::strlen(name) != 8 || std::strncmp(name, "data", 4) != 0) return -1;
  int32_t n = 0;
  for (int32_t i = 4; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

}  // namespace

void ComputeSaveCheckWords(const uint8_t* buffer, int32_t size, uint32_t* a, uint32_t* b) {
  uint32_t sumA = 0;
  uint32_t words = 0;
  int32_t o = 0;
  if (size >= 12) {
    // B is the sum of the complements: n x 0xFFFFFFFF - A, so one sum serves both.
    const int32_t n = (size - 12) / 4 + 1;
    for (int32_t i = 0; i < n; ++i) {
      uint32_t w;
      std::memcpy(&w, buffer + 4 * i, 4);
      sumA += w;
    }
    if constexpr (std::endian::native != std::endian::little) {
      sumA = 0;
      for (int32_t i = 0; i < n; ++i) sumA += ReadLeU32(buffer + 4 * i);
    }
    words = static_cast<uint32_t>(n);
    o = 4 * n;
  }
  uint32_t sumB = 0u - words - sumA;
  const int32_t trailing = size - 8 - o;
  if (trailing >= 1 && trailing <= 3) {
    uint32_t t = 0;
    for (int32_t i = 0; i < trailing; ++i) t = t * 256u + buffer[o + i];
    sumA += t;
    sumB += ~t;
  }
  *a = sumA;
  *b = sumB;
}

int32_t SetSaveCheckWords(uint8_t* buffer, int32_t size, int32_t mode, int32_t slot) {
  SaveService& service = GetSaveService();
  service.buffer = buffer;
  service.size = size;
  service.state = 2;
  service.listWrote = 0;
  if (buffer && size >= 8) {
    uint32_t a = 0;
    uint32_t b = 0;
    ComputeSaveCheckWords(buffer, size, &a, &b);
    WriteLeU32(buffer + size - 8, a);
    WriteLeU32(buffer + size - 4, b);
  }
  if (slot >= 0) {
    SaveSlotFolderName(service.folderName, sizeof service.folderName, slot);
    service.slotNumbers[0] = slot;
    service.slotCount = slot > 255 ? 0 : 1;
  }
  service.mode = mode;
  if (mode == 2) SaveListOpen(0);
  return 1;
}

bool TestSaveCheckWords(const uint8_t* buffer, int32_t size) {
  if (!buffer || size < 8) return true;
  uint32_t a = 0;
  uint32_t b = 0;
  ComputeSaveCheckWords(buffer, size, &a, &b);
  return a == ReadLeU32(buffer + size - 8) && b == ReadLeU32(buffer + size - 4);
}

int32_t RequestSaveLoad(uint8_t* buffer, int32_t size, int32_t mode, int32_t slot) {
  SaveService& service = GetSaveService();
  service.buffer = buffer;
  service.size = size;
  service.state = 1;
  service.mode = mode;
  if (slot >= 0) {
    SaveSlotFolderName(service.folderName, sizeof service.folderName, slot);
    service.slotNumbers[0] = slot;
    service.slotCount = slot > 255 ? 0 : 1;
  }
  if (mode == 2) SaveListOpen(1);
  return 1;
}

int32_t RequestSaveRelease() {
  GetSaveService().state = 4;
  return 1;
}

int32_t SaveServiceStep(int32_t ticks) {
  SaveService& service = GetSaveService();
  if (service.state == 4) {
    service.state = 0;
    return kSaveFinishedNoFiles;
  }
  if (service.state != 1 && service.state != 2) return kSaveIdle;
  if (service.mode == 2) {
    const int32_t r = RunList(service, ticks);
    if (r == 0) return kSaveIdle;
    if (r != 2) {
      service.state = 0;
      return r < 0 ? kSaveNotWritable : kSaveFinishedNoFiles;
    }
  } else if (!service.folderName[0]) {
    service.state = 0;
    return kSaveFinishedNoFiles;
  }
  if (service.state == 2) {
    const int32_t r = service.listWrote ? kSaveDone : WriteSlotFiles(service);
    service.listWrote = 0;
    service.state = 0;
    if (r == kSaveDone) {
      RUN_TRACE_EVENT("save %s", service.folderName);
      if (service.size == kSavePayloadBytes) TraceSavedParty(service.buffer);
      RememberSaveSlot();
    }
    return r;
  }
  const int32_t r = ReadSlotData(service);
  service.state = 0;
  if (r == kSaveDone) {
    RememberSaveSlot();
    const hal::Clock* clock = GetSaveList().hooks.clock;
    const double now = clock ? static_cast<double>(clock->Counter()) * 1000.0 / static_cast<double>(clock->Frequency())
                             : hal::NowMs();
    service.nextAutosaveMs = now + 300000.0;
    SetSaveMenuOpen(false);
  }
  return r;
}

bool SaveSlotPath(char* out, size_t size, const char* folderName, const char* fileName) {
  if (!out || size == 0) return false;
  out[0] = '\0';
  char root[kSavePathUnits];
  if (!hal::KnownFolderPath(hal::KnownFolder::kSavedGames, root, sizeof root)) return false;
  const size_t limit = std::min<size_t>(size, kSavePathUnits);
  const bool hasFolder = folderName && folderName[0];
  const bool hasFile = fileName && fileName[0];
  const int n = std::snprintf(out, size, "%s/Tavrek/Ze9/%s%s%s", root, hasFolder ? folderName : "",
                              hasFolder && hasFile ? "/" : "", hasFile ? fileName : "");
  // A cut path would name another file: refuse it.
  if (n < 0 || static_cast<size_t>(n) >= limit) {
    out[0] = '\0';
    return false;
  }
  return true;
}

bool GetSaveFolderPath(char* out, int32_t size, int32_t listIndex, const char* fileName) {
  if (!out || size <= 0) return false;
  out[0] = '\0';
  const SaveService& service = GetSaveService();
  if (listIndex < 0 || listIndex >= service.slotCount || listIndex >= kSaveSlotMax) return false;
  char folder[16];
  SaveSlotFolderName(folder, sizeof folder, service.slotNumbers[listIndex]);
  return SaveSlotPath(out, static_cast<size_t>(size), folder, fileName);
}

void SetSlotWriteFaultForTests(void (*hook)(int32_t step)) { g_slotWriteFault = hook; }

void SaveSlotFolderName(char* out, size_t size, int32_t slot) { std::snprintf(out, size, "data%04d", slot); }

int32_t RemoveStaleSaveTemporaries() {
  char root[kSavePathUnits];
  if (!SaveSlotPath(root, sizeof root, "", "")) return 0;
  // The files the game writes in its save folders: their temporaries alone are the game's.
  static const char* const kSaveFiles[] = {"savedata.dat", "info.txt", "icon0.png", "memory.dat", "info.dat", nullptr};
  int32_t removed = hal::RemoveStaleTemporariesIn(root, kSaveFiles, true);
  // A slot write killed before its new slot took the old one's place, or just after.
  removed += hal::RemoveStaleStagedFolders(root, [](const char* name) { return SlotOfName(name) >= 0; });
  if (removed > 0) ErrorLog("save folders: %d unfinished write(s) of an earlier run removed\n", removed);
  return removed;
}

bool AnySaveExists() {
  // A game save is what the title's Continue offers: the autosave slots 250-255 and the slots
  // 1-210 of its list. The system record (memory.dat) beside them is no game to continue. A slot
  // is written as one, so a description without its data, data without its description, or
  // either one unreadable (a link loop too) is what is left of a damaged save, not an empty
  // slot: the player finds it in the list, marked damaged.
  auto described = [](int32_t slot) {
    char name[16];
    char path[kSavePathUnits];
    char info[kSavePathUnits];
    SaveSlotFolderName(name, sizeof name, slot);
    if (!SaveSlotPath(info, sizeof info, name, "info.txt") || !SaveSlotPath(path, sizeof path, name, "savedata.dat"))
      return false;
    const bool hasInfo = hal::PathPresent(info);
    if (!hasInfo && !hal::PathPresent(path)) return false;
    if (hasInfo && hal::FileLengthAt(info) < 0) {
      hal::FileHandle handle = hal::kInvalidFile;
      LogRefusedFile(info, "%s", hal::FileStatusText(hal::FileOpenRead(info, &handle)));
      hal::FileCloseHandle(handle);
    }
    const int64_t length = hal::FileLengthAt(path);
    if (length == 0) {
      LogRefusedFile(path, "empty file");
    } else if (length < 0 && hal::PathPresent(path)) {
      hal::FileHandle handle = hal::kInvalidFile;
      LogRefusedFile(path, "%s", hal::FileStatusText(hal::FileOpenRead(path, &handle)));
      hal::FileCloseHandle(handle);
    }
    return true;
  };
  for (int32_t slot = 250; slot <= 255; ++slot)
    if (described(slot)) return true;
  for (int32_t slot = 1; slot <= kTitleListedSlots; ++slot)
    if (described(slot)) return true;
  return false;
}

bool CreatePathFolders(const char* path) {
  if (!path || path[0] != '/') return false;
  char folder[kSavePathUnits];
  if (std::strlen(path) >= sizeof folder) return false;
  SafeCopyString(folder, path, sizeof folder);
  char* last = std::strrchr(folder, '/');
  char* back = std::strrchr(folder, '\\');
  if (back && back > last) last = back;
  if (!last || last == folder) return false;
  *last = '\0';
  if (hal::CreateFolderPath(folder)) return true;
  // The folder's own reason: the write that follows would only find no such file.
  ErrorLog("save folder %s cannot be made (%s)", folder, std::strerror(errno));
  return false;
}

void SetSaveIconFolder(const char* folder) {
  SaveService& service = GetSaveService();
  SafeCopyString(service.iconFolder, folder ? folder : "", sizeof service.iconFolder - 1);
  const size_t n = std::strlen(service.iconFolder);
  if (n == 0 || (service.iconFolder[n - 1] != '/' && service.iconFolder[n - 1] != '\\')) {
    service.iconFolder[n] = '/';
    service.iconFolder[n + 1] = '\0';
  }
}

const char* SaveIconFolder() { return GetSaveService().iconFolder; }

void RememberSaveSlot() {
  SaveService& service = GetSaveService();
  const int32_t slot = SlotOfName(service.folderName);
  if (service.rememberFlag && slot >= 0) service.rememberedSlot.store(slot);
}

void DeleteSaveSlotFiles(const char* folderName) {
  if (!folderName || !folderName[0]) return;
  char path[kSavePathUnits];
  for (const char* file : {"icon0.png", "info.txt", "savedata.dat"})
    if (SaveSlotPath(path, sizeof path, folderName, file)) hal::RemoveFileQuietly(path);
  if (SaveSlotPath(path, sizeof path, folderName, "")) hal::RemoveEmptyFolderQuietly(path);
}

void SaveListConfirmSlot() {
  SaveService& service = GetSaveService();
  SaveList& list = GetSaveList();
  if (list.cursor < 0 || list.cursor >= list.count || list.cursor >= kSaveSlotMax) return;
  char folder[16];
  SaveSlotFolderName(folder, sizeof folder, service.slotNumbers[list.cursor]);
  char path[kSavePathUnits];
  std::vector<uint8_t> bytes;
  if (list.loadMode) {
    // The file must be exactly the requested size and pass its check words.
    if (!SaveSlotPath(path, sizeof path, folder, "savedata.dat") || hal::FileLengthAt(path) != service.size ||
        !ReadFileBytes(path, &bytes, service.size) || static_cast<int32_t>(bytes.size()) != service.size ||
        !TestSaveCheckWords(bytes.data(), service.size)) {
      const char* damage = path[0] ? SlotDataDamage(path, service.size) : nullptr;
      ErrorLog("save slot %s: %s %s; not loaded\n", folder, "savedata.dat", damage ? damage : "is missing");
      list.state = 5;
      return;
    }
  }
  if (!list.loadMode && service.state == 2) {
    // Written while the list is still up, so that a save that fails is told on the screen that
    // asked for it, and the player may choose another slot or leave.
    SafeCopyString(service.folderName, folder, sizeof service.folderName);
    if (WriteSlotFiles(service) != kSaveDone) {
      ErrorLog("save slot %s: the save could not be written\n", folder);
      service.folderName[0] = '\0';
      list.state = 8;
      return;
    }
    service.listWrote = 1;
  }
  const int32_t row = list.cursor - list.windowStart;
  if (row >= 0 && row < 10) SafeCopyString(list.rows[row].folderName, folder, sizeof list.rows[row].folderName);
  list.refusal = 0;
  if (list.loadMode) {
    // The version byte of the first block (byte 1).
    if (bytes.size() < 2) {
      list.state = 5;
      return;
    }
    const uint8_t version = bytes[1];
    if (version > '4' || version < '0') {
      list.refusal = version > '4' ? 1 : 2;
      list.state = 4;
      return;
    }
    if (service.size == kSavePayloadBytes && !SavePayloadValid(bytes.data(), service.size)) {
      ErrorLog("save slot %s: savedata.dat does not unpack; not loaded\n", folder);
      list.state = 5;
      return;
    }
  }
  list.cursor = row;
  list.state = 7;
}

void SaveListRefreshRows() {
  const SaveService& service = GetSaveService();
  SaveList& list = GetSaveList();
  auto copy = std::make_unique<SaveSlotRow[]>(10);
  for (int32_t i = 0; i < 10; ++i) copy[i] = list.rows[i];
  for (int32_t i = 0; i < 10; ++i) {
    const int32_t index = list.windowStart + i;
    if (index < 0 || index >= service.slotCount || index >= kSaveSlotMax) continue;
    char name[16];
    SaveSlotFolderName(name, sizeof name, service.slotNumbers[index]);
    for (int32_t j = 0; j < 10; ++j) {
      if (copy[j].exists == 0 || std::strcmp(copy[j].folderName, name) != 0) continue;
      if (j != i) {
        list.rows[i] = copy[j];
        list.rows[i].exists = 1;
      }
      copy[j].exists = 2;
      break;
    }
    SaveSlotRow& row = list.rows[i];
    if (std::strcmp(row.folderName, name) == 0) continue;
    char path[kSavePathUnits];
    std::vector<uint8_t> info;
    if (SaveSlotPath(path, sizeof path, name, "info.txt") && ReadFileBytes(path, &info, kSaveInfoSize)) {
      // A cut info file or a data file that is not a save's size is shown as damaged; the
      // texts keep what the file has, never zeros taken for its missing part.
      const int64_t infoLength = hal::FileLengthAt(path);
      row.damaged = info.size() != static_cast<size_t>(kSaveInfoSize) || infoLength != kSaveInfoSize;
      if (row.damaged)
        LogRefusedFile(path, "%lld bytes, not the %d of a save's description; shown as damaged",
                       static_cast<long long>(infoLength), kSaveInfoSize);
      char dataPath[kSavePathUnits];
      if (service.size > 0 && SaveSlotPath(dataPath, sizeof dataPath, name, "savedata.dat")) {
        const int64_t dataLength = hal::FileLengthAt(dataPath);
        if (dataLength != service.size) {
          row.damaged = 1;
          if (dataLength < 0)
            LogRefusedFile(dataPath, "missing or unreadable beside its description; shown as damaged");
          else
            LogRefusedFile(dataPath, "%lld bytes, not the %d of a save; shown as damaged",
                           static_cast<long long>(dataLength), service.size);
        } else if (const char* damage = SlotDataDamage(dataPath, service.size, false)) {
          row.damaged = 1;
          LogRefusedFile(dataPath, "%s; shown as damaged", damage);
        }
      }
      info.resize(kSaveInfoSize, 0);
      std::memcpy(row.title, info.data(), 128);
      std::memcpy(row.subtitle, info.data() + 128, 128);
      std::memcpy(row.detail, info.data() + 256, 1024);
      std::memcpy(row.date, info.data() + 1280, 20);
      row.title[127] = row.subtitle[127] = row.detail[1023] = row.date[19] = '\0';
      row.iconTexture = -1;
      // The picture may be absent; one that is there and cannot be shown is named.
      if (SaveSlotPath(path, sizeof path, name, "icon0.png")) {
        const int64_t iconLength = hal::FileLengthAt(path);
        if (iconLength > 0)
          row.iconTexture = SaveListLoadIcon(path);
        else if (iconLength == 0)
          LogRefusedFile(path, "empty file; the slot is shown without its picture");
      }
      row.exists = 1;
    } else {
      row.title[0] = row.subtitle[0] = row.detail[0] = row.date[0] = '\0';
      row.iconTexture = -1;
      row.exists = 0;
      // info.txt there but not readable (a link loop too), or missing beside the data it
      // describes, is a damaged slot, not an empty one.
      char dataPath[kSavePathUnits];
      row.damaged = path[0] && hal::PathPresent(path);
      if (row.damaged) {
        LogRefusedFile(path, "there but cannot be read; shown as damaged");
      } else if (path[0] && SaveSlotPath(dataPath, sizeof dataPath, name, "savedata.dat") &&
                 hal::PathPresent(dataPath)) {
        row.damaged = 1;
        LogRefusedFile(path, "missing beside the save data %s; shown as damaged", dataPath);
      }
    }
    SafeCopyString(row.folderName, name, sizeof row.folderName);
  }
  for (int32_t j = 0; j < 10; ++j)
    if (copy[j].exists == 1 && copy[j].iconTexture >= 0) SaveListQueueRelease(copy[j].iconTexture);
}

int32_t* SaveSlotList() { return GetSaveService().slotNumbers; }
int32_t& SaveSlotCount() { return GetSaveService().slotCount; }

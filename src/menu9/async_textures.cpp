#include "menu9/async_textures.h"

#include <cstring>
#include <new>

#include "game/game_context.h"
#include "hal/thread.h"
#include "libmisc/file.h"
#include "libmisc/filesystem.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/errorlog.h"
#include "menu9/menu9_area.h"
#include "menu9/sprites.h"
#include "platform/button_glyphs.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"

namespace {

int32_t CurrentFrame() {
  const RenderContext* kernel = GetRenderContext();
  return kernel ? static_cast<int32_t>(kernel->frame.frameSerial.load(std::memory_order_acquire)) : 0;
}

void KeyOf(const char* name, char (&key)[kMenu9AsyncKeyBytes]) {
  char file[kPathSize];
  PathFileName(file, name, sizeof file);
  SafeCopyString(key, file, sizeof key);
}

CTexMgr* TexturesOf(const Menu9AsyncTexture* entry) {
  return entry->context && entry->context->textures ? entry->context->textures : CurrentTexMgr();
}

// The read thread's side: it writes only the job's results and then its status.
void RunJob(void* argument) {
  auto* entry = static_cast<Menu9AsyncTexture*>(argument);
  entry->jobStatus.exchange(kMenu9JobRunning, std::memory_order_acq_rel);
  int32_t status = kMenu9JobFailed;
  if (!entry->jobRaw) {
    CTexMgr* textures = TexturesOf(entry);
    const int32_t slot = textures ? textures->LoadTexFile(entry->jobPath, 0, 0) : -1;
    entry->jobSlot = slot < 0 ? -1 : slot;
    if (slot >= 0) {
      TexInfo info;
      if (GetTexInfo(textures, slot, &info)) entry->jobTextureSize = static_cast<uint64_t>(info.dataSize);
      status = kMenu9JobDone;
    }
  } else {
    FileRecord file;
    if (FileOpen(&file, entry->jobPath, "rb")) {
      const int64_t size = FileLength(&file);
      // One byte more keeps an empty file's block a real one.
      auto* bytes = size >= 0 ? static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(size) + 1)) : nullptr;
      int64_t read = 0;
      while (bytes && read < size) {
        const int64_t chunk = size - read < kMenu9AsyncReadChunk ? size - read : kMenu9AsyncReadChunk;
        const int64_t got = FileRead(&file, bytes + read, 1, chunk);
        if (got <= 0) break;
        read += got;
      }
      FileClose(&file);
      if (bytes && read == size) {
        entry->jobData = bytes;
        entry->jobDataSize = static_cast<uint64_t>(size);
        status = kMenu9JobDone;
      } else {
        MemFree(bytes);
      }
    }
  }
  entry->jobStatus.exchange(status, std::memory_order_acq_rel);
}

int32_t SubmitToReadThread(void (*job)(void*), void* argument) { return AsyncReadCall("menu9", job, argument); }

void Release(Menu9AsyncTexture* entry, bool deferRelease) {
  if (entry->slot >= 0) Menu9ReleaseTextureSlot(entry->slot, deferRelease);
  MemFree(entry->data);
  entry->path[0] = '\0';
  entry->key[0] = '\0';
  entry->references = 0;
  entry->textureSize = 0;
  entry->data = nullptr;
  entry->dataSize = 0;
  entry->state = kMenu9AsyncFree;
  entry->stamp = 0;
  entry->raw = 0;
  entry->releaseMark = 0;
  entry->slot = -1;
  entry->jobSlot = -1;
  entry->jobTextureSize = 0;
  entry->jobData = nullptr;
  entry->jobDataSize = 0;
}

void Drop(Menu9AsyncTexture* entry) {
  entry->references = 0;
  entry->releaseMark = 1;
}

// Marks pictures only the cache holds for release, oldest first, until the cache is back within
// its memory and idle budgets. Queued pictures nobody wants any more are cancelled outright.
void Trim(Menu9AsyncTextureTable* table) {
  uint64_t total = 0, idleBytes = 0;
  Menu9AsyncTexture* idle[kMenu9AsyncEntries];
  int32_t idleCount = 0;
  for (Menu9AsyncTexture& entry : table->entries) {
    if (entry.state == kMenu9AsyncFree) continue;
    const uint64_t bytes = entry.textureSize + entry.dataSize;
    total += bytes;
    if (entry.references != 1) continue;
    if (entry.state == kMenu9AsyncQueued) {
      Drop(&entry);
    } else {
      idle[idleCount++] = &entry;
      idleBytes += bytes;
    }
  }
  if ((total <= kMenu9AsyncBudget || idleBytes == 0) && idleCount <= kMenu9AsyncIdleBudget) return;
  if (total - idleBytes >= kMenu9AsyncBudget) {
    for (int32_t i = 0; i < idleCount; ++i) Drop(idle[i]);
    return;
  }
  ++table->counter;
  auto age = [table](const Menu9AsyncTexture* e) { return table->counter - e->stamp; };
  for (int32_t i = 0; i < idleCount; ++i)
    for (int32_t j = i + 1; j < idleCount; ++j)
      if (age(idle[j]) > age(idle[i])) {
        Menu9AsyncTexture* t = idle[i];
        idle[i] = idle[j];
        idle[j] = t;
      }
  for (int32_t i = 0; i < idleCount; ++i) {
    if (total <= kMenu9AsyncBudget && idleCount - i <= kMenu9AsyncIdleBudget) break;
    Drop(idle[i]);
    total -= idle[i]->textureSize + idle[i]->dataSize;
  }
}

bool StepAll(Menu9AsyncTextureTable* table) {
  bool busy = false;
  for (Menu9AsyncTexture& entry : table->entries) busy |= Menu9StepAsyncTexture(&entry, true);
  return busy;
}

}  // namespace

Menu9AsyncReader DefaultMenu9AsyncReader() { return Menu9AsyncReader{SubmitToReadThread}; }

void Menu9InitAsyncTextures(Menu9AsyncTextureTable* table, GameContext* context) {
  for (Menu9AsyncTexture& entry : table->entries) {
    MemFree(entry.data);
    entry.~Menu9AsyncTexture();
    new (&entry) Menu9AsyncTexture{};
    entry.context = context;
    entry.table = table;
  }
  table->context = context;
  table->lastPumpFrame = CurrentFrame() - 1;
  table->counter = 0;
  table->running = 0;
}

bool Menu9RequestAsyncTexture(Menu9AsyncTextureTable* table, const char* name, bool raw) {
  if (Menu9AsyncTexture* entry = Menu9FindAsyncTexture(table, name)) {
    ++entry->references;
    entry->releaseMark = 0;
    entry->stamp = ++table->counter;
    return true;
  }
  if (!name || !name[0]) return false;
  Menu9AsyncTexture* entry = nullptr;
  for (Menu9AsyncTexture& e : table->entries)
    if (e.state == kMenu9AsyncFree) {
      entry = &e;
      break;
    }
  if (!entry) {
    ErrorLog("Menu9 Async Tex is full, cannot add: \"%s\"\n", name);
    return false;
  }
  const PathState* paths = GetPathState();
  SafeFormat(entry->path, sizeof entry->path, "%s/%s", paths ? paths->dataFolder : ".", name);
  NormalizePath(entry->path, entry->path, sizeof entry->path);
  KeyOf(entry->path, entry->key);
  entry->context = table->context;
  entry->table = table;
  entry->references = 2;
  entry->slot = -1;
  entry->textureSize = 0;
  entry->data = nullptr;
  entry->dataSize = 0;
  entry->raw = raw ? 1 : 0;
  // A flush marks free entries too: a new picture must not inherit that mark.
  entry->releaseMark = 0;
  entry->state = kMenu9AsyncQueued;
  entry->stamp = ++table->counter;
  return true;
}

Menu9AsyncTexture* Menu9FindAsyncTexture(Menu9AsyncTextureTable* table, const char* name) {
  if (!table || !name) return nullptr;
  char key[kMenu9AsyncKeyBytes];
  KeyOf(name, key);
  for (Menu9AsyncTexture& entry : table->entries)
    if (entry.state != kMenu9AsyncFree && std::strncmp(entry.key, key, sizeof key) == 0) return &entry;
  return nullptr;
}

void Menu9UnuseAsyncTexture(Menu9AsyncTextureTable* table, const char* name) {
  Menu9AsyncTexture* entry = Menu9FindAsyncTexture(table, name);
  if (!entry) return;
  if (entry->references > 0) --entry->references;
  if (entry->references < 1) Drop(entry);
}

void Menu9TouchAsyncTexture(Menu9AsyncTextureTable* table, Menu9AsyncTexture* entry) {
  if (table && entry) entry->stamp = ++table->counter;
}

bool Menu9StepAsyncTexture(Menu9AsyncTexture* entry, bool deferRelease) {
  Menu9AsyncTextureTable* table = entry->table;
  switch (entry->state) {
    case kMenu9AsyncQueued: {
      if (entry->releaseMark) {
        Release(entry, deferRelease);
        return false;
      }
      if (!table || table->running > 0) return false;
      entry->jobRaw = entry->raw;
      std::memcpy(entry->jobPath, entry->path, sizeof entry->jobPath);
      entry->jobStatus.store(0, std::memory_order_relaxed);
      entry->jobSlot = -1;
      entry->jobTextureSize = 0;
      entry->jobData = nullptr;
      entry->jobDataSize = 0;
      const Menu9AsyncReader& reader = GetMenu9Area().asyncReader;
      // Left queued when refused: the next pump tries again.
      if (!reader.submit || reader.submit(RunJob, entry) < 0) return false;
      ++table->running;
      entry->state = kMenu9AsyncLoading;
      return true;
    }
    case kMenu9AsyncLoading: {
      const int32_t status = entry->jobStatus.load(std::memory_order_acquire);
      if (status == kMenu9JobDone) {
        entry->slot = entry->jobSlot;
        entry->textureSize = entry->jobTextureSize;
        entry->data = entry->jobData;
        entry->dataSize = entry->jobDataSize;
        entry->state = kMenu9AsyncReady;
        if (table) {
          entry->stamp = ++table->counter;
          --table->running;
        }
        // The UI texture cache belongs to the game thread: the name is registered here, not on
        // the read thread.
        if (entry->slot >= 0) GetUiTextureCache().Register(entry->slot, entry->path);
      } else if (status == kMenu9JobFailed) {
        entry->state = kMenu9AsyncFailed;
        if (table) --table->running;
      }
      return true;
    }
    case kMenu9AsyncReady:
    case kMenu9AsyncFailed:
      if (entry->releaseMark) Release(entry, deferRelease);
      return false;
    default:
      return false;
  }
}

bool Menu9PumpAsyncTextures(Menu9AsyncTextureTable* table, bool force) {
  const int32_t frame = CurrentFrame();
  if (!force && frame == table->lastPumpFrame) return false;
  Trim(table);
  const bool busy = StepAll(table);
  table->lastPumpFrame = frame;
  return busy;
}

void Menu9FlushAsyncTextures(Menu9AsyncTextureTable* table, bool wait) {
  for (Menu9AsyncTexture& entry : table->entries) Drop(&entry);
  for (;;) {
    Trim(table);
    const bool busy = StepAll(table);
    table->lastPumpFrame = CurrentFrame();
    if (!wait || !busy) return;
    hal::SleepMs(1);
  }
}

void Menu9PumpTextures() { Menu9PumpAsyncTextures(&GetMenu9Area().asyncTextures, false); }

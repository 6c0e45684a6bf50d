#include "table/script_text.h"

#include <cstdio>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"
#include "table/script_symbols.h"

namespace {

constexpr const char kLineEnd[] = "\r\n";
constexpr const char kStrayByte[] = "this code isn't UTF 1st byte code.";
constexpr const char kBareJapanese[] = "注釈無しで、日本語が書かれているようです。";

// The line about a byte of a text, with the file whose loaded text holds it when there is one.
// A stray byte, or a character outside quotes and comments, is none a text of ours holds: its
// file is damaged and counts into the run's load errors, though it is read on.
void TellByte(const char* message, const char* name) {
  if (name && name[0]) {
    ErrorLog("%s (in %s)\n", message, name);
    CountRefusedFile(name);
  } else {
    ErrorLog("%s\n", message);
  }
}

// Longest entry of the list that fits in [p, end) and equals the bytes there; the lower index
// wins a tie. Returns the length (0 none) and the index through index.
int32_t MatchList(const ScrStringList& list, const char* p, const char* end, int32_t* index) {
  int32_t best = 0;
  int32_t bestIndex = -1;
  const ptrdiff_t room = end - p;
  for (int32_t i = 0; i < list.count; ++i) {
    const char* entry = list.items[i];
    const size_t n = std::strlen(entry);
    if (n == 0 || static_cast<ptrdiff_t>(n) > room || static_cast<int32_t>(n) <= best) continue;
    // First byte, last byte, then the whole entry.
    if (entry[0] != p[0] || entry[n - 1] != p[n - 1] || std::memcmp(entry, p, n) != 0) continue;
    best = static_cast<int32_t>(n);
    bestIndex = i;
  }
  if (index) *index = bestIndex;
  return best;
}

// Continuation bytes after a UTF-8 lead byte (0 for ASCII, -1 for a stray continuation byte).
int32_t Utf8Tail(uint8_t byte) {
  if (byte < 0x80) return 0;
  int32_t k = 0;
  for (int bit = 6; bit >= 0 && (byte & (1u << bit)); --bit) ++k;
  return k == 0 ? -1 : k;
}

// Length of a comment starting at p ("//" to the line end, "/*" through "*/"), 0 when none.
int32_t CommentLength(const char* p, const char* end) {
  if (end - p < 2 || p[0] != '/') return 0;
  if (p[1] == '/') {
    const char* q = p + 2;
    while (q < end && *q != '\r' && *q != '\n') ++q;
    return static_cast<int32_t>(q - p);
  }
  if (p[1] == '*') {
    for (const char* q = p + 2; q + 1 < end; ++q) {
      if (q[0] == '*' && q[1] == '/') return static_cast<int32_t>(q + 2 - p);
    }
    return static_cast<int32_t>(end - p);
  }
  return 0;
}

// A block comment of length n at p that runs to the end of the text without its closer: a file
// cut inside one, whose text after the cut is gone without a token to tell.
bool CommentUnclosed(const char* p, int32_t n) {
  return n >= 2 && p[1] == '*' && (n < 4 || p[n - 2] != '*' || p[n - 1] != '/');
}

// Named once a run, and counted as damaged (what comes before the cut is still read).
void TellUnclosedComment(const ScrTextSlot* slot) {
  LogRefusedFile(slot && slot->name[0] ? slot->name : "a script text",
                 "a comment runs to its end without its \"*/\" (cut short?)");
}

bool IsLineEnd(const char* p, const char* end) { return end - p >= 2 && p[0] == '\r' && p[1] == '\n'; }

// A whole UTF-8 sequence, cut at the range end.
int32_t SequenceLength(const char* p, const char* end) {
  const int32_t tail = Utf8Tail(static_cast<uint8_t>(*p));
  const int32_t n = tail > 0 ? tail + 1 : 1;
  return static_cast<int32_t>(n < end - p ? n : end - p);
}

// Removes every backslash not followed by 'n'; the byte after a removed one stays as it is.
void RemoveBackslashes(char* token) {
  char* w = token;
  for (const char* r = token; *r;) {
    if (*r == '\\' && r[1] != 'n') {
      ++r;
      if (!*r) break;
      *w++ = *r++;
      continue;
    }
    const int32_t tail = Utf8Tail(static_cast<uint8_t>(*r));
    int32_t n = tail > 0 ? tail + 1 : 1;
    while (n-- > 0 && *r) *w++ = *r++;
  }
  *w = '\0';
}

// A-Z folded to a-z.
bool SameNameFolded(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
    char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
    if (x != y) return false;
    if (!x) return true;
  }
}

void FreeList(ScrStringList* list) {
  MemFree(list->items);
  MemFree(list->block);
  *list = ScrStringList{};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Text slots

int32_t ScrOperatorBase::Init() {
  SysLockInit(&lock);
  for (ScrTextSlot& slot : slots) {
    slot.text = nullptr;
    slot.size = 0;
    slot.key = 0;
    slot.mode = 0;
    slot.refCount.store(0);
    std::memset(slot.lineNumbers, 0, sizeof slot.lineNumbers);
    std::memset(slot.linePositions, 0, sizeof slot.linePositions);
    slot.lineCachePos = 0;
    slot.symbols = nullptr;
    std::memset(slot.name, 0, sizeof slot.name);
  }
  for (ScrTokenMode& mode : modes) mode = ScrTokenMode{};
  std::memset(keyCache, 0, sizeof keyCache);
  nextKey = 1;
  keyCachePos = 0;
  compactMode = -1;
  std::memset(dataRoot, 0, sizeof dataRoot);
  if (!defPool.items) TCMemMgr::Create(&defPool, 129, "CSOC_Def");
  if (!defSubPool.items) TCMemMgr::Create(&defSubPool, 65, "CSOC_DefSub");

  int32_t normal = -1;
  OpenMode(kScrNormalMode, &normal);
  static constexpr char kSeparators[][4] = {","};
  static constexpr char kIgnored[][4] = {" ", "\t", "\xE3\x80\x80"};
  static constexpr char kQuote[][4] = {"\""};
  static constexpr char kWords[][4] = {"=", ",", "{", "}"};
  SetSeparators(normal, kSeparators[0], 4, 1);
  SetIgnored(normal, kIgnored[0], 4, 3);
  SetBrackets(normal, kQuote[0], kQuote[0], 4, 1, 0);
  SetWords(normal, kWords[0], 4, 4);
  return 1;
}

void ScrOperatorBase::Shutdown() {
  for (ScrTextSlot& slot : slots) {
    if (slot.text) ReleaseText(slot.key, 1);
  }
  for (int32_t i = 0; i < kScrModes; ++i) FreeMode(i);
  TCMemMgr::Release(&defPool);
  TCMemMgr::Release(&defSubPool);
  SysLockDelete(&lock);
}

ScrTextSlot* ScrOperatorBase::FindSlot(int32_t key) {
  if (key <= 0) return nullptr;
  SysLockGuard guard(&lock);
  for (const ScrKeyCacheEntry& entry : keyCache) {
    if (entry.key == key && slots[entry.slot].text && slots[entry.slot].key == key) return &slots[entry.slot];
  }
  for (int32_t i = 0; i < kScrTextSlots; ++i) {
    if (!slots[i].text || slots[i].key != key) continue;
    keyCache[keyCachePos] = {key, i};
    keyCachePos = (keyCachePos + 1) % kScrKeyCache;
    return &slots[i];
  }
  return nullptr;
}

int32_t ScrOperatorBase::LoadText(const char* path, int32_t mode) {
  if (!path) return -1;
  // The whole load, include scan too, runs under the lock: a second loader of the same file then
  // never meets a symbol table that is still being built. The lock is recursive, so the symbol
  // files that the scan loads take it again on this thread.
  SysLockGuard guard(&lock);
  const int32_t key = nextKey;
  char name[32];
  PathFileName(name, path, sizeof name);

  ScrTextSlot* free = nullptr;
  for (ScrTextSlot& slot : slots) {
    if (!slot.text) {
      if (!free) free = &slot;
      continue;
    }
    if (SameNameFolded(slot.name, name)) {
      slot.refCount.fetch_add(1);
      return slot.key;
    }
  }
  if (!free) return -1;

  FileRecord file;
  FileRecordInit(&file);
  if (!FileOpen(&file, path, "rb")) return -1;
  const int64_t size = FileLength(&file);
  if (size < 0 || FileTooLarge(path, size, kTextFileMaxBytes)) {
    FileClose(&file);
    return -1;
  }
  char* raw = static_cast<char*>(MemAlloc(static_cast<size_t>(size) + 1));
  if (!raw) {
    ErrorLog("script text : mem tarin : %s (%lld bytes)\n", path, static_cast<long long>(size));
    FileClose(&file);
    return -1;
  }
  const int64_t got = FileRead(&file, raw, 1, size);
  FileClose(&file);
  raw[got > 0 ? got : 0] = '\0';
  // A text holds no zero byte: one is damage (a file of zeros, a binary file in its place), and
  // so is a read that ends early.
  const void* zero = got > 0 ? std::memchr(raw, 0, static_cast<size_t>(got)) : nullptr;
  if (zero || got != size) {
    if (zero)
      LogRefusedFile(path, "damaged at byte %td (a zero byte in a text)", static_cast<const char*>(zero) - raw);
    else
      LogRefusedFile(path, "a read failed after %lld of its %lld bytes", static_cast<long long>(got),
                     static_cast<long long>(size));
    MemFree(raw);
    return -1;
  }

  free->refCount.store(1);
  free->mode = mode;
  free->key = key;
  std::memcpy(free->name, name, sizeof free->name);
  std::memset(free->lineNumbers, 0, sizeof free->lineNumbers);
  std::memset(free->linePositions, 0, sizeof free->linePositions);
  free->lineCachePos = 0;
  free->symbols = nullptr;
  const int32_t ok = CompactText(free, raw, static_cast<int32_t>(got > 0 ? got : 0));
  MemFree(raw);
  if (!ok) {
    free->text = nullptr;
    free->size = 0;
    free->key = 0;
    free->refCount.store(0);
    std::memset(free->name, 0, sizeof free->name);
    return -1;
  }
  nextKey = nextKey >= kScrMaxKey ? 1 : nextKey + 1;

  // Leading "#include" lines attach symbol files to the text.
  const char* p = free->text;
  const char* end = free->text + free->size;
  char first[256];
  char second[256];
  char* outs[2] = {first, second};
  while (p && p < end) {
    const char* next = GetToken(free->mode, p, static_cast<int32_t>(end - p), 1, outs, 256, 2, 0, 0, 1, 0, nullptr);
    if (!next || std::strcmp(first, "#include") != 0) break;
    if (!free->symbols) free->symbols = CSOC_Def::Create(this);
    if (free->symbols) CSOC_Def::AddInclude(free->symbols, second, this);
    p = next;
  }
  return key;
}

int32_t ScrOperatorBase::ReleaseText(int32_t key, int32_t force) {
  SysLockGuard guard(&lock);
  ScrTextSlot* slot = nullptr;
  int32_t index = -1;
  for (int32_t i = 0; i < kScrTextSlots; ++i) {
    if (slots[i].text && slots[i].key == key) {
      slot = &slots[i];
      index = i;
      break;
    }
  }
  if (!slot) return 0;
  if (slot->refCount.load() > 1 && !force) {
    slot->refCount.fetch_sub(1);
    return 1;
  }
  const bool named = slot->name[0] != '\0';
  MemFree(slot->text);
  for (ScrKeyCacheEntry& entry : keyCache) {
    if (entry.slot == index && entry.key != 0) entry = ScrKeyCacheEntry{};
  }
  if (slot->symbols) CSOC_Def::Destroy(slot->symbols, this);
  slot->text = nullptr;
  slot->size = 0;
  slot->key = 0;
  slot->mode = 0;
  slot->refCount.store(0);
  std::memset(slot->lineNumbers, 0, sizeof slot->lineNumbers);
  std::memset(slot->linePositions, 0, sizeof slot->linePositions);
  slot->lineCachePos = 0;
  slot->symbols = nullptr;
  std::memset(slot->name, 0, sizeof slot->name);
  return named ? 2 : 3;
}

int32_t ScrOperatorBase::GetRestLength(int32_t key, const char* position) {
  ScrTextSlot* slot = FindSlot(key);
  if (!slot) return 0;
  if (!position) return slot->size;
  if (position < slot->text || position > slot->text + slot->size) return 0;
  return static_cast<int32_t>(slot->text + slot->size - position);
}

const char* ScrOperatorBase::FindCachedLine(int32_t key, int32_t line, int32_t* lineFound) {
  if (lineFound) *lineFound = 0;
  ScrTextSlot* slot = FindSlot(key);
  if (!slot) return nullptr;
  SysLockGuard guard(&lock);
  const char* position = slot->text;
  int32_t best = 0;
  if (line > 0) {
    for (int32_t i = 0; i < kScrLineCache; ++i) {
      const int32_t n = slot->lineNumbers[i];
      if (n != 0 && n <= line && n > best) {
        best = n;
        position = slot->linePositions[i];
      }
    }
  }
  if (lineFound) *lineFound = best;
  return position;
}

int32_t ScrOperatorBase::CacheLine(int32_t key, int32_t line, const char* position) {
  ScrTextSlot* slot = FindSlot(key);
  if (!slot || line == 0) return 0;
  SysLockGuard guard(&lock);
  for (int32_t n : slot->lineNumbers) {
    if (n == line) return 0;
  }
  slot->lineNumbers[slot->lineCachePos] = line;
  slot->linePositions[slot->lineCachePos] = position;
  slot->lineCachePos = (slot->lineCachePos + 1) % kScrLineCache;
  return 1;
}

const char* ScrOperatorBase::GoToLine(int32_t key, int32_t line) {
  ScrTextSlot* slot = FindSlot(key);
  if (!slot || line < 0) return nullptr;
  int32_t current = 0;
  const char* p = FindCachedLine(key, line, &current);
  const char* end = slot->text + slot->size;
  char token[256];
  char* outs[1] = {token};
  while (current < line) {
    p = GetToken(slot->mode, p, static_cast<int32_t>(end - p), 1, outs, 256, 1, 1, 1, 1, 0, nullptr);
    if (!p) return nullptr;
    if (std::strcmp(token, kLineEnd) == 0) ++current;
  }
  CacheLine(key, line, p);
  return p;
}

int32_t ScrOperatorBase::ReadLineTokens(int32_t key, int32_t line, char* lineOut, int32_t lineOutSize, int32_t strip,
                                        int32_t tokenSize, char* const* buffers) {
  if (lineOut && lineOutSize > 0) lineOut[0] = '\0';
  const char* start = GoToLine(key, line);
  if (!start) return 0;
  ScrTextSlot* slot = FindSlot(key);
  if (!slot) return 0;
  int32_t n = 0;
  while (buffers && buffers[n]) ++n;
  int32_t result = 1;
  if (tokenSize > 0 && n > 0) {
    const char* end = slot->text + slot->size;
    GetToken(slot->mode, start, static_cast<int32_t>(end - start), strip, buffers, tokenSize, n, 1, 1, 1, 0, nullptr);
    // The delivered list ends at the first empty text; older contents behind it do not count.
    result = -1;
    for (int32_t i = 0; i < n && buffers[i][0] != '\0'; ++i) {
      if (std::strcmp(buffers[i], kLineEnd) == 0) {
        result = i;
        break;
      }
    }
  }
  const char* next = GoToLine(key, line + 1);
  if (!next) return 0;
  if (lineOut && lineOutSize > 0) {
    ptrdiff_t count = next - start - 2;
    if (count > lineOutSize - 1) count = lineOutSize - 1;
    if (count < 0) count = 0;
    std::memcpy(lineOut, start, static_cast<size_t>(count));
    lineOut[count] = '\0';
  }
  return result;
}

const char* ScrOperatorBase::FindTokenInText(int32_t key, const char* token, const char* position,
                                             int32_t prefixLength) {
  ScrTextSlot* slot = FindSlot(key);
  if (!slot || !token || !position) return nullptr;
  const char* end = slot->text + slot->size;
  if (position < slot->text || position >= end) return nullptr;
  char buffer[256];
  char* outs[1] = {buffer};
  const char* p = position;
  while (p) {
    const char* from = p;
    p = GetToken(slot->mode, from, static_cast<int32_t>(end - from), 0, outs, 256, 1, 1, 0, 1, 0, nullptr);
    const bool match = buffer[0] == token[0] && buffer[0] != '\0' &&
                       (prefixLength > 0 ? std::strncmp(buffer, token, static_cast<size_t>(prefixLength)) == 0
                                         : std::strcmp(buffer, token) == 0);
    if (match) {
      const char* found = std::strstr(from, buffer);
      return found && found < end ? found : nullptr;
    }
  }
  return nullptr;
}

const char* ScrOperatorBase::FindName(int32_t key) {
  ScrTextSlot* slot = FindSlot(key);
  return slot ? FindTokenInText(key, "NAME", slot->text, 0) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Modes

const ScrTokenMode* ScrOperatorBase::Mode(int32_t index) const {
  if (index < 0 || index >= kScrModes || modes[index].name[0] == '\0') return nullptr;
  return &modes[index];
}

int32_t ScrOperatorBase::OpenMode(const char* name, int32_t* index) {
  if (index) *index = -1;
  if (!name) return 0;
  SysLockGuard guard(&lock);
  int32_t free = -1;
  for (int32_t i = 0; i < kScrModes; ++i) {
    if (modes[i].name[0] == '\0') {
      if (free < 0) free = i;
    } else if (std::strcmp(modes[i].name, name) == 0) {
      modes[i].refCount += 1;
      if (index) *index = i;
      return 2;
    }
  }
  if (free < 0) return 0;
  modes[free] = ScrTokenMode{};
  SafeCopyString(modes[free].name, name, sizeof modes[free].name);
  modes[free].refCount = 1;
  if (index) *index = free;
  return 1;
}

void ScrOperatorBase::CloseMode(int32_t index) {
  if (index < 0 || index >= kScrModes) return;
  SysLockGuard guard(&lock);
  if (modes[index].name[0] == '\0') return;
  modes[index].refCount -= 1;
  if (modes[index].refCount <= 0) FreeMode(index);
}

void ScrOperatorBase::FreeMode(int32_t index) {
  if (index < 0 || index >= kScrModes) return;
  SysLockGuard guard(&lock);
  ScrTokenMode& mode = modes[index];
  FreeList(&mode.separators);
  FreeList(&mode.ignored);
  FreeList(&mode.openers);
  FreeList(&mode.closers);
  FreeList(&mode.words);
  mode = ScrTokenMode{};
}

int32_t ScrOperatorBase::SetList(int32_t index, ScrStringList ScrTokenMode::*member, const char* first, int32_t stride,
                                 int32_t count) {
  if (index < 0 || index >= kScrModes || modes[index].name[0] == '\0' || count <= 0 || !first || stride <= 0) return 0;
  ScrStringList& list = modes[index].*member;
  FreeList(&list);
  size_t bytes = 0;
  for (int32_t i = 0; i < count; ++i) bytes += std::strlen(first + static_cast<ptrdiff_t>(i) * stride) + 1;
  list.items = static_cast<char**>(MemAlloc(sizeof(char*) * static_cast<size_t>(count)));
  list.block = static_cast<char*>(MemAlloc(bytes));
  if (!list.items || !list.block) {
    FreeList(&list);
    return 0;
  }
  char* w = list.block;
  for (int32_t i = 0; i < count; ++i) {
    const char* s = first + static_cast<ptrdiff_t>(i) * stride;
    const size_t n = std::strlen(s) + 1;
    std::memcpy(w, s, n);
    list.items[i] = w;
    w += n;
  }
  list.count = count;
  return 1;
}

int32_t ScrOperatorBase::SetSeparators(int32_t index, const char* first, int32_t stride, int32_t count) {
  return SetList(index, &ScrTokenMode::separators, first, stride, count);
}

int32_t ScrOperatorBase::SetIgnored(int32_t index, const char* first, int32_t stride, int32_t count) {
  return SetList(index, &ScrTokenMode::ignored, first, stride, count);
}

int32_t ScrOperatorBase::SetWords(int32_t index, const char* first, int32_t stride, int32_t count) {
  return SetList(index, &ScrTokenMode::words, first, stride, count);
}

int32_t ScrOperatorBase::SetBrackets(int32_t index, const char* openers, const char* closers, int32_t stride,
                                     int32_t count, int32_t keptCount) {
  if (!SetList(index, &ScrTokenMode::openers, openers, stride, count)) return 0;
  if (!SetList(index, &ScrTokenMode::closers, closers, stride, count)) {
    FreeList(&modes[index].openers);
    return 0;
  }
  int32_t stripped = count - keptCount;
  modes[index].strippedCount = stripped < 0 ? 0 : stripped;
  return 1;
}

int32_t ScrOperatorBase::LoadModeFile(const char* path, const char* name) {
  // Held throughout so that no other thread tokenises with the mode while its lists are set.
  SysLockGuard guard(&lock);
  int32_t index = -1;
  const int32_t opened = OpenMode(name, &index);
  if (opened == 2) return index;
  if (opened == 0) return -1;
  int32_t normal = -1;
  OpenMode(kScrNormalMode, &normal);
  const int32_t key = LoadText(path, normal);
  CloseMode(normal);
  if (key < 0) {
    // The mode opened above must not stay behind empty: a later load of this name would take it.
    // Every mode file the game loads ships with it: a missing one is named once and counted.
    LogRefusedFile(path, "cannot be read (the %s token sections)", name ? name : "");
    CloseMode(index);
    return -1;
  }

  enum Section { kNone, kSeparator, kIgnore, kBracket, kBracketN, kWord, kSections };
  static constexpr const char* kOpen[kSections] = {"", "[SEPARATOR]", "[IGNORE]", "[BRACKET]", "[BRACKET_N]", "[WORD]"};
  static constexpr const char* kClose[kSections] = {"", "[SEPARATOR_END]", "[IGNORE_END]", "[BRACKET_END]",
                                                    "[BRACKET_N_END]", "[WORD_END]"};
  int32_t first[kSections] = {};
  int32_t last[kSections] = {};
  bool seenOpen[kSections] = {};
  bool seenClose[kSections] = {};
  char line[256];
  int32_t lines = 0;
  for (; ReadLineTokens(key, lines, line, sizeof line, 0, 0, nullptr) != 0; ++lines) {
    if (line[0] != '[') continue;
    for (int32_t s = 1; s < kSections; ++s) {
      if (std::strncmp(line, kOpen[s], std::strlen(kOpen[s])) == 0) {
        first[s] = lines + 1;
        seenOpen[s] = true;
      } else if (std::strncmp(line, kClose[s], std::strlen(kClose[s])) == 0) {
        last[s] = lines - 1;
        seenClose[s] = true;
      }
    }
  }
  auto sectionLines = [&](int32_t s) { return seenOpen[s] && seenClose[s] && last[s] >= first[s] ? last[s] - first[s] + 1 : 0; };
  // A mode file is its sections: one without any, or with a section that is never closed, is
  // damaged (cut, emptied or overwritten); what it does hold is still used.
  bool anySection = false;
  for (int32_t s = 1; s < kSections; ++s) {
    anySection = anySection || seenOpen[s];
    if (seenOpen[s] && !seenClose[s]) LogRefusedFile(path, "damaged: %s has no %s (cut short?)", kOpen[s], kClose[s]);
  }
  if (!anySection) LogRefusedFile(path, "no token section in it");

  // Entries: the line without its first and last byte (they are written between quotes).
  constexpr int32_t kEntry = 64;
  auto readEntries = [&](int32_t s, char* block) {
    const int32_t n = sectionLines(s);
    for (int32_t i = 0; i < n; ++i) {
      char text[256];
      ReadLineTokens(key, first[s] + i, text, kEntry, 0, 0, nullptr);
      char* entry = block + static_cast<ptrdiff_t>(i) * kEntry;
      const size_t length = std::strlen(text);
      if (length >= 2) {
        std::memcpy(entry, text + 1, length - 2);
        entry[length - 2] = '\0';
      } else {
        entry[0] = '\0';
      }
    }
    return n;
  };
  using SetFn = int32_t (ScrOperatorBase::*)(int32_t, const char*, int32_t, int32_t);
  const struct {
    int32_t section;
    SetFn set;
  } plain[] = {{kSeparator, &ScrOperatorBase::SetSeparators},
               {kIgnore, &ScrOperatorBase::SetIgnored},
               {kWord, &ScrOperatorBase::SetWords}};
  for (const auto& p : plain) {
    const int32_t n = sectionLines(p.section);
    if (n <= 0) continue;
    char* block = static_cast<char*>(MemCalloc(static_cast<size_t>(n), kEntry));
    if (!block) continue;
    readEntries(p.section, block);
    (this->*p.set)(index, block, kEntry, n);
    MemFree(block);
  }

  const int32_t stripped = sectionLines(kBracket);
  const int32_t kept = stripped > 0 ? sectionLines(kBracketN) : 0;
  if (stripped + kept > 0) {
    const size_t total = static_cast<size_t>(stripped + kept);
    char* openers = static_cast<char*>(MemCalloc(total, kEntry));
    char* closers = static_cast<char*>(MemCalloc(total, kEntry));
    int32_t normalMode = -1;
    OpenMode(kScrNormalMode, &normalMode);
    if (openers && closers) {
      int32_t k = 0;
      for (int32_t s : {static_cast<int32_t>(kBracket), static_cast<int32_t>(kBracketN)}) {
        const int32_t n = s == kBracket ? stripped : kept;
        for (int32_t i = 0; i < n; ++i, ++k) {
          char text[256];
          ReadLineTokens(key, first[s] + i, text, sizeof text, 0, 0, nullptr);
          char pair[2][kEntry];
          char* outs[2] = {pair[0], pair[1]};
          GetToken(normalMode, text, static_cast<int32_t>(std::strlen(text)), 0, outs, kEntry, 2, 0, 0, 1, 0, nullptr);
          for (int32_t j = 0; j < 2; ++j) {
            char* dst = (j == 0 ? openers : closers) + static_cast<ptrdiff_t>(k) * kEntry;
            const size_t length = std::strlen(pair[j]);
            if (length >= 2) {
              std::memcpy(dst, pair[j] + 1, length - 2);
              dst[length - 2] = '\0';
            }
          }
        }
      }
      SetBrackets(index, openers, closers, kEntry, stripped + kept, kept);
    }
    CloseMode(normalMode);
    MemFree(openers);
    MemFree(closers);
  }
  ReleaseText(key, 0);
  return index;
}

// ---------------------------------------------------------------------------------------------
// Tokens

int32_t ScrOperatorBase::MatchBracketCloser(int32_t mode, const char* text, int32_t length, int32_t bracket,
                                            int32_t* out) {
  const ScrTokenMode* m = Mode(mode);
  if (out) *out = bracket < 0 ? -1 : 0;
  if (!m || !text || length <= 0 || bracket >= m->closers.count) return 0;
  const char* end = text + length;
  if (bracket >= 0) {
    const char* closer = m->closers.items[bracket];
    const size_t n = std::strlen(closer);
    if (n == 0 || static_cast<ptrdiff_t>(n) > end - text || std::memcmp(closer, text, n) != 0) return 0;
    if (out) *out = static_cast<int32_t>(n);
    return static_cast<int32_t>(n);
  }
  int32_t index = -1;
  const int32_t n = MatchList(m->closers, text, end, &index);
  if (out) *out = index;
  return n;
}

const char* ScrOperatorBase::TextNameAt(const char* p) {
  SysLockGuard guard(&lock);
  for (const ScrTextSlot& slot : slots)
    if (slot.text && p >= slot.text && p < slot.text + slot.size) return slot.name;
  return nullptr;
}

int32_t ScrOperatorBase::MatchCloser(int32_t mode, const char* text) {
  if (!text) return 0;
  return MatchBracketCloser(mode, text, static_cast<int32_t>(std::strlen(text)), -1, nullptr);
}

int32_t ScrOperatorBase::MatchWord(int32_t mode, const char* text, int32_t length) {
  const ScrTokenMode* m = Mode(mode);
  if (!m || !text) return 0;
  const int32_t n = length > 0 ? length : static_cast<int32_t>(std::strlen(text));
  return MatchList(m->words, text, text + n, nullptr);
}

const char* ScrOperatorBase::GetToken(int32_t mode, const char* text, int32_t length, int32_t strip,
                                      char* const* outs, int32_t outSize, int32_t maxCount, int32_t lineEndTokens,
                                      int32_t stopAtLineEnd, int32_t nest, int32_t keepBackslashes,
                                      const char** firstStart) {
  static const ScrTokenMode kNoMode{};
  const ScrTokenMode* m = Mode(mode);
  if (!m) m = &kNoMode;
  if (!text || length < 0) length = 0;
  const char* p = text;
  const char* end = text + length;
  const char* s = nullptr;  // the open token's start; null: none open
  int32_t count = 0;
  bool inQuote = false;
  bool escape = false;
  int32_t stack[kScrBracketDepth];
  int32_t depth = 0;
  int32_t overflow = 0;  // openers beyond the stack, taken as plain characters
  bool stop = false;

  auto closeList = [&]() {
    if (outs && count < maxCount && count >= 0 && outSize > 0) outs[count][0] = '\0';
  };
  // Delivers [s, tokenEnd); true when the call is to end now.
  auto deliver = [&](const char* tokenEnd, bool closing) {
    if (count < maxCount && outs && outSize > 0) {
      ptrdiff_t n = tokenEnd - s;
      if (n > outSize - 1) n = outSize - 1;
      if (n < 0) n = 0;
      std::memcpy(outs[count], s, static_cast<size_t>(n));
      outs[count][n] = '\0';
      if (closing && !keepBackslashes) RemoveBackslashes(outs[count]);
    }
    if (count == 0 && firstStart) *firstStart = s;
    const bool lineEnd = tokenEnd - s == 2 && IsLineEnd(s, tokenEnd);
    ++count;
    s = nullptr;
    if (stopAtLineEnd && lineEnd) maxCount = count;
    return count >= (maxCount > 1 ? maxCount : 1);
  };

  while (p < end) {
    if (stop) break;
    const uint8_t byte = static_cast<uint8_t>(*p);
    if (inQuote) {
      if (escape) {
        escape = false;
        ++p;
      } else if (*p == '"') {
        inQuote = false;
        if (depth > 0 || overflow > 0) {
          ++p;
        } else if (!strip) {
          ++p;
          if (deliver(p, true)) return p;
        } else {
          if (deliver(p, true)) return p + 1;
          ++p;
        }
      } else if (*p == '\\') {
        escape = true;
        ++p;
      } else {
        p += SequenceLength(p, end);
      }
      continue;
    }

    if (depth > 0) {
      const int32_t comment = CommentLength(p, end);
      if (comment > 0) {
        p += comment;
        continue;
      }
      if (escape) {
        escape = false;
        p += SequenceLength(p, end);
        continue;
      }
      if (*p == '"') {
        inQuote = true;
        ++p;
        continue;
      }
      const int32_t inner = stack[depth - 1];
      int32_t closer = 0;
      MatchBracketCloser(mode, p, static_cast<int32_t>(end - p), inner, &closer);
      if (closer > 0) {
        if (overflow > 0) {
          --overflow;
          p += closer;
          continue;
        }
        --depth;
        if (depth > 0) {
          p += closer;
          continue;
        }
        const bool drop = strip && inner < m->strippedCount;
        const char* tokenEnd = drop ? p : p + closer;
        p += closer;
        if (deliver(tokenEnd, true)) return p;
        continue;
      }
      if (nest) {
        int32_t opener = -1;
        const int32_t n = MatchList(m->openers, p, end, &opener);
        if (n > 0) {
          if (depth < kScrBracketDepth) {
            stack[depth++] = opener;
          } else {
            if (overflow == 0) ErrorLog("bracket nest over %d\n", kScrBracketDepth);
            ++overflow;
          }
          p += n;
          continue;
        }
      }
      if (*p == '\\') {
        escape = true;
        ++p;
        continue;
      }
      p += SequenceLength(p, end);
      continue;
    }

    // Outside quotes and brackets.
    const int32_t comment = CommentLength(p, end);
    if (comment > 0) {
      if (s && deliver(p, false)) return p;
      p += comment;
      continue;
    }
    if (*p == '"' && (p == text || p[-1] != '\\')) {
      if (s && deliver(p, false)) return p;
      inQuote = true;
      s = strip ? p + 1 : p;
      ++p;
      continue;
    }
    int32_t index = -1;
    int32_t n = MatchList(m->openers, p, end, &index);
    if (n > 0) {
      if (s && deliver(p, false)) return p;
      stack[0] = index;
      depth = 1;
      overflow = 0;
      s = strip && index < m->strippedCount ? p + n : p;
      p += n;
      continue;
    }
    n = MatchList(m->words, p, end, nullptr);
    if (n > 0) {
      if (s && deliver(p, false)) return p;
      s = p;
      p += n;
      if (deliver(p, false)) return p;
      if (stopAtLineEnd && IsLineEnd(p, end)) stop = true;
      continue;
    }
    n = MatchList(m->ignored, p, end, nullptr);
    if (n == 0) n = MatchList(m->separators, p, end, nullptr);
    if (n > 0) {
      if (s && deliver(p, false)) return p;
      p += n;
      continue;
    }
    if (IsLineEnd(p, end)) {
      if (s && deliver(p, false)) return p;
      const char* lineStart = p;
      p += 2;
      if (lineEndTokens) {
        s = lineStart;
        if (deliver(p, false)) return p;
      }
      if (stopAtLineEnd && count > 0) stop = true;
      continue;
    }
    if (!s) s = p;
    const int32_t tail = Utf8Tail(byte);
    if (tail > 0) {
      TellByte(kBareJapanese, TextNameAt(p));
    } else if (tail < 0) {
      TellByte(kStrayByte, TextNameAt(p));
    }
    p += SequenceLength(p, end);
  }

  if (stop) {
    closeList();
    return p;
  }
  if (s && end > s) {
    deliver(end, false);
    if (count >= (maxCount > 1 ? maxCount : 1)) return nullptr;
  }
  closeList();
  return nullptr;
}

const char* ScrOperatorBase::ReadTokens(int32_t mode, const char* text, int32_t length, int32_t strip, char* buffer,
                                        int32_t stride, int32_t count, int32_t lineEndTokens, int32_t stopAtLineEnd,
                                        int32_t nest, int32_t keepBackslashes, const char** firstStart) {
  constexpr int32_t kMaxBuffers = 512;
  if (count > kMaxBuffers) count = kMaxBuffers;
  if (!buffer || count <= 0 || stride <= 1) {
    return GetToken(mode, text, length, strip, nullptr, 0, count, lineEndTokens, stopAtLineEnd, nest, keepBackslashes,
                    firstStart);
  }
  char* outs[kMaxBuffers];
  for (int32_t i = 0; i < count; ++i) {
    outs[i] = buffer + static_cast<ptrdiff_t>(i) * stride;
    outs[i][0] = '$';
    outs[i][1] = '\0';
  }
  return GetToken(mode, text, length, strip, outs, stride, count, lineEndTokens, stopAtLineEnd, nest, keepBackslashes,
                  firstStart);
}

const char* ScrOperatorBase::FindToken(int32_t mode, const char* text, const char* token, int32_t length,
                                       int32_t prefixLength) {
  if (!text || !token || length <= 0) return nullptr;
  const char* end = text + length;
  char buffer[256];
  char* outs[1] = {buffer};
  const char* p = text;
  while (p) {
    const char* from = p;
    p = GetToken(mode, from, static_cast<int32_t>(end - from), 0, outs, 256, 1, 1, 0, 1, 0, nullptr);
    if (buffer[0] == '\0' || buffer[0] != token[0]) continue;
    bool match;
    if (prefixLength > 0) {
      match = std::strncmp(buffer, token, static_cast<size_t>(prefixLength)) == 0;
      if (match && prefixLength < 256) buffer[prefixLength] = '\0';
    } else {
      match = std::strcmp(buffer, token) == 0;
    }
    if (!match) continue;
    // The first occurrence of the token's text inside the range.
    const size_t n = std::strlen(buffer);
    for (const char* q = from; q + n <= end; ++q) {
      if (std::memcmp(q, buffer, n) == 0) return q;
    }
    return nullptr;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Compaction

int32_t ScrOperatorBase::CompactText(ScrTextSlot* slot, char* raw, int32_t length) {
  static const ScrTokenMode kNoMode{};
  const ScrTokenMode* m = Mode(compactMode);
  if (!m) m = &kNoMode;
  const char* r = raw;
  const char* end = raw + (length > 0 ? length : 0);
  char* out = static_cast<char*>(MemAlloc(static_cast<size_t>(end - raw) + 1));
  if (!out) return 0;
  char* w = out;
  bool inQuote = false;
  bool escape = false;
  int32_t bracket = -1;
  bool blankWritten = true;
  bool lineEndWritten = true;
  auto copy = [&](int32_t n) {
    for (int32_t i = 0; i < n && r < end; ++i) *w++ = *r++;
  };

  while (r < end) {
    if (inQuote) {
      if (escape) {
        escape = false;
        copy(1);
      } else if (*r == '"') {
        inQuote = false;
        copy(1);
      } else if (*r == '\\') {
        escape = true;
        copy(1);
      } else {
        copy(SequenceLength(r, end));
      }
      continue;
    }
    if (bracket >= 0) {
      const int32_t comment = CommentLength(r, end);
      if (comment > 0) {
        if (CommentUnclosed(r, comment)) TellUnclosedComment(slot);
        r += comment;
      } else if (escape) {
        escape = false;
        copy(1);
      } else if (*r == '"') {
        // The opening quote is kept with its text: dropping it would leave the closing quote
        // to open a quote that runs to the end of the text.
        inQuote = true;
        copy(1);
      } else {
        int32_t n = 0;
        MatchBracketCloser(compactMode, r, static_cast<int32_t>(end - r), bracket, &n);
        if (n > 0) {
          copy(n);
          bracket = -1;
        } else if (*r == '\\') {
          escape = true;
          copy(1);
        } else {
          copy(SequenceLength(r, end));
        }
      }
      continue;
    }
    const int32_t comment = CommentLength(r, end);
    if (comment > 0) {
      if (CommentUnclosed(r, comment)) TellUnclosedComment(slot);
      r += comment;
      continue;
    }
    if (*r == '"' && (r == raw || r[-1] != '\\')) {
      copy(1);
      inQuote = true;
      blankWritten = lineEndWritten = false;
      continue;
    }
    int32_t index = -1;
    int32_t n = MatchList(m->openers, r, end, &index);
    if (n > 0) {
      copy(n);
      bracket = index;
      blankWritten = lineEndWritten = false;
      continue;
    }
    n = MatchList(m->words, r, end, nullptr);
    if (n > 0) {
      copy(n);
      blankWritten = lineEndWritten = false;
      continue;
    }
    n = MatchList(m->ignored, r, end, nullptr);
    if (n > 0) {
      if (!blankWritten) {
        copy(n);
        blankWritten = true;
      } else {
        r += n;
      }
      continue;
    }
    const int32_t tail = Utf8Tail(static_cast<uint8_t>(*r));
    if (tail > 0) {
      copy(SequenceLength(r, end));
      blankWritten = lineEndWritten = false;
      continue;
    }
    if (tail < 0) TellByte(kStrayByte, slot ? slot->name : nullptr);
    if (IsLineEnd(r, end)) {
      if (!lineEndWritten) {
        copy(2);
      } else {
        r += 2;
      }
      blankWritten = lineEndWritten = true;
      continue;
    }
    copy(1);
    blankWritten = lineEndWritten = false;
  }

  const size_t kept = static_cast<size_t>(w - out);
  out[kept] = '\0';
  char* text = static_cast<char*>(MemRealloc(out, kept + 1));
  slot->text = text ? text : out;
  slot->size = static_cast<int32_t>(kept + 1);
  return 1;
}

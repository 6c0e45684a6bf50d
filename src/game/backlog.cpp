#include "game/backlog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/dialog_services.h"
#include "game/game_context.h"
#include "game/member_records.h"
#include "game/scene_start.h"
#include "libmisc/errorlog.h"

namespace {

constexpr int32_t kComposeBytes = 3072;

int32_t TabOf(int32_t kind) {
  if (kind >= 0 && kind <= 2) return 0;
  if (kind == 3) return 1;
  if (kind == 4) return 2;
  return -1;
}

int32_t FlagValue(int32_t n) {
  if (!GetDialogServices().sceneExists) return 0;
  if (n >= 20000 || n < 0) {
    ErrorLog("GetFlag flag_no over\n");
    return 0;
  }
  return DialogGetFlag(n);
}

int32_t ItemValue(int32_t n) {
  if (!GetDialogServices().sceneExists) return 0;
  GameContext* context = SceneContext();
  return GetItemCount(context ? context->scene : nullptr, n);
}

// Appends to the composition buffer, dropping bytes past its end.
struct Composer {
  char buf[kComposeBytes];
  int32_t len = 0;
  void Put(char c) {
    if (len < kComposeBytes - 1) buf[len++] = c;
  }
  void PutString(const char* s) {
    while (*s) Put(*s++);
  }
  void Finish() { buf[len] = '\0'; }
};

// Replaces "#<digits>" (from codeStart) by a number.
void ReplaceCode(Composer& out, int32_t codeStart, int32_t value) {
  out.len = codeStart;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", value);
  out.PutString(digits);
}

int32_t CodeNumber(const Composer& out, int32_t codeStart) {
  // The code's digits follow the '#'; a '-' anywhere makes the number negative.
  int64_t v = 0;
  bool neg = false;
  for (int32_t i = codeStart + 1; i < out.len; ++i) {
    if (out.buf[i] == '-') neg = true;
    else if (v < 100000000) v = v * 10 + (out.buf[i] - '0');
  }
  return static_cast<int32_t>(neg ? -v : v);
}

void ComposePlain(Composer& out, const char* text) {
  int32_t codeStart = -1;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    if (codeStart >= 0) {
      if ((c >= '0' && c <= '9') || c == '-') {
        out.Put(c);
        continue;
      }
      if (c == 'N' || c == 'X') {
        const int32_t n = CodeNumber(out, codeStart);
        ReplaceCode(out, codeStart, c == 'N' ? ItemValue(n) : FlagValue(n));
        codeStart = -1;
        continue;
      }
      codeStart = -1;
      out.Put(c);
      continue;
    }
    if (c == '#') {
      codeStart = out.len;
      out.Put(c);
      continue;
    }
    if (c == '\n' && (p[1] == '\0' || (p[1] == '\n' && p[2] == '\0'))) break;
    out.Put(c);
  }
  out.Finish();
}

bool IsPageCodeLetter(char c) { return c != '\0' && std::strchr("CRWGgIsPBinDFVSEcAaelmLfMpOrH", c) != nullptr; }

void ComposePage(Composer& out, const char* text) {
  int32_t codeStart = -1;
  const char* p = text;
  while (*p) {
    const char c = *p;
    if (codeStart >= 0) {
      if ((c >= '0' && c <= '9') || c == '-') {
        out.Put(c);
        ++p;
        continue;
      }
      if (c == 'N' || c == 'X') {
        const int32_t n = CodeNumber(out, codeStart);
        ReplaceCode(out, codeStart, c == 'N' ? ItemValue(n) : FlagValue(n));
        codeStart = -1;
        ++p;
        continue;
      }
      if (IsPageCodeLetter(c)) {
        codeStart = -1;
      } else {
        ErrorLog("hen na message\n");
      }
      out.Put(c);
      ++p;
      continue;
    }
    if (c == '#') {
      codeStart = out.len;
      out.Put(c);
      ++p;
      continue;
    }
    if (c == '\\' && p[1] == 'p') {
      out.Put('\\');
      out.Put('p');
      break;
    }
    if (c == '\\' && (p[1] == 'n' || p[1] == '"')) {
      out.Put(c);
      out.Put(p[1]);
      p += 2;
      continue;
    }
    const uint8_t b = static_cast<uint8_t>(c);
    if ((b & 0xC0) == 0x80) {
      ErrorLog("this code isn't UTF 1st byte code.");
      ++p;
      continue;
    }
    const int32_t n = DialogSequenceLength(p);
    for (int32_t i = 0; i < n; ++i) out.Put(p[i]);
    p += n;
  }
  out.Finish();
}

// Stores the composed text, cut at 767 bytes on a sequence boundary and always terminated.
void StoreText(char* dst, const char* composed) { CopyUtf8Cut(dst, kBacklogTextBytes, composed); }

void MarkFirstShown(MessageLog* log) {
  MessageLogEntry& first = log->entries[kBacklogEntries];
  if (!first.shown && (log->newWindow || first.kind != kBacklogEmptyKind)) first.shown = 1;
}

int32_t TakePendingPlace(MessageLog* log) {
  if (log->pendingCount >= kBacklogPending) {
    BacklogDropOldestPending(log);
    return kBacklogPending - 1;
  }
  return log->pendingCount;
}

void ShiftPendingUp(MessageLog* log) {
  MessageLogEntry* e = log->entries + kBacklogEntries;
  MessageLogLayout* l = log->layouts + kBacklogEntries;
  std::memmove(e, e + 1, sizeof(MessageLogEntry) * (kBacklogPending - 1));
  std::memmove(l, l + 1, sizeof(MessageLogLayout) * (kBacklogPending - 1));
  const int32_t last = log->pendingCount > 0 ? log->pendingCount - 1 : kBacklogPending - 1;
  InitBacklogEntry(&e[last]);
  InitBacklogLayout(&l[last]);
  if (last != kBacklogPending - 1) {
    InitBacklogEntry(&e[kBacklogPending - 1]);
    InitBacklogLayout(&l[kBacklogPending - 1]);
  }
}

}  // namespace

void InitBacklogEntry(MessageLogEntry* entry) {
  std::memset(entry, 0, sizeof *entry);
  entry->kind = kBacklogEmptyKind;
  entry->voice = -1;
}

void InitBacklogLayout(MessageLogLayout* layout) {
  std::memset(layout, 0, sizeof *layout);
  layout->faceTex = -1;
  layout->visible = 1.0f;
}

void BacklogSetSuppress(MessageLog* log, bool suppress) {
  if (log->pendingCount >= 0 && log->pendingCount < kBacklogPending)
    log->layouts[kBacklogEntries + log->pendingCount].suppress = suppress ? 1 : 0;
}

static bool PlaceSuppressed(const MessageLog* log) {
  return log->pendingCount < kBacklogPending && log->layouts[kBacklogEntries + log->pendingCount].suppress;
}

MessageLogEntry* BacklogOpenPlace(MessageLog* log, MessageLogLayout** layout) {
  if (!log || log->pendingCount < 0 || log->pendingCount >= kBacklogPending) return nullptr;
  MessageLogLayout& l = log->layouts[kBacklogEntries + log->pendingCount];
  if (l.suppress) return nullptr;
  *layout = &l;
  return &log->entries[kBacklogEntries + log->pendingCount];
}

void AddBacklogNotice(MessageLog* log, const char* text, int32_t length, int32_t kind, float height) {
  MessageLogLayout* layout = nullptr;
  MessageLogEntry* e = text && length >= 0 ? BacklogOpenPlace(log, &layout) : nullptr;
  if (!e) return;
  InitBacklogEntry(e);
  e->kind = kind;
  const size_t n = std::min<size_t>(static_cast<size_t>(length), kBacklogTextBytes - 1);
  std::memcpy(e->text, text, n);
  e->text[n] = '\0';
  e->textLength = static_cast<int32_t>(n);
  layout->height = height;
  ++log->pendingCount;
  BacklogPushEntry(log);
}

void AddBacklogMessage(MessageLog* log, const char* speaker, const char* text, int32_t kind) {
  if (!log || !text || kind < 0 || kind > 2) return;
  if (PlaceSuppressed(log)) return;
  static_assert(sizeof(Composer) < 4096, "the composer lives on the stack");
  Composer composed;
  if (kind == 2) {
    ComposePage(composed, text);
  } else {
    MarkFirstShown(log);
    ComposePlain(composed, text);
  }
  int32_t place = TakePendingPlace(log);
  MessageLogEntry* entry = &log->entries[kBacklogEntries + place];
  entry->kind = kind;
  entry->voice = -1;
  CopyUtf8Cut(entry->speaker, kBacklogNameBytes, speaker ? speaker : "");
  StoreText(entry->text, composed.buf);
  if (kind != 2) {
    BacklogMeasureEntry(log, place, false);
    if (log->pendingCount < kBacklogPending) ++log->pendingCount;
    BacklogPushEntry(log);
    return;
  }
  // Page join: a previous page of this window that did not end with "\p" takes this one.
  if (!log->newWindow && place > 0) {
    MessageLogEntry* prev = &log->entries[kBacklogEntries + place - 1];
    const size_t n = strnlen(prev->text, kBacklogTextBytes);
    const bool ended = (n >= 1 && prev->text[n - 1] == 'p') || (n >= 2 && prev->text[n - 2] == '\\');
    if (!ended && n > 0) {
      AppendUtf8Cut(prev->text, kBacklogTextBytes, "\n");
      AppendUtf8Cut(prev->text, kBacklogTextBytes, entry->text);
      InitBacklogEntry(entry);
      --place;
      entry = prev;
    }
  }
  MessageLogLayout& layout = log->layouts[kBacklogEntries + place];
  if (!layout.suppress) entry->textLength = static_cast<int32_t>(strnlen(entry->text, kBacklogTextBytes));
  BacklogMeasureEntry(log, place, false);
  log->pendingCount = place + 1;
  log->newWindow = 0;
}

void BacklogDropOldestPending(MessageLog* log) {
  MessageLogEntry* e = log->entries + kBacklogEntries;
  MessageLogLayout* l = log->layouts + kBacklogEntries;
  std::memmove(e, e + 1, sizeof(MessageLogEntry) * (kBacklogPending - 1));
  std::memmove(l, l + 1, sizeof(MessageLogLayout) * (kBacklogPending - 1));
  InitBacklogEntry(&e[kBacklogPending - 1]);
  InitBacklogLayout(&l[kBacklogPending - 1]);
}

void BacklogPushEntry(MessageLog* log) {
  if (!log) return;
  MarkFirstShown(log);
  MessageLogEntry& first = log->entries[kBacklogEntries];
  if (first.text[0] == '\0') return;
  const int32_t tab = TabOf(first.kind);
  if (log->entries[log->logIndex].text[0] == '\0') {
    if (tab < 0) {
      ErrorLog("TABTYPE NONE!!");
    } else {
      log->layouts[kBacklogEntries].seq = log->nextSeq[tab];
      if (log->nextSeq[tab] < 999) ++log->nextSeq[tab];
    }
    log->entries[log->logIndex] = first;
    log->layouts[log->logIndex] = log->layouts[kBacklogEntries];
    ShiftPendingUp(log);
    if (log->logIndex < kBacklogEntries - 1) ++log->logIndex;
    if (log->pendingCount > 0) --log->pendingCount;
    int32_t used = 0;
    while (used < kBacklogEntries && log->entries[used].text[0] != '\0') ++used;
    log->count = used;
    return;
  }
  // Full log: entry 0 drops, the rest move up and are renumbered per tab.
  std::memmove(log->entries, log->entries + 1, sizeof(MessageLogEntry) * (kBacklogEntries - 1));
  std::memmove(log->layouts, log->layouts + 1, sizeof(MessageLogLayout) * (kBacklogEntries - 1));
  int32_t counters[3] = {0, 0, 0};
  for (int32_t i = 0; i < kBacklogEntries - 1; ++i) {
    const int32_t t = TabOf(log->entries[i].kind);
    if (t >= 0) log->layouts[i].seq = counters[t]++;
  }
  if (tab < 0) {
    ErrorLog("TABTYPE NONE!!");
  } else {
    log->layouts[kBacklogEntries].seq = counters[tab];
  }
  log->entries[kBacklogEntries - 1] = first;
  log->layouts[kBacklogEntries - 1] = log->layouts[kBacklogEntries];
  ShiftPendingUp(log);
  if (log->pendingCount > 0) --log->pendingCount;
  log->logIndex = kBacklogEntries - 1;
  log->count = kBacklogEntries;
}

void BacklogMeasureEntry(MessageLog* log, int32_t place, bool fromLog) {
  if (place < 0 || place >= (fromLog ? kBacklogEntries : kBacklogPending)) return;
  const int32_t at = fromLog ? place : kBacklogEntries + place;
  MessageLogEntry& entry = log->entries[at];
  MessageLogLayout& layout = log->layouts[at];
  float w = 0.0f, h = 0.0f;
  int32_t lines = 0;
  uint8_t raised = 0;
  DialogMeasure(entry.text, 32.0f, &w, &lines, &h, &raised);
  if (raised) h -= 8.0f;
  layout.width = w + 172.0f;
  const float total = lines * h > h ? lines * h : h;
  const bool named = fromLog && entry.speaker[0] != '\0' && entry.speaker[0] != ' ' &&
                     std::strcmp(entry.speaker, "\xE3\x80\x80") != 0;
  layout.height = total + (named ? 38.0f : 32.0f);
  if (entry.kind == 4) layout.height = 100.0f;
  if (entry.kind == 3) layout.height = 65.0f;
}

void BacklogStoreTextLength(MessageLog* log, int32_t length) {
  if (log->pendingCount < 0 || log->pendingCount >= kBacklogPending) return;
  if (log->layouts[kBacklogEntries + log->pendingCount].suppress) return;
  log->entries[kBacklogEntries + log->pendingCount].textLength = length;
}

void BacklogClear(MessageLog* log) {
  for (int32_t i = 0; i < kBacklogPlaces; ++i) {
    InitBacklogEntry(&log->entries[i]);
    InitBacklogLayout(&log->layouts[i]);
  }
  log->pendingCount = 0;
  log->logIndex = 0;
  log->count = 0;
  for (int32_t t = 0; t < 3; ++t) {
    log->nextSeq[t] = 0;
    log->cursorSeq[t] = -1;
    log->scroll[t] = 0.0f;
    log->scrollWork[t] = log->minScroll[t] = 0.0f;
    log->cursorEntry[t] = -1;
  }
  log->tab = 0;
  // An open screen keeps its pictures until it closes.
  if (!log->open) log->blackTex = log->menuTex = log->winTex = -1;
}

void BacklogRestore(MessageLog* log, const MessageLogEntry* saved) {
  for (int32_t i = 0; i < kBacklogEntries; ++i) {
    MessageLogEntry& e = log->entries[i];
    const MessageLogEntry& s = saved[i];
    // Save data is outside input: terminators forced, length clamped, unknown kinds empty.
    e.kind = (s.kind >= 0 && s.kind <= kBacklogEmptyKind) ? s.kind : kBacklogEmptyKind;
    e.voice = s.voice;
    e.shown = s.shown ? 1 : 0;
    e.chatterType = s.chatterType;
    std::memcpy(e.speaker, s.speaker, kBacklogNameBytes);
    e.speaker[kBacklogNameBytes - 1] = '\0';
    e.speaker[Utf8CutLength(e.speaker, static_cast<int32_t>(std::strlen(e.speaker)), kBacklogNameBytes - 1)] = '\0';
    std::memcpy(e.text, s.text, kBacklogTextBytes);
    e.text[kBacklogTextBytes - 1] = '\0';
    const int32_t n = static_cast<int32_t>(std::strlen(e.text));
    e.textLength = s.textLength < 0 ? 0 : (s.textLength > n ? n : s.textLength);
    InitBacklogLayout(&log->layouts[i]);
  }
  log->pendingCount = 0;
  int32_t firstUnshown = kBacklogEntries;
  for (int32_t i = 0; i < kBacklogEntries; ++i) {
    if (!log->entries[i].shown) {
      firstUnshown = i;
      break;
    }
  }
  if (firstUnshown == kBacklogEntries) {
    log->logIndex = kBacklogEntries - 1;
    log->count = kBacklogEntries;
  } else {
    log->logIndex = log->count = firstUnshown;
  }
  int32_t counters[3] = {0, 0, 0};
  for (int32_t i = 0; i < kBacklogEntries; ++i) {
    MessageLogEntry& e = log->entries[i];
    MessageLogLayout& l = log->layouts[i];
    if (e.kind == 4) {
      std::memcpy(l.faceName, e.speaker, kBacklogNameBytes);
      l.chatterType = e.chatterType;
      l.faceTex = -1;
    }
    const int32_t t = TabOf(e.kind);
    if (t >= 0) {
      l.seq = counters[t];
      if (counters[t] < 999) ++counters[t];
    }
  }
  for (int32_t t = 0; t < 3; ++t) log->nextSeq[t] = counters[t];
  for (int32_t i = 0; i < kBacklogEntries; ++i) {
    if (log->entries[i].text[0] != '\0') BacklogMeasureEntry(log, i, true);
  }
}

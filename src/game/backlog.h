// The message log: the last 1000 messages the player has seen, for the backlog screen and the
// save data. Messages enter a 50-place pending queue; a push moves the oldest pending one into
// the log, so a talk window that queues all its pages only logs the pages the player reached.
#pragma once
#include <cstdint>

constexpr int32_t kBacklogEntries = 1000;
constexpr int32_t kBacklogPending = 50;
constexpr int32_t kBacklogPlaces = kBacklogEntries + kBacklogPending;
constexpr int32_t kBacklogTextBytes = 768;
constexpr int32_t kBacklogNameBytes = 64;
constexpr int32_t kBacklogEmptyKind = 5;

struct MessageLogEntry {
  int32_t kind;
  int32_t voice;
  char speaker[kBacklogNameBytes];
  char text[kBacklogTextBytes];
  uint8_t shown;
  int32_t chatterType;
  int32_t textLength;
};

struct MessageLogLayout {
  int32_t seq;
  char faceName[kBacklogNameBytes];
  int32_t faceTex;
  int32_t chatterType;
  float width;
  float height;
  float visible;
  uint8_t suppress;
  // Placed by the backlog screen each frame.
  int32_t shownLength;
  float textX, textY;
  float plateX, plateY;
  float y;
  float frameX;
  float screenY;
  float frameRight;
  float frameH;
  float alpha;
};

struct MessageLog {
  uint8_t open;
  MessageLogEntry entries[kBacklogPlaces];
  MessageLogLayout layouts[kBacklogPlaces];
  int32_t pendingCount;
  int32_t logIndex;
  int32_t count;
  int32_t nextSeq[3];
  uint8_t newWindow;
  // The backlog screen's state, per tab where an array.
  int32_t tab;
  int32_t cursorSeq[3];
  float scroll[3];
  int32_t blackTex, menuTex, winTex;
  int32_t seqCount[3];
  int32_t cursorEntry[3];
  float scrollWork[3];
  float minScroll[3];
  uint8_t jumping[3];
  float labelSize[3];
  uint8_t paging;
  int32_t lastDir;          // 10 after a move towards older entries, 11 towards newer
  int32_t held[4];          // pad actions 8, 10, 9 and 11 in the frame before
  float cursorBox[4];       // y, height, y, y + height
};

void InitBacklogEntry(MessageLogEntry* entry);
void InitBacklogLayout(MessageLogLayout* layout);
// Kinds 0 and 1 are composed, queued and pushed; kind 2 (a talk-window page) is queued only.
void AddBacklogMessage(MessageLog* log, const char* speaker, const char* text, int32_t kind);
void BacklogPushEntry(MessageLog* log);
// The next pending place for a line its sender writes whole (the kinds AddBacklogMessage does not
// compose), with its layout: null when the pending lines are full or the place is kept out.
MessageLogEntry* BacklogOpenPlace(MessageLog* log, MessageLogLayout** layout);
// A slide-in notice's line (length bytes of text) as a message of that kind and layout height.
void AddBacklogNotice(MessageLog* log, const char* text, int32_t length, int32_t kind, float height);
void BacklogClear(MessageLog* log);
// saved: kBacklogEntries entries from save data, read as untrusted.
void BacklogRestore(MessageLog* log, const MessageLogEntry* saved);
void BacklogDropOldestPending(MessageLog* log);
void BacklogMeasureEntry(MessageLog* log, int32_t place, bool fromLog);
void BacklogStoreTextLength(MessageLog* log, int32_t length);
// Sets the suppress flag of the place the next message goes to (game flag 761 for senders).
void BacklogSetSuppress(MessageLog* log, bool suppress);

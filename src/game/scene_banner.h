// Small records the scene steps every tick and the HUD draws: the banner (a four-entry queue of
// one-line notices shown one after another), the recent items (what was obtained a moment
// ago), and the scroll strip (a band of scrolling tiles at one screen edge). Also the ordering
// of the item table.
#pragma once
#include <cstdint>

struct GameScene;
struct ItemEntry;
struct ItemTable;

constexpr int32_t kBannerEntries = 4;
constexpr int32_t kBannerTextBytes = 128;
constexpr float kBannerShowTime = 75.0f;

struct SceneBanner {
  char texts[kBannerEntries][kBannerTextBytes];  // empty: free or cancelled
  char current[kBannerTextBytes];
  int32_t values[kBannerEntries];
  int32_t currentValue;                          // 0 or 1
  int32_t readIndex, writeIndex;
  float timer;                                   // counts down from 75 while shown
};

constexpr int32_t kRecentItems = 4;
constexpr float kRecentItemTime = 30.0f;
struct RecentItems {
  int32_t ids[kRecentItems];    // -1 free
  float times[kRecentItems];
};

struct ScrollStripVertex {
  float s, t;
  uint8_t colour[4];            // R, G, B, A
  float x, y, z;
};
static_assert(sizeof(ScrollStripVertex) == 24);

constexpr int32_t kStripColumnsMax = 10;
// Six vertices per gap between columns, two more joining one gap to the next.
constexpr int32_t kStripVerticesMax = 8 * (kStripColumnsMax - 1) - 2;

struct ScrollStrip {
  int32_t side;                 // 1: along the edge at 0; otherwise along the edge at 272
  uint8_t freezeH, freezeV;
  uint8_t hidden;
  float fadeLevel, fadeLength;
  float visible;                // fade level / fade length
  int32_t textures[3];          // one per draw mode; -1 none
  int32_t tilePeriod;
  float scrollSpeed[2];
  float scrollOffset[2];
  float cameraOffset[2];        // horizontal, vertical
  float lastCamera[4];
  ScrollStripVertex vertices[kStripVerticesMax];
  int32_t vertexCount;          // 62 or 70; 0 while nothing is built
};

// What the scroll strip reads of the camera and the clock for one step.
struct ScrollStripView {
  float camera[4];
  float heading, pitch;
  uint32_t tickCounter;
};

void SceneBannerPush(SceneBanner* banner, const char* text, int32_t value);
void SceneBannerCancel(SceneBanner* banner, const char* text);
void SceneBannerStep(SceneBanner* banner, float step);

void RecentItemsInit(RecentItems* list);
void MarkRecentItem(RecentItems* list, int32_t id);
void RecentItemsStep(RecentItems* list, float step);

void ScrollStripInit(ScrollStrip* strip);
void ScrollStripStep(ScrollStrip* strip, float timeScale, const ScrollStripView& view);
// Draws through the published render context as one triangle strip; nothing without a context,
// outside an open frame (logged) or for a mode other than 0-2.
void ScrollStripDraw(const ScrollStrip* strip, int32_t mode);

// -1, 0 or 1. A missing record or one with id -1 sorts after every valid one; then the category
// group of the record's type (999 when no group lists it), the sort key, the id, and the owned
// count descending (`owned` indexed by item index; null or out of range: 0).
int32_t ItemRecordCompare(const ItemEntry* a, const ItemEntry* b, const ItemTable* table, const int16_t* owned,
                          int32_t ownedCount);

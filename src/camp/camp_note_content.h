// The notes screen's right-hand page: one entry as ruled notebook paper. A page is not a tree
// of nodes: its builder turns the entry into draw cues (text lines, headings, rules, pictures)
// kept in one fixed buffer owned by the node, which the draw hook replays with the scroll.
#pragma once
#include <cstddef>
#include <cstdint>

#include "defence/intercept_stage.h"
#include "menu9/menu9_bases.h"

class CMenu9ScrollBarObj2;
struct MonsterLibEntry;
struct NoteEntry;
struct RecordEntry;

constexpr size_t kNoteCueBufferBytes = 0x40000;
constexpr int32_t kNoteInventoryCategories = 19;
constexpr float kNoteRow = 48.0f;

enum NoteCueKind : int32_t { kNoteCueText = 1, kNoteCueHeading = 2, kNoteCueRule = 3, kNoteCuePicture = 4 };

struct NoteDrawCue {
  int32_t kind = 0;
  float x = 0.0f, y = 0.0f;
  float width = -1.0f;  // -1: to the view's right edge
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float size = 32.0f;
  int32_t alignment = 0;
  const char* text = nullptr;
  int32_t textureSlot = -1;
  char pictureName[260] = {};
  uint8_t requested = 0;
  uint8_t overhang = 0;
  uint8_t fixed = 0;
  float pictureWidth = 0.0f, pictureHeight = 0.0f;
  float source[4] = {};
  float textureSize[2] = {1.0f, 1.0f};  // 0 or less: the texture's own size
  float fade = 1.0f;
  uint8_t borrowed = 0;  // the slot is another holder's (a sheet the page or the icons keep)
  NoteDrawCue* next = nullptr;
};

// What one cue takes of the buffer.
constexpr size_t kNoteCueBytes = (sizeof(NoteDrawCue) + 7u) & ~static_cast<size_t>(7u);

// A picture's source rectangle and the divisor it is given in.
struct NotePictureSource {
  float left, top, right, bottom;
  float width, height;
};

// The record row being laid out on the records page.
struct RecordCells {
  const char* texts[5];
  int32_t alignments[5];
  float widths[5];
  uint8_t heading;
};

struct AreaNoteStats {
  const char* name = nullptr;
  float rate = -1.0f;
  uint8_t hasName = 0;
  uint8_t rateMissing = 1;
  int32_t found = 0, foundTotal = 0;
  int32_t set = 0, setTotal = 0;
  int32_t scriptCount = 0, scriptTotal = 0;
};

class CMenu9CampNoteContentObj : public CMenu9ObjBase {
 public:
  CMenu9CampNoteContentObj();
  ~CMenu9CampNoteContentObj() override;
  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;

  void SetEntry(const NoteEntry* shown, bool force);
  float ViewHeight() const;
  float InnerWidth() const { return width - margins[0] - margins[2]; }
  float InnerHeight() const { return height - margins[1] - margins[3]; }
  void ClearCues();
  // The scroll kept within the page (0 when the page fits).
  void SetScroll(float value);

  // The cue operations of the page builders; a cue that does not fit is logged and dropped.
  void AddRule(float x, float y, float w);
  void FillRules(float x, float y, float w);
  int32_t AddTextLines(float x, float y, const char* text, const float* colour, float w, int32_t alignment);
  void AddHeading(float x, float y, const char* text, float w);
  void AddPicture(int32_t slot, float x, float y, float w, float h, const NotePictureSource& source,
                  const float* colour);
  void AddAsyncPicture(const char* name, float x, float y, float w, float h, const NotePictureSource& source,
                       const float* colour, bool overhang, bool showIfLoaded, bool fixedPicture);
  // A copy of a text in the cue buffer (null when it does not fit).
  const char* CopyText(const char* text);
  // A formatted text in the cue buffer of `bytes` (null when it does not fit; nothing logged
  // twice for one refusal).
  char* TakeText(size_t bytes);

  // The page builders.
  void BuildDiaryPage();
  void BuildQuestPage(bool board);
  void BuildPersonPage();
  void BuildMonsterPage();
  // The monster's level and stat means, in the stats panel's value columns (h: column width).
  void MonsterStatValues(const MonsterLibEntry& record, float h);
  void BuildItemPage();
  void BuildHelpPage();
  void BuildRecordsPage();

  // The records page (camp_note_records.cpp).
  bool AddRecordRow(float y, float right, const RecordEntry& row);
  void RateCells(RecordCells* cells, int32_t count, int32_t total);
  void PlaceRecordCells(float y, float right, const RecordCells& cells);

  NoteDrawCue* firstCue = nullptr;
  NoteDrawCue* lastCue = nullptr;
  uint8_t* buffer = nullptr;
  size_t used = 0;
  size_t capacity = kNoteCueBufferBytes;
  uint8_t* ruleVertices = nullptr;
  size_t ruleVertexBytes = 0;
  const NoteEntry* entry = nullptr;
  uint8_t boardMode = 0;
  CMenu9ScrollBarObj2* scrollBar = nullptr;
  float scroll = 0.0f;
  float contentBottom = 0.0f;
  int32_t paperTexture = -1;
  int32_t ownedCounts[kNoteInventoryCategories] = {};
  int32_t existingCounts[kNoteInventoryCategories] = {};
  int32_t categoryTypes[kNoteInventoryCategories] = {};
  int32_t ownedTotal = 0, existingTotal = 0;
  // The defence stages ("text/intstage.csv") whose names the stage rows show.
  CInterceptStage stages{};
  uint8_t holdsMapMenu = 0;  // a reference on the map menu table, given back on destruction

 private:
  void* Allocate(size_t bytes);
  NoteDrawCue* NewCue(int32_t kind);
  void BuildRuleVertices();
};

// Whether a record row shows: modes 0-3 (2 asks the area for a name; the collector asks for a
// rate of 0 or more instead).
bool RecordRowVisible(const RecordEntry& row, bool forCollector);
float GetAreaNoteStats(int32_t area, int32_t subArea, AreaNoteStats* out);
// The play-time text "h:m:s" of a play-time counter in frames.
void NotePlayTimeParts(double frames, int32_t* hours, int32_t* minutes, int32_t* seconds);

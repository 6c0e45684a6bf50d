// The key configuration screen's data: the 46 row channels (label, help, the pad action the pad
// cell binds, the buttons its chooser offers), the five pages, the channel -> action map, and the
// reads and writes of a row's three cells (pad button, key, second key) over the action
// bindings, the pad bindings and option bytes 60 and 61.
#pragma once
#include <cstdint>

constexpr int32_t kKeyConfigChannels = 46;
constexpr int32_t kKeyConfigPages = 5;
constexpr int32_t kGlyphNone = -2;

// The camp menu's key configuration: channel -> action id.
struct KeyConfigActionPair {
  int32_t row;
  int32_t action;
};
constexpr int32_t kKeyConfigActionCount = 40;
extern const KeyConfigActionPair KeyConfigActionMap[kKeyConfigActionCount];
// The action of a channel, -1 for channels without one.
int32_t KeyConfigAction(int32_t channel);

struct KeyConfigRow {
  int32_t channel = -1;
  int32_t kind = -1;  // 0 header; 1..9 the chooser's button list
  const char* label = nullptr;
  const char* help = nullptr;
  int32_t padAction = -1;
  int32_t section = 0;
  uint8_t enabled = 1;
  uint8_t cells[3] = {1, 1, 1};  // pad, key, second key: 1 changeable

  static void Build(KeyConfigRow* row, int32_t channel, int32_t section);
  // Column 0 a glyph index (-2 none), columns 1 and 2 a key code (-1 none).
  int32_t GetBinding(int32_t column) const;
  void SetBinding(int32_t value, int32_t column) const;
};

struct KeyConfigPage {
  KeyConfigRow* rows = nullptr;  // owned
  int32_t rowCount = 0;
  int32_t page = 0;
  int32_t tabLabel = 0;

  static int32_t Build(KeyConfigPage* page, int32_t number);
  void Free();
};

// The pages of an open screen and the operations over all of them.
struct KeyConfigBook {
  KeyConfigPage pages[kKeyConfigPages];
  int32_t pageCount = 0;

  void Build();
  void Free();
  KeyConfigRow* FindRow(int32_t channel);
  void DisableCell(int32_t channel, int32_t column);
  void RestoreRowDefaults(int32_t channel);
  // Channels 10 and 11 never share a shoulder button: the row not kept moves to the partner.
  void ResolvePairConflict(bool keep10);
  // The pair rule keeping channel 10, then the button glyphs of the texts follow the bindings.
  void CommitBindings();
};

// The pair rule for one value against the other row's values: the partner of a shared button
// (8 <-> 9, 16 <-> 17), or its cross partner when the other row holds the partner already.
int32_t PairConflictValue(int32_t value, const int32_t* other, int32_t count);

// The chooser's buttons for a row kind, "none" (-2) last; the count.
int32_t KeyConfigButtonList(int32_t kind, int32_t* out, int32_t capacity);
// The help text of a chooser entry, formatted into out (empty for none).
void KeyConfigGlyphHelp(int32_t glyph, char* out, int32_t size);

// The button glyphs the texts draw, handed to whoever shows them (the game wires it).
struct CampKeyServices {
  void (*publishGlyphTable)(const int32_t* table, int32_t count) = nullptr;
};
CampKeyServices& GetCampKeyServices();

// Arbitrary bytes as the script-text manager's outside files. The first byte picks the use:
//   0  a symbol file (#define, enum, #include), included by a small text whose values are then
//      resolved, and included again by a second table;
//   1  a token-mode file, loaded as a mode and then used to tokenise a sample text and the file
//      itself line by line;
//   2  a text in the built-in mode: its leading includes, every line's tokens, token searches.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "script_world.h"
#include "table/script_symbols.h"
#include "table/script_text.h"

namespace {

constexpr int32_t kMaxLines = 64;

struct World : fuzz::ScriptTextWorld {
  std::string host;    // includes the fuzzed symbol file
  std::string sample;  // tokenised with a fuzzed mode
  std::string input;

  World() : ScriptTextWorld("velmarch_script_text_fuzz") {
    namespace fs = std::filesystem;
    fs::create_directories(root + "/script");
    const std::string base = "#define BASE 7\r\n#define HALF 0.5\r\n";
    const std::string hostText = "#include \"script/fz.scp\"\r\n#include \"script/base.scp\"\r\nvalue = FIVE, V2\r\n";
    const std::string sampleText =
        "NAME \"a b\", (x + y) * 3\r\n#include \"q\"\r\n{ if (a == b) { c = \"\\\"d\" } }\r\n"
        "// note\r\nIsMapName(\"m\") && !z\r\n\xE3\x80\x80tail\r\n";
    fuzz::WriteFile(root + "/script/base.scp", reinterpret_cast<const uint8_t*>(base.data()), base.size());
    host = root + "/host.txt";
    fuzz::WriteFile(host, reinterpret_cast<const uint8_t*>(hostText.data()), hostText.size());
    sample = root + "/sample.txt";
    fuzz::WriteFile(sample, reinterpret_cast<const uint8_t*>(sampleText.data()), sampleText.size());
    input = root + "/script/fz.scp";
    Start();
  }
};

World& GetWorld() {
  static World world;
  return world;
}

fuzz::Bytes Tagged(uint8_t tag, const std::string& text) {
  fuzz::Bytes bytes = fuzz::FromText(text);
  bytes.insert(bytes.begin(), tag);
  return bytes;
}

fuzz::Seeds MakeSeeds() {
  return {
      {"symbols", Tagged(0, "#include \"script/base.scp\"\r\n#define FIVE 5\r\n#define SIX BASE\r\n#define Q 0x20\r\n"
                            "#define F 1.25\r\nenum name { V1 = 3, V2, V3 = SIX }\r\nenum { W }\r\n")},
      {"mode", Tagged(1, "[SEPARATOR]\r\n\",\"\r\n[SEPARATOR_END]\r\n[IGNORE]\r\n\" \"\r\n\"\t\"\r\n[IGNORE_END]\r\n"
                         "[BRACKET]\r\n\"(\" \")\"\r\n\"IsMapName(\" \")\"\r\n[BRACKET_END]\r\n[BRACKET_N]\r\n"
                         "\"{\" \"}\"\r\n[BRACKET_N_END]\r\n[WORD]\r\n\"==\"\r\n\"&&\"\r\n\"!\"\r\n\"*\"\r\n[WORD_END]\r\n")},
      {"text", Tagged(2, "#include \"script/base.scp\"\r\nNAME \"x\"\r\na = BASE, HALF\r\n{ \"q\" }\r\n")},
  };
}

size_t g_sink = 0;

// Every line's text and first tokens, then a few token searches.
void WalkText(ScrOperatorBase* m, int32_t key) {
  char line[256];
  char tokens[4][64];
  char* const buffers[5] = {tokens[0], tokens[1], tokens[2], tokens[3], nullptr};
  for (int32_t i = 0; i < kMaxLines; ++i) {
    std::memset(tokens, 0, sizeof tokens);
    const int32_t r = m->ReadLineTokens(key, i, line, sizeof line, i & 1, 64, buffers);
    g_sink += std::strlen(line) + static_cast<size_t>(r);
    if (r == 0) break;
  }
  const ScrTextSlot* slot = m->FindSlot(key);
  if (!slot) return;
  for (const char* token : {"NAME", "=", "(", "\""}) {
    const char* at = m->FindTokenInText(key, token, slot->text, 0);
    if (at) g_sink += static_cast<size_t>(at - slot->text);
  }
  if (const char* name = m->FindName(key)) g_sink += std::strlen(name);
  // The whole text in one pass, tokens of a fixed width.
  const char* p = slot->text;
  const char* end = slot->text + slot->size;
  char token[64];
  for (int32_t n = 0; p && p < end && n < 4096; ++n) {
    const char* next = m->ReadTokens(slot->mode, p, static_cast<int32_t>(end - p), n & 1, token, sizeof token, 1,
                                     1, 0, 1, n & 2, nullptr);
    if (!next || next <= p) break;
    g_sink += std::strlen(token);
    p = next;
  }
}

// A text loaded in the built-in mode: its key, or 0 or less when it did not load.
int32_t LoadInNormalMode(ScrOperatorBase* m, const std::string& path) {
  int32_t normal = -1;
  m->OpenMode(kScrNormalMode, &normal);
  const int32_t key = m->LoadText(path.c_str(), normal);
  m->CloseMode(normal);
  return key;
}

void Symbols(World& world) {
  ScrOperatorBase* m = world.manager.get();
  const int32_t key = LoadInNormalMode(m, world.host);
  if (key > 0) {
    for (const char* name : {"FIVE", "SIX", "Q", "F", "V1", "V2", "V3", "W", "BASE", "value", "-3", "0x10"}) {
      g_sink += static_cast<size_t>(m->GetValueInt(key, name, nullptr, nullptr));
      g_sink += m->GetValueFloat(key, name, nullptr, nullptr) > 0.0f ? 1 : 0;
    }
    // A second table sharing the parsed file.
    if (CSOC_Def* table = CSOC_Def::Create(m)) {
      CSOC_Def::AddInclude(table, "script/fz.scp", m);
      g_sink += static_cast<size_t>(CSOC_Def::ResolveInt(table, "V2", nullptr));
      CSOC_Def::Destroy(table, m);
    }
    m->ReleaseText(key, 1);
  }
}

void Mode(World& world) {
  ScrOperatorBase* m = world.manager.get();
  const int32_t mode = m->LoadModeFile(world.input.c_str(), "FUZZ");
  if (mode < 0) return;
  for (const std::string* path : {&world.sample, &world.input}) {
    const int32_t key = m->LoadText(path->c_str(), mode);
    if (key <= 0) continue;
    WalkText(m, key);
    m->ReleaseText(key, 1);
  }
  for (const char* text : {"==", "IsMapName(a)", "\"x\"", "}"}) {
    g_sink += static_cast<size_t>(m->MatchWord(mode, text, 0));
    g_sink += static_cast<size_t>(m->MatchCloser(mode, text));
  }
  m->CloseMode(mode);
}

void Text(World& world) {
  ScrOperatorBase* m = world.manager.get();
  const int32_t key = LoadInNormalMode(m, world.input);
  if (key <= 0) return;
  WalkText(m, key);
  for (const char* name : {"BASE", "HALF", "a"})
    g_sink += static_cast<size_t>(m->GetValueInt(key, name, nullptr, nullptr));
  m->ReleaseText(key, 1);
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  World& world = GetWorld();
  fuzz::WriteFile(world.input, data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      Symbols(world);
      break;
    case 1:
      Mode(world);
      break;
    default:
      Text(world);
      break;
  }
  return 0;
}

// fishwrite IN.txt OUTDIR
// Writes the five fish tables (fish, fisharea, fishchar, fishchr2, fishhazu ".tbb") below
// OUTDIR/text from one text source. Each line is a table word and its fields as NAME=VALUE
// words ('#' starts a comment outside quotes, texts are "quoted"):
//   fish id= kind= strength= size=MIN,MAX flags= name="..." title="..." file="..."
//        (name: the key name; title: the name the result board shows; file: the base name of the
//        fish's model in fishing/obj and its picture in fishing/tex)
//   area id= name="..." map="..." centre=X,Y,Z shape= size=W,D rotation= spots=MIN,MAX
//        spacing=MIN,MAX slots=MIN,MAX fish=MIN,MAX gate= notice= slot=FISH,CHANCE,FLAGS...
//   chara kind= skill= curve=PARAM,EXPONENT      chara2 kind= distance= angle=
//        (curve: how the character's bites spread over the fish kinds; a PARAM of 0 lets only
//        kind 0 bite, 100 with EXPONENT 1 spreads them evenly)
//   hazu group= gate= item= count= weight=
// Each slot= word fills the area's next of its 16 slots; fields left out stay 0.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/usage.h"
#include "writers/fishing_writers.h"

namespace {

using fishing_files::Bytes;

struct Line {
  std::string table;
  std::vector<std::pair<std::string, std::string>> fields;
};

// Words of one line: quotes keep spaces and '#' and are dropped.
bool SplitLine(const std::string& text, std::vector<std::string>* words, std::string* error) {
  std::string word;
  bool quoted = false, any = false;
  for (const char c : text) {
    if (quoted) {
      if (c == '"') quoted = false;
      else word += c;
      continue;
    }
    if (c == '#') break;
    if (c == '"') {
      quoted = any = true;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (any) words->push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (quoted) {
    *error = "unclosed quote";
    return false;
  }
  if (any) words->push_back(word);
  return true;
}

bool Numbers(const std::string& text, size_t count, double* out) {
  std::stringstream in(text);
  std::string part;
  size_t n = 0;
  while (std::getline(in, part, ',')) {
    if (n == count || part.empty()) return false;
    char* end = nullptr;
    out[n++] = std::strtod(part.c_str(), &end);
    if (*end != '\0') return false;
  }
  return n == count;
}

class Reader {
 public:
  explicit Reader(const Line& line) : line_(line) {}

  // The value of NAME as COUNT comma-separated numbers, each in [least, most].
  template <typename T>
  bool Get(const char* name, T* out, size_t count, double least, double most) {
    for (const auto& [key, value] : line_.fields) {
      if (key != name) continue;
      double v[16] = {};
      if (count > 16 || !Numbers(value, count, v)) return Fail(name, "wrong number of values");
      for (size_t i = 0; i < count; ++i) {
        if (!(v[i] >= least && v[i] <= most)) return Fail(name, "out of range");
        out[i] = static_cast<T>(v[i]);
      }
    }
    return true;
  }
  bool Text(const char* name, fishing_files::Pool* pool, uint16_t* out) {
    for (const auto& [key, value] : line_.fields)
      if (key == name) *out = pool->Add(value);
    if (pool->bytes.size() > 0xFFFF) return Fail(name, "the texts pass 64 KiB");
    return true;
  }
  // The game refuses a file name that leaves its folder: so does the writer.
  bool PlainName(const char* name) {
    for (const auto& [key, value] : line_.fields)
      if (key == name && (value.empty() || value.find_first_of("/\\") != std::string::npos ||
                          value.find("..") != std::string::npos))
        return Fail(name, "not a plain file name");
    return true;
  }
  // Every key must be one the table knows.
  bool Known(std::initializer_list<const char*> names) {
    for (const auto& field : line_.fields) {
      bool known = false;
      for (const char* n : names) known = known || field.first == n;
      if (!known) return Fail(field.first.c_str(), "unknown field");
    }
    return true;
  }
  const std::string& error() const { return error_; }

 private:
  bool Fail(const char* name, const char* why) {
    error_ = std::string(name) + ": " + why;
    return false;
  }
  const Line& line_;
  std::string error_;
};

struct Tables {
  fishing_files::Pool fishPool, areaPool;
  std::vector<fishing_files::FishRow> fish;
  std::vector<fishing_files::AreaRow> areas;
  std::vector<fishing_files::CharaRow> chara;
  std::vector<fishing_files::Chara2Row> chara2;
  std::vector<fishing_files::HazuRow> hazu;
};

bool AddArea(const Line& line, Tables* t, Reader* r) {
  fishing_files::AreaRow a;
  uint8_t pair[2] = {};
  if (!r->Known({"id", "name", "map", "centre", "shape", "size", "rotation", "spots", "spacing", "slots", "fish",
                 "gate", "notice", "slot"}) ||
      !r->Get("id", &a.id, 1, 1, 223) || !r->Text("name", &t->areaPool, &a.texts[0]) ||
      !r->Text("map", &t->areaPool, &a.texts[3]) || !r->Get("centre", a.centre, 3, -1e6, 1e6) ||
      !r->Get("shape", &a.shape, 1, 0, 1) || !r->Get("size", a.size, 2, 0, 1e4) ||
      !r->Get("rotation", &a.rotation, 1, -7, 7))
    return false;
  float spacing[2] = {};
  if (!r->Get("spacing", spacing, 2, 0, 1e4)) return false;
  a.spacingMin = spacing[0], a.spacingMax = spacing[1];
  if (!r->Get("spots", pair, 2, 0, 31)) return false;
  a.spotsMin = pair[0], a.spotsMax = pair[1];
  if (!r->Get("slots", pair, 2, 0, 16)) return false;
  a.slotsMin = pair[0], a.slotsMax = pair[1];
  if (!r->Get("fish", pair, 2, 0, 255)) return false;
  a.fishMin = pair[0], a.fishMax = pair[1];
  if (!r->Get("gate", &a.gateFlag, 1, 0, 65535) || !r->Get("notice", &a.noticeDistance, 1, 0, 1e4)) return false;
  size_t slot = 0;
  for (const auto& [key, value] : line.fields) {
    if (key != "slot") continue;
    double v[3];
    if (slot == 16 || !Numbers(value, 3, v) || !(v[0] >= 0 && v[0] <= 223) || !(v[1] >= 0 && v[1] <= 100) ||
        !(v[2] >= 0 && v[2] <= 0xFFFF))
      return false;
    a.slotFish[slot] = static_cast<uint16_t>(v[0]);
    a.slotChance[slot] = static_cast<uint8_t>(v[1]);
    a.slotFlags[slot] = static_cast<uint32_t>(v[2]);
    ++slot;
  }
  t->areas.push_back(a);
  return true;
}

bool AddLine(const Line& line, Tables* t, std::string* error) {
  Reader r(line);
  bool ok = false;
  if (line.table == "fish") {
    fishing_files::FishRow f;
    uint16_t size[2] = {};
    ok = r.Known({"id", "kind", "strength", "size", "flags", "name", "title", "file"}) &&
         r.Get("id", &f.id, 1, 1, 223) && r.Get("kind", &f.kind, 1, 0, 255) &&
         r.Get("strength", &f.strength, 1, 0, 255) && r.Get("size", size, 2, 0, 65535) &&
         r.Get("flags", &f.flags, 1, 0, 65535) && r.Text("name", &t->fishPool, &f.texts[0]) &&
         r.Text("title", &t->fishPool, &f.texts[1]) && r.PlainName("file") && r.Text("file", &t->fishPool, &f.texts[3]);
    f.sizeMin = size[0], f.sizeMax = size[1];
    if (ok) t->fish.push_back(f);
  } else if (line.table == "area") {
    ok = AddArea(line, t, &r);
    if (!ok && r.error().empty()) *error = "a slot needs FISH,CHANCE,FLAGS (at most 16 slots)";
  } else if (line.table == "chara") {
    fishing_files::CharaRow c;
    float curve[2] = {0.0f, 0.0f};
    ok = r.Known({"kind", "skill", "curve"}) && r.Get("kind", &c.kind, 1, 0, 255) &&
         r.Get("skill", &c.skill, 1, 0, 255) && r.Get("curve", curve, 2, 0, 200);
    c.curveParam = static_cast<int16_t>(curve[0]);
    c.curveExponent = curve[1];
    if (ok) t->chara.push_back(c);
  } else if (line.table == "chara2") {
    fishing_files::Chara2Row c;
    ok = r.Known({"kind", "distance", "angle"}) && r.Get("kind", &c.kind, 1, 0, 255) &&
         r.Get("distance", &c.distance, 1, 0, 1e4) && r.Get("angle", &c.angle, 1, -360, 360);
    if (ok) t->chara2.push_back(c);
  } else if (line.table == "hazu") {
    fishing_files::HazuRow h;
    ok = r.Known({"group", "gate", "item", "count", "weight"}) && r.Get("group", &h.group, 1, 0, 65535) &&
         r.Get("gate", &h.gate, 1, 0, 65535) && r.Get("item", &h.item, 1, 0, 65535) &&
         r.Get("count", &h.count, 1, 0, 65535) && r.Get("weight", &h.weight, 1, 0, 65535);
    if (ok) t->hazu.push_back(h);
  } else {
    *error = "unknown table '" + line.table + "'";
    return false;
  }
  if (!ok && error->empty()) *error = r.error();
  return ok;
}

bool Parse(const std::string& text, Tables* t, std::string* error) {
  std::stringstream in(text);
  std::string raw;
  for (int32_t number = 1; std::getline(in, raw); ++number) {
    std::vector<std::string> words;
    std::string why;
    Line line;
    if (SplitLine(raw, &words, &why) && !words.empty()) {
      line.table = words[0];
      for (size_t i = 1; i < words.size() && why.empty(); ++i) {
        const size_t eq = words[i].find('=');
        if (eq == std::string::npos || eq == 0) why = "'" + words[i] + "' is not NAME=VALUE";
        else line.fields.emplace_back(words[i].substr(0, eq), words[i].substr(eq + 1));
      }
      if (why.empty()) AddLine(line, t, &why);
    }
    if (!why.empty()) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Usage usage{"fishwrite", "usage: fishwrite IN.txt OUTDIR",
                           "Writes the five fish tables below OUTDIR/text from their text source."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc != 3) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[1], argv[2]})) return 2;
  std::string text, error;
  if (!tools::ReadFile(argv[1], &text)) {
    std::fprintf(stderr, "fishwrite: cannot read %s\n", argv[1]);
    return 1;
  }
  Tables t;
  if (!Parse(text, &t, &error)) {
    std::fprintf(stderr, "fishwrite: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const std::string folder = std::string(argv[2]) + "/text/";
  const std::pair<const char*, Bytes> files[] = {
      {"fish.tbb", fishing_files::FishTable(t.fish, t.fishPool)},
      {"fisharea.tbb", fishing_files::AreaTable(t.areas, t.areaPool)},
      {"fishchar.tbb", fishing_files::CharaTable(t.chara)},
      {"fishchr2.tbb", fishing_files::Chara2Table(t.chara2)},
      {"fishhazu.tbb", fishing_files::HazuTable(t.hazu)}};
  for (const auto& [name, bytes] : files)
    if (!tools::WriteFile("fishwrite", folder + name, bytes)) return 1;
  return 0;
}

#include "common/arb_text.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace arbtext {

namespace {

struct Token {
  enum Kind { kText, kInt, kFloat, kGap } kind = kInt;
  std::string text;
  int32_t i = 0;
  float f = 0;
};

std::string At(int line, const std::string& why) { return "line " + std::to_string(line) + ": " + why; }

// Splits one line into words; a quoted word keeps its blanks and may not hold a quote.
bool Words(const std::string& line, std::vector<std::string>* words, std::vector<bool>* quoted, std::string* why) {
  size_t p = 0;
  while (p < line.size()) {
    const char c = line[p];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++p;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      const size_t end = line.find('"', p + 1);
      if (end == std::string::npos) {
        *why = "quoted text is not closed";
        return false;
      }
      words->push_back(line.substr(p + 1, end - p - 1));
      quoted->push_back(true);
      p = end + 1;
    } else {
      size_t end = p;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '#')
        ++end;
      words->push_back(line.substr(p, end - p));
      quoted->push_back(false);
      p = end;
    }
  }
  return true;
}

bool Number(const std::string& word, Token* t, std::string* why) {
  if (word == "_") {
    t->kind = Token::kGap;
    return true;
  }
  const bool isFloat = word.find_first_of(".eE") != std::string::npos && word.find("0x") == std::string::npos &&
                       word.find("0X") == std::string::npos;
  errno = 0;
  char* end = nullptr;
  if (isFloat) {
    const float v = std::strtof(word.c_str(), &end);
    if (word.empty() || *end || errno == ERANGE || !std::isfinite(v)) {
      *why = "\"" + word + "\" is not a number";
      return false;
    }
    t->kind = Token::kFloat;
    t->f = v;
    return true;
  }
  const long long v = std::strtoll(word.c_str(), &end, 0);
  if (word.empty() || *end || errno == ERANGE || v < std::numeric_limits<int32_t>::min() ||
      v > std::numeric_limits<uint32_t>::max()) {
    *why = "\"" + word + "\" is not a 32-bit number";
    return false;
  }
  t->kind = Token::kInt;
  t->i = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

// The lines of a source, numbered from 1, as token lists; blank and comment lines are left out.
struct Line {
  int number;
  std::vector<Token> tokens;
};

bool Lines(const std::string& text, std::vector<Line>* out, std::string* error) {
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++number;
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.find('\0') != std::string::npos) {
      *error = At(number, "the line holds a NUL byte");
      return false;
    }
    std::vector<std::string> words;
    std::vector<bool> quoted;
    std::string why;
    if (!Words(line, &words, &quoted, &why)) {
      *error = At(number, why);
      return false;
    }
    if (words.empty()) continue;
    Line l{number, {}};
    for (size_t i = 0; i < words.size(); ++i) {
      Token t;
      if (quoted[i]) {
        t.kind = Token::kText;
        t.text = words[i];
      } else if (i == 0 && (words[i] == "entry" || words[i] == "end" || words[i] == "box")) {
        t.kind = Token::kText;
        t.text = words[i];
      } else if (!Number(words[i], &t, &why)) {
        *error = At(number, why);
        return false;
      }
      l.tokens.push_back(t);
    }
    out->push_back(std::move(l));
  }
  return true;
}

bool IsWord(const Token& t, const char* word) { return t.kind == Token::kText && t.text == word; }

}  // namespace

bool ParseArgText(const std::string& text, arb::Bytes* out, std::string* error) {
  std::vector<Line> lines;
  if (!Lines(text, &lines, error)) return false;
  arb::Writer w;
  bool inList = false;
  int listLine = 0;
  for (const Line& l : lines) {
    const Token& head = l.tokens[0];
    if (inList) {
      if (IsWord(head, "end")) {
        if (l.tokens.size() != 1) {
          *error = At(l.number, "\"end\" takes no values");
          return false;
        }
        w.U16(0).Close();
        inList = false;
        continue;
      }
      if (!IsWord(head, "entry") || l.tokens.size() < 2 || l.tokens[1].kind != Token::kInt) {
        *error = At(l.number, "an object list holds \"entry <kind> <field>...\" lines up to \"end\"");
        return false;
      }
      if (l.tokens.size() - 2 > 20) {
        *error = At(l.number, "an entry holds at most 20 fields");
        return false;
      }
      std::vector<arb::Field> fields;
      for (size_t i = 2; i < l.tokens.size(); ++i) {
        const Token& t = l.tokens[i];
        switch (t.kind) {
          case Token::kText: fields.push_back(arb::Tx(t.text)); break;
          case Token::kInt: fields.push_back(arb::In(t.i)); break;
          case Token::kFloat: fields.push_back(arb::Fl(t.f)); break;
          case Token::kGap: fields.push_back(arb::Bare(0)); break;
        }
      }
      arb::ObjectEntry(w, l.tokens[1].i, fields);
      continue;
    }
    if (head.kind != Token::kInt || head.i < 0x4002 || head.i > 0x4029) {
      *error = At(l.number, "a record starts with its tag, 0x4002 to 0x4029");
      return false;
    }
    const auto tag = static_cast<uint16_t>(head.i);
    if (tag == 0x4012) {
      if (l.tokens.size() != 1) {
        *error = At(l.number, "0x4012 stands alone; its entries follow on their own lines");
        return false;
      }
      w.Open(tag);
      inList = true;
      listLine = l.number;
      continue;
    }
    w.Open(tag);
    for (size_t i = 1; i < l.tokens.size(); ++i) {
      const Token& t = l.tokens[i];
      switch (t.kind) {
        case Token::kText: w.Text(t.text); break;
        case Token::kInt: w.I32(t.i); break;
        case Token::kFloat: w.F32(t.f); break;
        case Token::kGap:
          *error = At(l.number, "\"_\" stands only in an object-list entry");
          return false;
      }
    }
    w.Close();
  }
  if (inList) {
    *error = At(listLine, "the object list has no \"end\"");
    return false;
  }
  w.End();
  *out = w.Data();
  return true;
}

namespace {

// Reads the expected kinds ("t" text, "i" integer, "f" float, an integer also taken as a float).
bool Take(const Line& l, const char* kinds, std::vector<const Token*>* out, std::string* error) {
  const size_t want = std::char_traits<char>::length(kinds);
  if (l.tokens.size() != want + 1) {
    *error = At(l.number, "expected " + std::to_string(want) + " values after \"" + l.tokens[0].text + "\", found " +
                              std::to_string(l.tokens.size() - 1));
    return false;
  }
  for (size_t i = 0; i < want; ++i) {
    const Token& t = l.tokens[i + 1];
    const bool ok = (kinds[i] == 't' && t.kind == Token::kText) || (kinds[i] == 'i' && t.kind == Token::kInt) ||
                    (kinds[i] == 'f' && (t.kind == Token::kFloat || t.kind == Token::kInt));
    if (!ok) {
      const char* what = kinds[i] == 't' ? "a quoted text" : kinds[i] == 'i' ? "an integer" : "a number";
      *error = At(l.number, "value " + std::to_string(i + 1) + " must be " + what);
      return false;
    }
    out->push_back(&t);
  }
  return true;
}

float F(const Token* t) { return t->kind == Token::kFloat ? t->f : static_cast<float>(t->i); }

bool Fits(const Line& l, const std::string& text, size_t size, const char* what, std::string* error) {
  if (text.size() < size) return true;
  *error = At(l.number, std::string(what) + " is longer than " + std::to_string(size - 1) + " bytes");
  return false;
}

}  // namespace

bool ParseEntryText(const std::string& text, std::vector<arb::EntryRecord>* out, std::string* error) {
  std::vector<Line> lines;
  if (!Lines(text, &lines, error)) return false;
  out->clear();
  for (const Line& l : lines) {
    if (!IsWord(l.tokens[0], "entry")) {
      *error = At(l.number, "an entry file holds \"entry\" lines");
      return false;
    }
    std::vector<const Token*> v;
    if (!Take(l, "tifffffffti", &v, error)) return false;
    arb::EntryRecord r;
    r.name = v[0]->text;
    r.enabled = v[1]->i;
    for (int i = 0; i < 7; ++i) r.box[i] = F(v[2 + static_cast<size_t>(i)]);
    r.destination = v[9]->text;
    r.destinationEntry = v[10]->i;
    if (!Fits(l, r.name, 128, "the name", error) || !Fits(l, r.destination, 64, "the destination", error))
      return false;
    out->push_back(r);
  }
  return true;
}

bool ParseEventBoxText(const std::string& text, std::vector<arb::EventBoxRecord>* out, std::string* error) {
  std::vector<Line> lines;
  if (!Lines(text, &lines, error)) return false;
  out->clear();
  for (const Line& l : lines) {
    if (!IsWord(l.tokens[0], "box")) {
      *error = At(l.number, "an event-box file holds \"box\" lines");
      return false;
    }
    std::vector<const Token*> v;
    if (!Take(l, "ttiiifffffff", &v, error)) return false;
    arb::EventBoxRecord r;
    r.name = v[0]->text;
    r.parameter = v[1]->text;
    r.kind = v[2]->i;
    r.enabled = v[3]->i;
    r.shape = v[4]->i;
    for (int i = 0; i < 7; ++i) r.box[i] = F(v[5 + static_cast<size_t>(i)]);
    if (!Fits(l, r.name, 64, "the name", error) || !Fits(l, r.parameter, 64, "the parameter", error)) return false;
    out->push_back(r);
  }
  return true;
}

}  // namespace arbtext

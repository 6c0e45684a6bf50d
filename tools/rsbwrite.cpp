// rsbwrite IN.txt OUT.rsb
// Writes a UI scene file from its text source. One item a line, '#' starts a comment:
//   resource KIND ID [FLAGS]             a T1 entry (kind 0 texture, 1 sub-scene, ...)
//   element KIND RESOURCE                an element; the channel lines below belong to it
//   float CHANNEL VALUE | int CHANNEL VALUE
//   timeline KEEP LENGTH                 a timeline; the tracks and events below belong to it
//   track ELEMENT CHANNEL FRAME:EASING:VALUE...
//   event FRAME WORD...                  an event key and its command stream (16-bit words)
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "common/files.h"
#include "common/usage.h"
#include "writers/rsb_writer.h"

namespace {

bool Parse(const std::string& text, RsbWriter* w, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  bool firstTimeline = true;
  while (std::getline(lines, line)) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    auto fail = [&](const char* what) {
      *error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    if (word == "resource") {
      unsigned kind = 0, id = 0, flags = 0;
      if (!(in >> kind >> id)) return fail("resource KIND ID");
      in >> flags;
      w->resources.push_back({static_cast<uint8_t>(kind), static_cast<uint8_t>(flags), static_cast<uint16_t>(id)});
    } else if (word == "element") {
      unsigned kind = 0, resource = 0;
      if (!(in >> kind >> resource)) return fail("element KIND RESOURCE");
      RsbWriter::Element e;
      e.kind = static_cast<uint8_t>(kind);
      e.resource = resource;
      w->elements.push_back(e);
    } else if (word == "float" || word == "int") {
      unsigned channel = 0;
      double value = 0;
      if (w->elements.empty() || !(in >> channel >> value) || channel >= 48) return fail("float|int CHANNEL VALUE after an element");
      if (word == "float") w->elements.back().Float(channel, static_cast<float>(value));
      else w->elements.back().Int(channel, static_cast<int32_t>(value));
    } else if (word == "timeline") {
      unsigned keep = 0, length = 0;
      if (!(in >> keep >> length) || length > 0xFFFF) return fail("timeline KEEP LENGTH");
      if (!firstTimeline) w->timelines.emplace_back();
      firstTimeline = false;
      w->timelines.back().keep = static_cast<uint8_t>(keep);
      w->timelines.back().length = static_cast<uint16_t>(length);
    } else if (word == "track") {
      unsigned element = 0, channel = 0;
      if (!(in >> element >> channel)) return fail("track ELEMENT CHANNEL KEYS...");
      RsbWriter::Track t;
      t.element = static_cast<uint8_t>(element);
      t.flags = channel;
      std::string key;
      while (in >> key) {
        unsigned frame = 0, easing = 0;
        float value = 0;
        if (std::sscanf(key.c_str(), "%u:%u:%f", &frame, &easing, &value) != 3) return fail("key FRAME:EASING:VALUE");
        RsbWriter::Key k;
        k.frame = static_cast<uint16_t>(frame);
        k.easing = static_cast<uint8_t>(easing);
        k.value = value;
        t.keys.push_back(k);
      }
      w->timelines.back().tracks.push_back(t);
    } else if (word == "event") {
      unsigned frame = 0;
      if (!(in >> frame)) return fail("event FRAME WORD...");
      RsbWriter::EventKey e;
      e.frame = frame;
      std::string op;
      while (in >> op) e.stream.push_back(static_cast<uint16_t>(std::strtoul(op.c_str(), nullptr, 0)));
      w->timelines.back().events.push_back(e);
    } else {
      return fail("unknown item");
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Usage usage{"rsbwrite", "usage: rsbwrite IN.txt OUT.rsb", "Writes a UI scene file from its text source."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc != 3) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[1], argv[2]})) return 2;
  std::string text, error;
  if (!tools::ReadFile(argv[1], &text)) {
    std::fprintf(stderr, "rsbwrite: cannot read %s\n", argv[1]);
    return 1;
  }
  RsbWriter w;
  if (!Parse(text, &w, &error)) {
    std::fprintf(stderr, "rsbwrite: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return tools::WriteFile("rsbwrite", argv[2], w.Build()) ? 0 : 1;
}

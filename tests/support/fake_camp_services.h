// Fakes of what the camp menu's options, key bindings and save sequence reach outside the menu:
// every call is noted as one line ("vibration 0", "targets", "samplers" ...) in calls(), and the
// save service answers as a test sets it. The camp area's services come back when it goes.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "camp/camp_area.h"

class FakeCampServices {
 public:
  FakeCampServices() : savedOptions_(GetCampOptionServices()), savedKeys_(GetCampKeyServices()), savedSave_(GetCampSaveServices()) {
    Current() = this;
    CampOptionServices& o = GetCampOptionServices();
    o.vibrationScale = [](float v) { Note("vibration %g", static_cast<double>(v)); };
    o.mouseInUse = [](bool on) { Note("mouse %d", on ? 1 : 0); };
    o.cursorImage = [](int32_t image) { Note("cursor %d", image); };
    o.rebuildSamplers = [] { Note("samplers"); };
    o.recreateRenderTargets = [] { Note("targets"); };
    o.rebuildShadowMap = [] { Note("shadow map"); };
    o.refreshDrawDistance = [] { Note("draw distance"); };
    o.musicVolume = [](int32_t v) { Note("music %d", v); };
    o.effectVolume = [](int32_t v) { Note("effects %d", v); };
    o.voiceVolume = [](int32_t v) { Note("voices %d", v); };
    o.voiceLanguage = [](int32_t v) { Note("voice language %d", v); };
    o.restoreDesktopMode = [] { Note("desktop mode"); };
    GetCampKeyServices().publishGlyphTable = [](const int32_t*, int32_t count) { Note("glyph table %d", count); };
    GetCampSaveServices().startSave = [] {
      Note("save");
      return true;
    };
    GetCampSaveServices().startLoad = [] {
      Note("load");
      return true;
    };
    GetCampSaveServices().saveSystemData = [] { Note("system save"); };
    o.voiceSample = [] { Note("voice sample"); };
  }
  ~FakeCampServices() {
    GetCampOptionServices() = savedOptions_;
    GetCampKeyServices() = savedKeys_;
    GetCampSaveServices() = savedSave_;
    Current() = nullptr;
  }
  FakeCampServices(const FakeCampServices&) = delete;
  FakeCampServices& operator=(const FakeCampServices&) = delete;

  std::vector<std::string>& calls() { return calls_; }
  size_t Count(const std::string& line) const {
    size_t n = 0;
    for (const std::string& c : calls_) n += c == line ? 1 : 0;
    return n;
  }

 private:
  static FakeCampServices*& Current() {
    static FakeCampServices* current = nullptr;
    return current;
  }
  template <class... A>
  static void Note(const char* format, A... args) {
    if (!Current()) return;
    char line[64];
    if constexpr (sizeof...(A) == 0) std::snprintf(line, sizeof line, "%s", format);
    else std::snprintf(line, sizeof line, format, args...);
    Current()->calls_.push_back(line);
  }

  CampOptionServices savedOptions_;
  CampKeyServices savedKeys_;
  CampSaveServices savedSave_;
  std::vector<std::string> calls_;
};

#include "ui/popups/voice_chatter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cstdio>

#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "game/backlog.h"
#include "game/chatter_faces.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/picture_requests.h"
#include "libmisc/asyncload.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "render/texture/tex_mgr.h"
#include "sound/sound.h"
#include "table/voice_names.h"
#include "ui/popups/act_voice.h"
#include "ui/ui_area.h"

namespace {

struct FaceRow {
  const char* id;
  int32_t index;
};
constexpr FaceRow kFaces[] = {{"BRENN", 0},     {"MAUVIN", 1},    {"SERINDE", 2},   {"TORVANE", 3},  {"PELLIS", 4},
                              {"LISETH", 5},    {"BRENNP", 6},    {"BRENNT", 10},   {"MAUVINT", 11}, {"SERINDET", 12},
                              {"TORVANET", 13}, {"PELLIST", 14},  {"LISETHT", 15}};

GameContext* ChatterGame() { return GetCharaArea().game; }
// The game context's mode byte: 2 and 3 mute the voices, 1 and 3 hide the captions.
int32_t Mode() { return ChatterGame() ? static_cast<int32_t>(ChatterGame()->modeByte) : 0; }
bool Muted() { return Mode() == 2 || Mode() == 3; }

bool EqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
    if (!x) return true;
  }
}

// ASCII A..Z lowered; a Shift-JIS pair is taken along unchanged.
void LowerSpeaker(char* s) {
  for (size_t i = 0; s[i]; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF)) {
      const unsigned char t = static_cast<unsigned char>(s[i + 1]);
      if (t >= 0x40 && t <= 0xFC && t != 0x7F) ++i;
      continue;
    }
    if (c >= 'A' && c <= 'Z') s[i] = static_cast<char>(c + 32);
  }
}

void ResetSlot(VoiceChatterSlot* s) {
  *s = VoiceChatterSlot{};
  s->duck = 1;
  s->voice = -1;
  s->face = -1;
}

int32_t VoiceChatterVoiceLength(int32_t voice) {
  GameContext* game = ChatterGame();
  return game ? VoiceLengthMs(game->voiceNames.get(), game->seInfo.get(), voice) : 0;
}

// The speakers' faces: a loaded texture by the speaker's name, else its face file read in the
// background; the texture appears under that name when the read completes.
int32_t FindFace(const char* name) {
  CTexMgr* tex = GetFrontEndArea().render.textures;
  return tex && name && name[0] ? FindTexByName(tex, name, 1) : -1;
}
void AddFaceRef(int32_t slot) {
  if (CTexMgr* tex = GetFrontEndArea().render.textures) AddTexRef(tex, slot);
}
void ReleaseFace(int32_t slot) {
  if (CTexMgr* tex = GetFrontEndArea().render.textures) ReleaseTex(tex, slot, 0);
}
void RequestFace(const char* name) {
  // Speaker ids come from table text: only plain names become paths.
  if (!name || !name[0] || std::strpbrk(name, "/\\:.") || CAsyncMgrIsPending(name)) return;
  const PathState* paths = GetPathState();
  char path[512];
  std::snprintf(path, sizeof path, "%s/actev/%s.itp", paths ? paths->dataFolder : ".", name);
  StartPictureRequest(path);
}
// The preloaded face of a table index, -1 when absent.
int32_t PreloadedFace(int32_t index) {
  GameContext* game = ChatterGame();
  return game ? ChatterFaceSlot(game->chatterFaces.get(), index) : -1;
}

void PlayVoice(int32_t voice) { PlaySE3D(voice, 100, kVoiceGroup, 1.0f, 1); }

void LogLine(const VoiceChatterSlot& s) {
  GameScene* scene = CurrentScene();
  MessageLog* log = scene ? &scene->messageLog : nullptr;
  MessageLogLayout* place = nullptr;
  MessageLogEntry* entry = BacklogOpenPlace(log, &place);
  if (!entry) return;
  MessageLogLayout& layout = *place;
  MessageLogEntry& e = *entry;
  e.kind = 4;
  std::strncpy(e.speaker, s.speaker, kBacklogNameBytes - 1);
  e.speaker[kBacklogNameBytes - 1] = 0;
  std::strncpy(layout.faceName, s.speaker, kBacklogNameBytes - 1);
  layout.faceName[kBacklogNameBytes - 1] = 0;
  std::strncpy(e.text, s.text, kBacklogTextBytes - 1);
  e.text[kBacklogTextBytes - 1] = 0;
  e.voice = s.voice;
  e.chatterType = layout.chatterType = s.chatterType;
  e.textLength = static_cast<int32_t>(std::strlen(e.text)) + 1;
  layout.height = 100.0f;
  log->newWindow = 1;
  if (log->pendingCount < kBacklogPending) ++log->pendingCount;
  BacklogPushEntry(log);
}

}  // namespace

int32_t ChatterFaceIndex(const char* speaker) {
  if (!speaker) return -1;
  for (const FaceRow& row : kFaces)
    if (EqualNoCase(row.id, speaker)) return row.index;
  return -1;
}

void VoiceChatterInit(VoiceChatter* chatter, GameContext* context) {
  for (VoiceChatterSlot& s : chatter->slots) ResetSlot(&s);
  chatter->context = context;
  chatter->active = 0;
  chatter->duck = 0;
  chatter->mode = 3;
}

void VoiceChatterRelease(VoiceChatter* chatter, int32_t n) {
  if (n < 0 || n >= kSceneVoiceChatter) return;
  VoiceChatterSlot& s = chatter->slots[n];
  if (s.face >= 0) ReleaseFace(s.face);
  MemFree(s.text);
  ResetSlot(&s);
}

void VoiceChatterPush(VoiceChatter* chatter, const char* text, int32_t voice, const char* speaker, int32_t chatterType,
                      int32_t duration, uint8_t duck) {
  if (!text) text = "";
  if (!speaker) speaker = "";
  if (chatter->slots[kSceneVoiceChatter - 1].text) VoiceChatterRelease(chatter, kSceneVoiceChatter - 1);
  std::memmove(&chatter->slots[1], &chatter->slots[0], sizeof(VoiceChatterSlot) * (kSceneVoiceChatter - 1));
  ResetSlot(&chatter->slots[0]);
  for (int32_t i = std::max(chatter->mode, 0); i < kSceneVoiceChatter; ++i)
    if (chatter->slots[i].text) chatter->slots[i].remaining = 0.0f;
  int32_t d;
  if (duration < 0) {
    d = (voice > 10000 || voice == -1) ? 360 - duration : VoiceChatterVoiceLength(voice) / 33 - duration;
  } else {
    d = duration;
  }
  const size_t textLength = std::strlen(text), speakerLength = std::strlen(speaker);
  char* buffer = static_cast<char*>(MemAlloc(textLength + speakerLength + 2));
  if (!buffer) return;
  std::memcpy(buffer, text, textLength + 1);
  std::memcpy(buffer + textLength + 1, speaker, speakerLength + 1);
  LowerSpeaker(buffer + textLength + 1);
  VoiceChatterSlot& s = chatter->slots[0];
  s.text = buffer;
  s.speaker = buffer + textLength + 1;
  s.chatterType = chatterType;
  s.duck = duck;
  s.voice = voice;
  s.remaining = static_cast<float>(d);
  LogLine(s);
}

void VoiceChatterUpdate(VoiceChatter* chatter, float dt) {
  bool any = false, ducked = false;
  int32_t toLoad = -1;
  for (int32_t i = 0; i < kSceneVoiceChatter; ++i) {
    VoiceChatterSlot& s = chatter->slots[i];
    if (!s.text) continue;
    any = true;
    if (s.duck) ducked = true;
    s.remaining -= dt;
    if (s.remaining <= 0.0f) {
      s.fade -= dt;
      if (s.fade < 0.0f) {
        VoiceChatterRelease(chatter, i);
        continue;
      }
    } else if (s.fade < 10.0f) {
      s.fade += dt;
      if (s.fade >= 10.0f) {
        s.fade = 10.0f;
        if (s.voice >= 0 && !Muted()) PlayVoice(s.voice);
      }
    }
    const float target = static_cast<float>(std::min(i, 2) * 96);
    s.y += (target - s.y) * 0.2f;
    if (std::fabs(target - s.y) < 0.05f) s.y = target;
    s.x = s.fade * -59.6f;
    if (s.face < 0) {
      const int32_t index = ChatterFaceIndex(s.speaker);
      int32_t slot = index >= 0 ? PreloadedFace(index) : -1;
      if (slot < 0) slot = FindFace(s.speaker);
      if (slot >= 0) {
        AddFaceRef(slot);
        s.face = slot;
      } else {
        toLoad = i;
      }
    }
    if (s.face >= 0) s.faceFade = std::min(5.0f, s.faceFade + dt);
  }
  if (toLoad >= 0) RequestFace(chatter->slots[toLoad].speaker);
  if (any) chatter->active = 3;
  if (ducked && !Muted()) chatter->duck = 3;
}

void VoiceChatterTick(VoiceChatter* chatter) {
  if (chatter->active > 0 && --chatter->active == 0) StopSE(static_cast<int32_t>(kVoiceGroup), 150);
  if (chatter->duck > 0) --chatter->duck;
}

bool VoiceChatterIsActive(const VoiceChatter* chatter) { return chatter->active > 0; }

void VoiceChatterStop(VoiceChatter* chatter, int32_t mode) {
  switch (mode) {
    case 0:
      return;
    case 1:
      StopSE(static_cast<int32_t>(kVoiceGroup), 150);
      return;
    case 2:
      StopSE(static_cast<int32_t>(kVoiceGroup), 150);
      for (VoiceChatterSlot& s : chatter->slots)
        if (s.text) s.remaining = 0.0f;
      return;
    case 3:
      for (VoiceChatterSlot& s : chatter->slots)
        if (s.text && s.remaining > 0.0f && s.fade < 10.0f && s.voice >= 0) PlayVoice(s.voice);
      for (VoiceChatterSlot& s : chatter->slots)
        if (s.text) s.remaining = 0.0f;
      return;
    default:
      StopSE(static_cast<int32_t>(kVoiceGroup), 150);
      for (int32_t i = 0; i < kSceneVoiceChatter; ++i)
        if (chatter->slots[i].text) VoiceChatterRelease(chatter, i);
      return;
  }
}

void ActiveVoiceStop(VoiceChatter* chatter, int32_t mode) {
  ActVoiceCueClearAll();
  VoiceChatterStop(chatter, mode);
}

void VoiceChatterDraw(VoiceChatter* chatter, float x, float y, float alpha) {
  if (Mode() == 1 || Mode() == 3) return;
  if (CurrentGameFlag(592)) return;
  const PopupCanvas& c = GetFrontEndArea().canvas;
  for (const VoiceChatterSlot& s : chatter->slots) {
    if (!s.text) continue;
    const float a = alpha * s.fade * 0.1f;
    if (a < 0.01f) continue;
    const float left = x + s.x, top = y + s.y;
    if (c.bubble) c.bubble(c.user, left, top, 596.0f, 118.0f, a, 1, false);
    float box = 524.0f, textLeft = left + 32.0f;
    const bool faced = s.chatterType == 0 || s.chatterType == 1;
    if (faced && s.face >= 0) {
      box = 430.0f;
      if (s.faceFade > 0.0f && c.face) {
        const float fx = s.chatterType == 0 ? left + 596.0f - 114.0f : left + 17.0f;
        c.face(c.user, s.face, fx, top + 17.0f, 97.0f, 84.0f, a * s.faceFade * 0.2f);
      }
      if (s.chatterType == 1) textLeft += 95.0f;
    }
    float scale = 1.0f;
    const float width = c.measure ? c.measure(c.user, s.text, 32.0f) : 0.0f;
    if (width > box) scale = box / width;
    if (c.text) c.text(c.user, textLeft, top + 28.0f, s.text, 32.0f, scale, 0xFFFFFFFFu, a);
  }
}

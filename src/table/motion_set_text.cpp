// The definition text form of the motion-set reader: blocks from "[MOTIONSET]" to
// "[MOTIONSET_END]" of a text loaded in the script-text manager, read in two passes (count,
// then fill) in the token mode "MTD_PUNC".
#include <cmath>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "table/motion_set.h"
#include "table/motion_set_internal.h"
#include "table/script_text.h"

namespace {

constexpr int32_t kTokenBytes = 256;
constexpr int32_t kFieldBytes = 64;
constexpr int32_t kMaxFields = 10;

// Tokens of one stretch of text, with where each began.
struct Tokens {
  ScrOperatorBase* manager;
  int32_t mode;
  const char* p;
  const char* end;

  bool Next(char* out, const char** start = nullptr, const char** after = nullptr) {
    out[0] = '\0';
    if (!p || p >= end) return false;
    char* outs[1] = {out};
    const char* first = nullptr;
    const char* next = manager->GetToken(mode, p, static_cast<int32_t>(end - p), 1, outs, kTokenBytes, 1, 0, 0, 1, 0,
                                         &first);
    // The end of the text, or a call that neither read a token nor moved on.
    if ((!next || next <= p) && !out[0]) {
      p = end;
      return false;
    }
    if (start) *start = first ? first : p;
    p = next && next > p ? next : end;
    if (after) *after = p;
    return true;
  }
};

void MotionCopyBounded(char* out, size_t size, const char* text) {
  size_t n = 0;
  while (n + 1 < size && text[n]) {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
}

// The fields of an argument token: its bracket taken off, split at the mode's separators.
struct Fields {
  char text[kMaxFields][kFieldBytes];
  int32_t count = 0;
  const char* operator[](int32_t i) const { return i < count ? text[i] : ""; }
};

Fields Split(ScrOperatorBase* manager, int32_t mode, const char* token) {
  Fields f{};
  size_t n = std::strlen(token);
  const char* s = token;
  if (n >= 2 && (s[0] == '(' || s[0] == '[' || s[0] == '{')) {
    ++s;
    n -= 2;
  }
  Tokens t{manager, mode, s, s + n};
  char field[kTokenBytes];
  while (f.count < kMaxFields && t.Next(field)) {
    MotionCopyBounded(f.text[f.count++], kFieldBytes, field);
  }
  return f;
}

// Reads "{" ... "}" after the current position: the body between the braces (nested ones
// kept). False when no block follows.
bool Block(Tokens& t, const char** body, int32_t* length) {
  char token[kTokenBytes];
  const char* start = nullptr;
  const char* after = nullptr;
  if (!t.Next(token, &start, &after) || std::strcmp(token, "{") != 0) return false;
  const char* open = after;
  int32_t depth = 1;
  while (t.Next(token, &start, &after)) {
    if (std::strcmp(token, "{") == 0) ++depth;
    if (std::strcmp(token, "}") == 0 && --depth == 0) {
      *body = open;
      *length = static_cast<int32_t>(start - open);
      return true;
    }
  }
  *body = open;
  *length = static_cast<int32_t>(t.end - open);
  return true;
}

// A NUL-ended copy of a block, as the compilers read it.
struct BlockText {
  char* text = nullptr;
  int32_t length = 0;
  BlockText(const char* body, int32_t n) {
    text = static_cast<char*>(MemAlloc(static_cast<size_t>(n) + 1));
    if (!text) return;
    std::memcpy(text, body, static_cast<size_t>(n));
    text[n] = '\0';
    length = n + 1;
  }
  ~BlockText() { MemFree(text); }
  BlockText(const BlockText&) = delete;
  BlockText& operator=(const BlockText&) = delete;
};

struct Counts {
  int32_t set = 0, animation = 0, face = 0, timer = 0, light = 0, skip = 0, color = 0, foot = 0, evani = 0, ik = 0,
          hook = 0, lod = 0, subAtari = 0;
};

struct EvAniWork {
  int32_t id;
  char names[5][32];
};

}  // namespace

int32_t MotionSetSelectText(CMotionScr* reader, const char* name) {
  if (!reader->fileKey[0] || !reader->manager) return 0;
  ScrTextSlot* slot = reader->manager->FindSlot(reader->textKey);
  if (!slot || !slot->text) return 0;
  const char* text = slot->text;
  const char* textEnd = text + std::strlen(text);
  for (const char* p = std::strstr(text, "[MOTIONSET]"); p; p = std::strstr(p, "[MOTIONSET]")) {
    const char* start = p + 11;
    const char* end = std::strstr(start, "[MOTIONSET_END]");
    if (!end) end = textEnd;
    Tokens t{reader->manager, reader->mode, start, end};
    char first[kTokenBytes];
    char second[kTokenBytes];
    t.Next(first);
    t.Next(second);
    if (std::strcmp(second, name) == 0) {
      reader->setData = reinterpret_cast<const uint8_t*>(start);
      reader->setLength = static_cast<int32_t>(end - start);
      return 1;
    }
    p = end;
  }
  return 0;
}

void MotionSetBuildText(CMotionScr* reader, int32_t row, int32_t type, const char* name) {
  ObjectSetTable* table = reader->objectSets;
  ScrOperatorBase* m = reader->manager;
  const int32_t mode = reader->mode;
  const char* text = reinterpret_cast<const char*>(reader->setData);
  if (!m || !text) return;
  const char* end = text + reader->setLength;
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  char token[kTokenBytes];
  auto value = [&](const char* s) { return m->GetValueInt(reader->textKey, s, nullptr, nullptr); };
  auto real = [&](const char* s) { return m->GetValueFloat(reader->textKey, s, nullptr, nullptr); };

  // Counting.
  Counts n;
  {
    Tokens t{m, mode, text, end};
    while (t.Next(token)) {
      const char* body = nullptr;
      int32_t length = 0;
      switch (MotionKeywordCode(token)) {
        case kMtdSet: ++n.set; break;
        case kMtdAnimation:
          ++n.animation;
          t.Next(token);
          t.Next(token);
          Block(t, &body, &length);
          break;
        case kMtdFaceSet: ++n.face; break;
        case kMtdGlobalTimer: ++n.timer; break;
        case kMtdLightSet: ++n.light; break;
        case kMtdSkipNode: ++n.skip; break;
        case kMtdColorNode:
        case kMtdSpecNode: ++n.color; break;
        case kMtdFootNode: ++n.foot; break;
        case kMtdEvAnime: ++n.evani; break;
        case kMtdIkSetting:
          ++n.ik;
          t.Next(token);
          Block(t, &body, &length);
          break;
        case kMtdHookShotTargetNode: ++n.hook; break;
        case kMtdLoD: ++n.lod; break;
        case kMtdSubAtari: {
          t.Next(token);
          // An index from the text sizes the list, so one past what a character holds is not
          // counted; its definition is then logged as out of range when the list is filled.
          const int32_t index = value(token);
          if (index >= kMaxSubAtariCount)
            ErrorLog("SUBATARI %d is past the last sub-hitbox (%d)\n", index, kMaxSubAtariCount - 1);
          else if (index >= 0 && index + 1 > n.subAtari) n.subAtari = index + 1;
          Block(t, &body, &length);
          break;
        }
        default: break;
      }
    }
  }
  EvAniWork* work = nullptr;
  if (type != kBuildRefresh && r) {
    if (n.set <= 0) ErrorLog("Miss! \"SET\" define is nothing. [%s:%s]\n", reader->fileKey, name);
    else if (!CreateMotionSet(table, row, n.set)) ErrorLog("Miss! CreateMotionSet\n");
    if (n.animation <= 0) ErrorLog("Miss! \"ANIMATION\" define is nothing. [%s:%s]\n", reader->fileKey, name);
    else if (!CreateAnimationSet(table, row, n.animation)) ErrorLog("Miss! CreateAnimationSet\n");
    if (n.face > 0 && !CreateFaceSet(table, row, n.face)) ErrorLog("Miss! CreateFaceSet\n");
    if (n.timer > 0 && !CreateGlobalTimerSet(table, row, n.timer)) ErrorLog("Miss! CreateGlobalTimerSet\n");
    if (n.subAtari > 0 && !CreateSubAtariSet(table, row, n.subAtari)) ErrorLog("Miss! CreateSubAtariSet\n");
    if (n.ik > 0 && !CreateIKSet(table, row, n.ik)) ErrorLog("Miss! CreateIKSet\n");
    if (n.light > 0 && !CreateLightSet(table, row, n.light)) ErrorLog("Miss! CreateLightSet\n");
    if (n.skip > 0 && !CreateSkipNode(table, row, n.skip)) ErrorLog("Miss! CreateSkipNode\n");
    if (n.color > 0 && !CreateColorNode(table, row, n.color)) ErrorLog("Miss! CreateColorNode\n");
    if (n.foot > 0 && !CreateFootNode(table, row, n.foot)) ErrorLog("Miss! CreateFootNode\n");
    if (n.hook > 0 && !CreateHookShotTargetNode(table, row, n.hook)) ErrorLog("Miss! CreateHookShotTargetNode\n");
    if (n.evani > 0 && !CreateEvAniSet(table, row, n.evani)) ErrorLog("Miss! CreateEvAniSet\n");
    if (n.lod > 0 && !CreateLoDInfo(table, row, n.lod)) ErrorLog("Miss! CreateLoDInfo\n");
    if (n.evani > 0) work = static_cast<EvAniWork*>(MemCalloc(static_cast<size_t>(n.evani), sizeof(EvAniWork)));
  }

  // Filling.
  int32_t skip = 0, foot = 0, color = 0, hook = 0, lod = 0, ik = 0, evani = 0;
  Tokens t{m, mode, text, end};
  while (t.Next(token)) {
    const int32_t code = MotionKeywordCode(token);
    const bool files = code == kMtdObject || code == kMtdMotion || code == kMtdSubMotion;
    if (code == 0 || code == kMtdBracket) continue;
    const bool apply = r && (type != kBuildRefresh || files);
    const char* body = nullptr;
    int32_t length = 0;
    if (code == kMtdAnimation) {
      char motion[kTokenBytes];
      char priority[kTokenBytes];
      t.Next(motion);
      t.Next(priority);
      if (Block(t, &body, &length) && apply) {
        BlockText b(body, length);
        if (b.text) AddAnimationEntry(table, reader, mode, row, motion, value(priority), b.text, b.length);
      }
      continue;
    }
    if (code == kMtdSubAtari || code == kMtdIkSetting) {
      char head[kTokenBytes];
      t.Next(head);
      if (Block(t, &body, &length) && apply) {
        BlockText b(body, length);
        if (!b.text) continue;
        if (code == kMtdSubAtari)
          SetSubAtariSet(table, row, mode, reader, value(head), b.text, b.length);
        else
          SetIKSet(table, row, reader, mode, ik++, head, b.text, b.length);
      }
      continue;
    }
    if (!t.Next(token) || !apply) continue;
    const Fields f = Split(m, mode, token);
    switch (code) {
      case kMtdSet:
        for (int32_t i = 0; r->motionSets && i < r->motionSetCount; ++i) {
          SMotionSet& s = r->motionSets[i];
          if (s.name[0]) continue;
          MotionCopyBounded(s.name, sizeof s.name, f[0]);
          s.nameSum = NameSum(s.name);
          s.start = value(f[1]);
          s.end = value(f[2]);
          break;
        }
        break;
      case kMtdObject: ObjectSetLoadModel(table, row, type == kBuildNoFiles ? "" : token); break;
      case kMtdMotion:
        if (type != kBuildNoFiles)
          ObjectSetLoadMotion(table, row, value(f[0]), f[1], f[2], value(f[3]), value(f[4]), value(f[5]), value(f[6]));
        break;
      case kMtdSubMotion:
        ObjectSetLoadSubMotion(table, row, value(f[0]), f[1], type == kBuildNoFiles ? "" : f[2]);
        break;
      case kMtdFaceSet: AddFaceTexture(table, row, value(f[0]), f[1]); break;
      case kMtdGlobalTimer: AddGlobalTimerNode(table, row, token); break;
      case kMtdLightSet:
        SetLightSet(table, row, value(f[0]), f[1], real(f[2]), real(f[3]), real(f[4]), value(f[5]), value(f[6]),
                    value(f[7]), value(f[8]));
        break;
      case kMtdLightShake:
        SetLightShake(table, row, value(f[0]), real(f[1]), real(f[2]), real(f[3]), real(f[4]), real(f[5]),
                      real(f[6]));
        break;
      case kMtdSkipNode:
        if (skip < r->skipNodeCount) MotionCopyBounded(r->skipNodes[skip++].node, kObjectSetNodeBytes, token);
        break;
      case kMtdFootNode:
        if (foot < r->footNodeCount) MotionCopyBounded(r->footNodes[foot++].node, kObjectSetNodeBytes, token);
        break;
      case kMtdHeadNode: MotionCopyBounded(r->headNode, kObjectSetNodeBytes, token); break;
      case kMtdIconNode: MotionCopyBounded(r->iconNode, kObjectSetNodeBytes, token); break;
      case kMtdEmoNode: MotionCopyBounded(r->emoNode, kObjectSetNodeBytes, token); break;
      case kMtdCenterNode: MotionCopyBounded(r->centerNode, kObjectSetNodeBytes, token); break;
      case kMtdPiyoNode:
      case kMtdLookAtNode: {
        const bool piyo = code == kMtdPiyoNode;
        MotionCopyBounded(piyo ? r->piyoNode : r->lookAtNode, kObjectSetNodeBytes, f[0]);
        float* offset = piyo ? r->piyoOffset : r->lookAtOffset;
        for (int32_t i = 0; i < 3; ++i) offset[i] = real(f[1 + i]);
        offset[3] = 0.0f;
        break;
      }
      case kMtdTargetNode:
        MotionCopyBounded(r->targetNode, kObjectSetNodeBytes, f[0]);
        r->targetValue = real(f[1]);
        break;
      case kMtdBalloonNode:
        MotionCopyBounded(r->balloonNode, kObjectSetNodeBytes, f[0]);
        r->balloonValue = real(f[1]);
        break;
      case kMtdColorNode:
      case kMtdSpecNode:
        if (color < r->colorNodeCount) {
          ColorNode& c = r->colorNodes[color++];
          MotionCopyBounded(c.node1, kObjectSetNodeBytes, f[0]);
          MotionCopyBounded(c.node2, kObjectSetNodeBytes, f[1]);
          c.kind = value(f[2]) + (code == kMtdSpecNode ? 3 : 0);
        }
        break;
      case kMtdSetInfo:
        std::memset(r->setInfo, 0, sizeof r->setInfo);
        MotionCopyBounded(r->setInfo, sizeof r->setInfo, token);
        break;
      case kMtdSlopeLimit: r->slopeLimit = std::fabs(real(token) * 0.0174533f); break;
      case kMtdEvAnime:
        if (work && evani < n.evani) {
          EvAniWork& w = work[evani++];
          w.id = value(f[0]);
          for (int32_t i = 0; i < 4; ++i) MotionCopyBounded(w.names[i], sizeof w.names[i], f[1 + i]);
        }
        break;
      case kMtdHookShotTargetNode:
        if (hook < r->hookShotNodeCount) {
          SHookShotTargetNode& h = r->hookShotNodes[hook++];
          MotionCopyBounded(h.node, kObjectSetNodeBytes, f[0]);
          for (int32_t i = 0; i < 3; ++i) h.offset[i] = real(f[1 + i]);
          h.offset[3] = 0.0f;
        }
        break;
      case kMtdLoD:
        if (lod < r->lodCount) {
          SMtdLoDNode& l = r->lod[lod++];
          l.level = value(f[0]);
          MotionCopyBounded(l.node, kObjectSetNodeBytes, f[1]);
          l.distance = real(f[2]);
        }
        break;
      case kMtdClip:
        for (int32_t i = 0; i < 3; ++i) r->clip[i] = real(f[i]);
        break;
      default: break;  // NAME, FACENAME: their token is passed over
    }
  }
  if (r && type != kBuildRefresh) {
    ObjectSetJoinStreams(table, row);
    for (int32_t i = 0; work && i < evani; ++i) {
      for (int32_t e = 0; e < r->evAniCount; ++e) {
        SEvAniSet& s = r->evAni[e];
        if (s.id != -1) continue;
        s.id = work[i].id;
        for (int32_t k = 0; k < 5; ++k) s.motions[k] = ObjectSetFindMotion(table, row, work[i].names[k]);
        break;
      }
    }
  }
  MemFree(work);
}

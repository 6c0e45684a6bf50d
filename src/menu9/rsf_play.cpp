// Instances, timelines, command streams and channel tracks of the UI scenes.
#include <cmath>
#include <cstring>
#include <new>

#include "libmisc/errorlog.h"
#include "menu9/rsf_player.h"

namespace {

constexpr float kRsfPi = 3.14159265358979f;

RsfHeap* HeapOf(CRsfBase* player) { return &player->context->runtime->heap; }

template <typename T>
T* PlayNew(RsfHeap* heap, bool transient) {
  RsfBlock* block = RsfAlloc(heap, sizeof(T), transient);
  return block ? new (RsfPayload(block)) T() : nullptr;
}

uint16_t Operand(const RsfContext* c, uint32_t word) {
  const uint8_t* p = c->operands + 2 * word;
  return p + 2 <= c->limit ? RsbU16(p) : 0;
}

// ---- The project's opcodes ---------------------------------------------------------------------

void OpEndKey(RsfContext* c, const uint8_t*) { c->runtime->flags &= ~kRsfFlagRunning; }

void OpStartTimeline(RsfContext* c, const uint8_t*) {
  const uint16_t n = Operand(c, 0);
  RsfInstance* instance = c->instance;
  if (!instance || !instance->scene) return;
  if (n >= instance->scene->timelineCount) {
    ErrorLog("rsb: start of timeline %u of %u\n", n, instance->scene->timelineCount);
    return;
  }
  RsfStartTimeline(c->runtime, instance, n);
}

void OpIntResult(RsfContext* c, const uint8_t*) {
  c->result.isFloat = 0;
  c->result.i = static_cast<int32_t>(static_cast<uint32_t>(Operand(c, 0)) | static_cast<uint32_t>(Operand(c, 1)) << 16);
}

void OpFloatResult(RsfContext* c, const uint8_t*) {
  const uint32_t bits = static_cast<uint32_t>(Operand(c, 0)) | static_cast<uint32_t>(Operand(c, 1)) << 16;
  c->result.isFloat = 1;
  std::memcpy(&c->result.f, &bits, 4);
}

void OpStoreVariable(RsfContext* c, const uint8_t*) {
  const uint16_t i = Operand(c, 0);
  RsfInstance* instance = c->instance;
  if (!instance || !instance->scene || i >= instance->scene->variableCount || !instance->variables) {
    ErrorLog("rsb: store to variable %u\n", i);
    return;
  }
  RsfCell& cell = instance->variables[i];
  if (i < instance->scene->integerVariables) {
    cell.i = c->result.isFloat ? RsfToInt(c->result.f) : c->result.i;
  } else {
    cell.f = c->result.AsFloat();
  }
}

void OpEndInstance(RsfContext* c, const uint8_t*) {
  if (c->instance) c->instance->ended = true;
  c->runtime->flags &= ~kRsfFlagRunning;
}

void OpRerun(RsfContext* c, const uint8_t*) { c->rerun = 1; }

void OpAbort(RsfContext* c, const uint8_t*) { c->runtime->flags |= kRsfFlagAbort; }

void OpUnknown(RsfContext* c, const uint8_t* at) {
  const uint16_t op = at + 2 <= c->limit ? RsbU16(at) : 0;
  if (op < kRsfOpcodes && !c->loggedOpcode[op]) {
    c->loggedOpcode[op] = true;
    ErrorLog("rsb: opcode %u has no handler\n", op);
  }
}

// Runs the opcode at position; false when the stream ran out of the image.
bool Step(RsfContext* c, uint16_t op) {
  // A frame's commands are counted: a file whose streams never end stops for the frame.
  if (--c->budget < 0) {
    if (c->budget == -1) ErrorLog("rsb: more than %d commands in one frame\n", kRsfFrameCommands);
    c->runtime->flags &= ~kRsfFlagRunning;
    return false;
  }
  const RsfOpcodeEntry& e = c->opcodes[op];
  const uint8_t* at = c->position - 2;
  c->operands = c->position;
  if (static_cast<size_t>(c->limit - c->position) < 2u * e.operandWords) return false;
  c->position += 2 * e.operandWords;
  if (e.handler == OpUnknown) OpUnknown(c, at);
  else if (e.handler) e.handler(c, at);
  return true;
}

void FreeTimeline(RsfTimeline* t) {
  RsfFree(t->keys);
  RsfFree(t->plan);
  t->~RsfTimeline();
  RsfFree(t);
}

void FreeNodes(RsfNode* nodes) { RsfFree(nodes); }

// The node a track writes: the element's node, or a root node along its nested chain. Null when
// the chain is too short.
RsfNode* TrackTarget(RsfInstance* instance, const RsbTrack& track) {
  if (track.element >= instance->scene->elementCount) return nullptr;
  RsfNode* node = &instance->nodes[track.element];
  if (!node->nested) return node;
  RsfInstance* nested = node->nested;
  for (uint32_t i = 0; i < track.links && nested; ++i) nested = nested->next;
  return nested ? nested->root : nullptr;
}

void Unlink(RsfInstance* instance, RsfTimeline* t) {
  if (t->previous) t->previous->next = t->next;
  else instance->timelines = t->next;
  if (t->next) t->next->previous = t->previous;
}

}  // namespace

void RsfInstallOpcodes(RsfContext* context) {
  for (RsfOpcodeEntry& e : context->opcodes) e = RsfOpcodeEntry{0, OpUnknown};
  context->opcodes[kRsfOpEndKey] = {0, OpEndKey};
  context->opcodes[kRsfOpStartTimeline] = {1, OpStartTimeline};
  context->opcodes[kRsfOpIntResult] = {2, OpIntResult};
  context->opcodes[kRsfOpFloatResult] = {2, OpFloatResult};
  context->opcodes[kRsfOpStoreVariable] = {1, OpStoreVariable};
  context->opcodes[kRsfOpEndInstance] = {0, OpEndInstance};
  context->opcodes[kRsfOpRerun] = {0, OpRerun};
  context->opcodes[kRsfOpAbort] = {0, OpAbort};
}

RsfNode* RsfAllocNodes(RsfHeap* heap, uint32_t count) {
  RsfBlock* block = RsfAlloc(heap, sizeof(RsfNode) * (count ? count : 1), false);
  if (!block) return nullptr;
  block->count = count;
  auto* nodes = static_cast<RsfNode*>(RsfPayload(block));
  for (uint32_t i = 0; i < count; ++i) new (&nodes[i]) RsfNode();
  return nodes;
}

namespace {

void InitChannels(RsfNode* node, const uint8_t* raw) {
  for (uint32_t c = 0; c < kRsbChannels; ++c) {
    node->channels[c].u = RsbChannelInitial(raw, c);
    node->channels[c].high = 0;
  }
}

RsfInstance* Instantiate(CRsfBase* player, RsfResourceRecord* record, int32_t depth, uint32_t* made) {
  RsfRuntime* runtime = player->context->runtime;
  RsfHeap* heap = &runtime->heap;
  RsfSceneRecord* sceneRecord = record && record->resource ? record->resource->scene : nullptr;
  if (!sceneRecord) return nullptr;
  // Nested scenes that hold themselves would never end.
  if (depth > 16) {
    ErrorLog("rsb: nested scenes deeper than 16\n");
    return nullptr;
  }
  // Nested counts multiply along the chain: a hostile file could ask for billions.
  if (++*made > kRsfInstancesPerTree) {
    if (*made == kRsfInstancesPerTree + 1) ErrorLog("rsb: more than %u nested instances\n", kRsfInstancesPerTree);
    return nullptr;
  }
  RsfScene* scene = &sceneRecord->scene;
  auto* instance = PlayNew<RsfInstance>(heap, false);
  if (!instance) return nullptr;
  instance->scene = scene;
  instance->record = record;
  if (scene->variableCount > 0) {
    instance->variables = static_cast<RsfCell*>(RsfAllocArray(heap, sizeof(RsfCell), scene->variableCount, false));
    for (uint32_t i = 0; instance->variables && i < scene->variableCount; ++i) {
      instance->variables[i].bits = RsbU32(scene->t2 + 4 * i);
    }
  }
  instance->nodes = RsfAllocNodes(heap, scene->elementCount);
  if (!instance->nodes) {
    ErrorLog("rsb: the nodes of %u elements do not fit the scene heap\n", scene->elementCount);
    RsfDestroyInstance(instance);
    return nullptr;
  }
  for (uint32_t i = 0; i < scene->elementCount; ++i) {
    RsfNode& node = instance->nodes[i];
    node.element = &scene->elements[i];
    node.record = scene->elements[i].record;
    InitChannels(&node, node.element->raw);
    const RsbElement e = RsbReadElement(*scene, i);
    if (e.kind == 1 && node.record && node.record->resource) RsfRecordUse(node.record);
    if (e.kind == 5 && e.nested > 0 && node.record && node.record->resource && node.record->resource->scene) {
      RsfInstance* last = nullptr;
      for (uint32_t n = 0; n < e.nested; ++n) {
        // The nested instance's end gives this use back.
        RsfRecordUse(node.record);
        RsfInstance* child = Instantiate(player, node.record, depth + 1, made);
        if (!child) {
          RsfRecordUnuse(node.record);
          break;
        }
        child->root = RsfAllocNodes(heap, 1);
        if (!child->root) {
          RsfDestroyInstance(child);
          break;
        }
        InitChannels(child->root, node.element->raw);
        child->root->element = node.element;
        child->root->owner = child;
        child->root->holder = &node;
        child->parent = instance;
        if (last) last->next = child;
        else node.nested = child;
        last = child;
      }
    }
  }
  RsfStartTimeline(runtime, instance, 0);
  return instance;
}

}  // namespace

RsfInstance* RsfInstantiate(CRsfBase* player, RsfResourceRecord* record) {
  if (!player || !player->context) return nullptr;
  uint32_t made = 0;
  return Instantiate(player, record, 0, &made);
}

RsfTimeline* RsfStartTimeline(RsfRuntime* runtime, RsfInstance* instance, uint32_t index) {
  if (!instance || !instance->scene || index >= instance->scene->timelineCount) return nullptr;
  // Streams that keep starting timelines would fill the heap and the frame.
  uint32_t running = 0;
  for (RsfTimeline* t = instance->timelines; t; t = t->next) ++running;
  if (running >= kRsfTimelinesPerInstance) {
    ErrorLog("rsb: more than %u timelines in one instance\n", kRsfTimelinesPerInstance);
    return nullptr;
  }
  auto* t = PlayNew<RsfTimeline>(&runtime->heap, false);
  if (!t) return nullptr;
  t->index = index;
  t->entry = RsbReadTimeline(*instance->scene, index);
  t->state = 1;
  t->itemCount = t->entry.keyItems;
  if (t->itemCount > 0) {
    t->keys = static_cast<RsfKey*>(RsfAllocArray(&runtime->heap, sizeof(RsfKey), t->itemCount, false));
    if (!t->keys) t->itemCount = 0;
    for (uint32_t i = 0; i < t->itemCount; ++i) {
      const RsbKeyItem k = RsbReadKeyItem(*instance->scene, t->entry, i);
      RsfKey& key = t->keys[i];
      key = RsfMakeKey(k.frame, k.easing, k.value);
      key.expression = k.expression;
      key.tangentOut = k.tangentOut;
      key.tangentIn = k.tangentIn;
    }
  }
  RsfTimeline** tail = &instance->timelines;
  RsfTimeline* previous = nullptr;
  while (*tail) {
    previous = *tail;
    tail = &(*tail)->next;
  }
  t->previous = previous;
  *tail = t;
  return t;
}

bool RsfRunExpression(RsfContext* c, const RsfScene& scene, uint32_t offset, RsfResult* out) {
  c->limit = scene.image + scene.imageSize;
  c->position = scene.image + offset;
  c->result = RsfResult{};
  // Each command moves forward, so the image's end bounds the walk; a value needs few commands.
  for (int32_t commands = 0; c->position + 2 <= c->limit; ++commands) {
    if (commands >= kRsfExpressionCommands) {
      ErrorLog("rsb: a value expression of more than %d commands\n", kRsfExpressionCommands);
      break;
    }
    const uint16_t op = RsbU16(c->position);
    c->position += 2;
    if (op == kRsfExpressionEnd || op >= kRsfOpcodes) {
      *out = c->result;
      return true;
    }
    // A value is made of results only: other commands are passed over, not run.
    if (op != kRsfOpIntResult && op != kRsfOpFloatResult) {
      const uint32_t words = c->opcodes[op].operandWords;
      if (static_cast<size_t>(c->limit - c->position) < 2u * words) break;
      c->position += 2 * words;
      continue;
    }
    if (!Step(c, op)) break;
    if (c->runtime->flags & kRsfFlagAbort) break;
  }
  *out = c->result;
  return false;
}

namespace {
void ForgetLanes(RsfTimeline* t);
}  // namespace

void RsfBuildCurves(CRsfBase* player) {
  RsfContext* c = player->context;
  RsfTimeline* t = c->timeline;
  RsfInstance* instance = c->instance;
  if (!t || !t->keys || !instance) return;
  const RsfScene& scene = *instance->scene;
  // One work block for every smooth track of the timeline, as large as the longest needs.
  uint32_t longest = 0;
  for (uint32_t k = 0, first = 0; k < t->entry.tracks && first < t->itemCount; ++k) {
    const RsbTrack track = RsbReadTrack(scene, t->entry, k);
    if ((track.flags & kRsbTrackSmooth) && track.keys > longest) longest = track.keys;
    first += track.keys;
  }
  float* work = longest > 2 ? static_cast<float*>(RsfAllocArray(HeapOf(player), sizeof(float), 3 * longest, true)) : nullptr;
  uint32_t first = 0;
  for (uint32_t k = 0; k < t->entry.tracks && first < t->itemCount; ++k) {
    const RsbTrack track = RsbReadTrack(scene, t->entry, k);
    const uint32_t n = track.keys;
    if (first + n > t->itemCount) break;
    RsfKey* keys = t->keys + first;
    for (uint32_t i = 0; i < n; ++i) {
      if (keys[i].expression == 0) continue;
      RsfResult r;
      RsfRunExpression(c, scene, keys[i].expression, &r);
      keys[i].value = r.AsFloat();
    }
    if ((track.flags & kRsbTrackSmooth) && n == 2) {
      const float span = static_cast<float>(keys[1].frame) - static_cast<float>(keys[0].frame);
      const float slope = span != 0.0f ? (keys[1].value - keys[0].value) / span : 0.0f;
      keys[0].c1 = slope;
      keys[0].c2 = keys[0].value - keys[0].frame * slope;
    } else if ((track.flags & kRsbTrackSmooth) && n > 2) {
      // Natural spline over equally spaced keys: m(i-1) + 4 m(i) + m(i+1) = 3 (v(i-1) - 2 v(i) + v(i+1)).
      float* m = work;
      if (m) {
        float* diag = m + n;
        float* rhs = m + 2 * n;
        for (uint32_t i = 0; i < n; ++i) m[i] = diag[i] = rhs[i] = 0.0f;
        for (uint32_t i = 1; i + 1 < n; ++i) {
          diag[i] = 4.0f;
          rhs[i] = 3.0f * (keys[i - 1].value - 2.0f * keys[i].value + keys[i + 1].value);
        }
        for (uint32_t i = 2; i + 1 < n; ++i) {
          const float w = 1.0f / diag[i - 1];
          diag[i] -= w;
          rhs[i] -= w * rhs[i - 1];
        }
        for (uint32_t i = n - 2; i >= 1; --i) {
          m[i] = (rhs[i] - (i + 2 < n ? m[i + 1] : 0.0f)) / diag[i];
          if (i == 1) break;
        }
        for (uint32_t i = 0; i + 1 < n; ++i) {
          keys[i].c2 = m[i];
          keys[i].c3 = (m[i + 1] - m[i]) / 3.0f;
          keys[i].c1 = keys[i + 1].value - keys[i].value - m[i] - keys[i].c3;
        }
      }
    }
    first += n;
  }
  RsfFree(work);
  ForgetLanes(t);
}

namespace {

// The value at t; cursor is the segment found last time, where the search starts while time
// moves forward.
inline float TrackValueFrom(const RsfKey* keys, uint32_t n, bool smooth, float t, uint16_t* cursor) {
  if (n == 0) return 0.0f;
  if (n == 1 || t <= keys[0].frame) return keys[0].value;
  if (t >= keys[n - 1].frame) return keys[n - 1].value;
  uint32_t k = *cursor;
  if (k + 1 >= n || static_cast<float>(keys[k].frame) >= t) k = 0;
  while (k + 1 < n && static_cast<float>(keys[k + 1].frame) < t) ++k;
  *cursor = static_cast<uint16_t>(k);
  if (static_cast<float>(keys[k + 1].frame) == t) return keys[k + 1].value;
  if (smooth && n == 2) return t * keys[0].c1 + keys[0].c2;
  const float f0 = keys[k].frame, f1 = keys[k + 1].frame;
  const float d = f1 - f0;
  const float g = d != 0.0f ? (t - f0) / d : 0.0f;
  const float a = keys[k].value, b = keys[k + 1].value;
  if (smooth) return ((keys[k].c3 * g + keys[k].c2) * g + keys[k].c1) * g + a;
  float e;
  switch (keys[k].easing) {
    case 0:
      return a;
    case 2:
      e = 1.0f - (g - 1.0f) * (g - 1.0f);
      break;
    case 3:
      e = g * g;
      break;
    case 4:
      e = (std::sin((g - 0.5f) * kRsfPi) + 1.0f) * 0.5f;
      break;
    case 5: {
      const float g2 = g * g, g3 = g2 * g;
      return (2 * g3 - 3 * g2 + 1) * a + (g3 - 2 * g2 + g) * d * keys[k].tangentOut + (3 * g2 - 2 * g3) * b +
             (g3 - g2) * d * keys[k + 1].tangentIn;
    }
    default:
      e = g;
      break;
  }
  return a + (b - a) * e;
}

}  // namespace

float RsfTrackValue(const RsfKey* keys, uint32_t n, bool smooth, float t) {
  uint16_t cursor = 0;
  return TrackValueFrom(keys, n, smooth, t, &cursor);
}

namespace {

// How a group's track is evaluated inside one segment.
enum LaneKind : uint8_t {
  kLaneHold,      // easing 0
  kLaneLinear,    // easing 1 and unknown easings
  kLaneEaseOut,   // 2
  kLaneEaseIn,    // 3
  kLaneSine,      // 4
  kLaneHermite,   // 5
  kLaneSmooth,    // spline of three or more keys
  kLaneSmoothTwo, // a smooth track of two keys: a straight line in t
  kLaneKinds
};

// What evaluation needs of each track, worked out once per timeline: its keys, its target and
// the segment it was at.
struct TrackPlan {
  RsfNode* node;       // an element's own node; null for nested and variable targets
  uint32_t first;      // its first key item
  uint16_t count;
  uint16_t cursor;
  uint16_t target;     // variable index, or element index
  uint8_t kind;        // 0 skip, 1 node, 2 nested root, 3 variable
  uint8_t channel;
  uint8_t integer;
  uint8_t smooth;
  uint8_t links;
  uint8_t lead;  // set on a group's first track (see GroupTracks)
};

// A group's own data, kept in the plan block (when there is room) at its first track's index.
struct GroupInfo {
  uint16_t end;                    // one past the group's last track
  uint16_t segment;                // the segment the group's lanes are sorted for
  // Where each lane kind's float and then integer lanes start, from the group's first lane.
  uint16_t bucket[2 * kLaneKinds + 1];
};

// A group's track as its inner loops see it, kept in the plan block after the tracks.
struct Lane {
  RsfCell* cell;
  const RsfKey* key;  // the track's key that starts the sorted segment
  float v[4];         // that segment's values, as its kind reads them
};

Lane* LanesOf(TrackPlan* plan, uint32_t tracks) { return reinterpret_cast<Lane*>(plan + tracks); }
GroupInfo* GroupsOf(TrackPlan* plan, uint32_t tracks) {
  return reinterpret_cast<GroupInfo*>(LanesOf(plan, tracks) + tracks);
}
constexpr size_t kGroupedPlanBytes = sizeof(TrackPlan) + sizeof(Lane) + sizeof(GroupInfo);

// Same count and frames as the lead track, frames in order (so the search's answer does not
// depend on where it starts), and an element's own channel.
bool SharesFrames(const RsfKey* keys, const TrackPlan& lead, const TrackPlan& p) {
  if (p.kind != 1 || p.count != lead.count || p.count < 2) return false;
  const RsfKey* a = keys + lead.first;
  const RsfKey* b = keys + p.first;
  for (uint32_t i = 0; i < p.count; ++i) {
    if (a[i].frame != b[i].frame || (i > 0 && b[i].frame < b[i - 1].frame)) return false;
  }
  return true;
}

RsfCell* CellOf(const TrackPlan& p) { return &p.node->channels[p.channel]; }

// Runs of tracks that share their key frames and write distinct cells, so one key search and
// one g serve the run and its tracks may be evaluated in any order. Capped so that the check
// for distinct cells stays cheap.
constexpr uint32_t kMaxGroup = 256;

void GroupTracks(const RsfKey* keys, TrackPlan* plan, uint32_t tracks) {
  for (uint32_t k = 0; k < tracks;) {
    uint32_t end = k + 1;
    if (SharesFrames(keys, plan[k], plan[k])) {
      while (end < tracks && end - k < kMaxGroup && SharesFrames(keys, plan[k], plan[end])) {
        bool distinct = true;
        for (uint32_t j = k; j < end && distinct; ++j) distinct = CellOf(plan[j]) != CellOf(plan[end]);
        if (!distinct) break;
        ++end;
      }
    }
    if (end > k + 1) {
      plan[k].lead = 1;
      GroupInfo& group = GroupsOf(plan, tracks)[k];
      group.end = static_cast<uint16_t>(end);
      group.segment = 0xFFFF;
    }
    k = end;
  }
}

TrackPlan* BuildPlan(CRsfBase* player, RsfTimeline* t, RsfInstance* instance) {
  const RsfScene& scene = *instance->scene;
  // With room for the groups' lanes when the heap has it; without, every track is evaluated
  // on its own.
  const uint32_t tracks = t->entry.tracks;
  // Only a size an empty pool can give: a larger request would make a pool that then stays.
  const size_t grouped = tracks * kGroupedPlanBytes;
  RsfBlock* block = t->keys && grouped <= kRsfLargestBlock ? RsfAlloc(HeapOf(player), grouped, false) : nullptr;
  const bool lanes = block != nullptr;
  if (!block) block = RsfAlloc(HeapOf(player), tracks * sizeof(TrackPlan), false);
  if (!block) return nullptr;
  block->count = tracks;
  auto* plan = static_cast<TrackPlan*>(RsfPayload(block));
  uint32_t first = 0;
  for (uint32_t k = 0; k < t->entry.tracks; ++k) {
    const RsbTrack track = RsbReadTrack(scene, t->entry, k);
    TrackPlan& p = plan[k];
    p = TrackPlan{};
    p.first = first;
    p.count = track.keys;
    p.smooth = (track.flags & kRsbTrackSmooth) != 0;
    first += track.keys;
    if (track.keys == 0 || first > t->itemCount) continue;
    if (track.flags & kRsbTrackVariable) {
      const uint32_t v = RsbTrackVariable(scene, track);
      if (v >= scene.variableCount || !instance->variables) continue;
      p.kind = 3;
      p.target = static_cast<uint16_t>(v);
      p.integer = v < scene.integerVariables;
      continue;
    }
    const uint32_t channel = track.flags & kRsbTrackChannelMask;
    if (channel >= kRsbChannels || track.element >= scene.elementCount) continue;
    p.channel = static_cast<uint8_t>(channel);
    p.target = track.element;
    p.links = track.links;
    p.integer = RsbChannelIsInteger(scene.elements[track.element].raw, channel);
    const uint8_t kind = RsbReadElement(scene, track.element).kind;
    // Nested chains change while the scene plays: their targets are found each time.
    if (kind == 5 || kind == 6) {
      p.kind = 2;
    } else {
      p.kind = 1;
      p.node = &instance->nodes[track.element];
    }
  }
  if (lanes) GroupTracks(t->keys, plan, tracks);
  return plan;
}

// The lanes copy key values; when the curves are built again they are sorted afresh.
void ForgetLanes(RsfTimeline* t) {
  if (!t->plan) return;
  auto* plan = static_cast<TrackPlan*>(t->plan);
  const uint32_t tracks = t->entry.tracks;
  for (uint32_t k = 0; k < tracks; ++k) {
    if (plan[k].lead) GroupsOf(plan, tracks)[k].segment = 0xFFFF;
  }
}

void Store(RsfCell* cell, bool integer, float value) {
  if (integer) cell->i = RsfToInt(value);
  else cell->f = value;
}

LaneKind KindAt(const TrackPlan& p, const RsfKey* keys, uint32_t segment) {
  if (p.smooth) return p.count == 2 ? kLaneSmoothTwo : kLaneSmooth;
  switch (keys[p.first + segment].easing) {
    case 0:
      return kLaneHold;
    case 2:
      return kLaneEaseOut;
    case 3:
      return kLaneEaseIn;
    case 4:
      return kLaneSine;
    case 5:
      return kLaneHermite;
    default:
      return kLaneLinear;
  }
}

// Lays the group's lanes out by their kind in the segment and by float or integer target
// (a counting sort).
void SortLanes(const TrackPlan* plan, Lane* lanes, GroupInfo& lead, const RsfKey* keys, uint32_t begin,
               uint32_t segment) {
  const uint32_t end = lead.end;
  const auto bucketOf = [&](const TrackPlan& p) { return 2u * KindAt(p, keys, segment) + (p.integer ? 1u : 0u); };
  uint16_t counts[2 * kLaneKinds] = {};
  for (uint32_t j = begin; j < end; ++j) ++counts[bucketOf(plan[j])];
  uint16_t at[2 * kLaneKinds];
  uint16_t offset = 0;
  for (uint32_t b = 0; b < 2 * kLaneKinds; ++b) {
    lead.bucket[b] = at[b] = offset;
    offset = static_cast<uint16_t>(offset + counts[b]);
  }
  lead.bucket[2 * kLaneKinds] = offset;
  for (uint32_t j = begin; j < end; ++j) {
    const TrackPlan& p = plan[j];
    const RsfKey* key = keys + p.first + segment;
    Lane& lane = lanes[begin + at[bucketOf(p)]++];
    lane.cell = CellOf(p);
    lane.key = key;
    switch (KindAt(p, keys, segment)) {
      case kLaneHermite:
        lane.v[0] = key[0].value, lane.v[1] = key[0].tangentOut, lane.v[2] = key[1].value, lane.v[3] = key[1].tangentIn;
        break;
      case kLaneSmooth:
        lane.v[0] = key[0].c3, lane.v[1] = key[0].c2, lane.v[2] = key[0].c1, lane.v[3] = key[0].value;
        break;
      case kLaneSmoothTwo:
        lane.v[0] = key[0].c1, lane.v[1] = key[0].c2, lane.v[2] = lane.v[3] = 0.0f;
        break;
      default:
        lane.v[0] = key[0].value, lane.v[1] = key[1].value - key[0].value, lane.v[2] = lane.v[3] = 0.0f;
        break;
    }
  }
  lead.segment = static_cast<uint16_t>(segment);
}

template <bool Integer, typename F>
void EachLane(const Lane* lanes, uint32_t from, uint32_t to, F value) {
  for (uint32_t j = from; j < to; ++j) {
    const Lane& lane = lanes[j];
    Store(lane.cell, Integer, value(lane));
  }
}

// One kind's float lanes, then its integer lanes.
template <typename F>
void EachLaneOf(const Lane* lanes, const GroupInfo& group, LaneKind kind, F value) {
  const uint16_t* at = group.bucket + 2 * kind;
  EachLane<false>(lanes, at[0], at[1], value);
  EachLane<true>(lanes, at[1], at[2], value);
}

template <typename F>
void EveryLane(const Lane* lanes, const GroupInfo& group, F value) {
  for (uint32_t kind = 0; kind < kLaneKinds; ++kind) EachLaneOf(lanes, group, static_cast<LaneKind>(kind), value);
}

// Evaluates a group at time: the same arithmetic as TrackValueFrom per track, with the key
// search, g and the Hermite weights worked out once.
void EvaluateGroup(TrackPlan* plan, uint32_t tracks, uint32_t begin, const RsfKey* keys, float time) {
  TrackPlan& first = plan[begin];
  GroupInfo& group = GroupsOf(plan, tracks)[begin];
  Lane* lanes = LanesOf(plan, tracks) + begin;
  const RsfKey* frames = keys + first.first;
  const ptrdiff_t n = first.count;
  if (group.segment == 0xFFFF) SortLanes(plan, lanes - begin, group, keys, begin, 0);
  // A lane's key is that of its sorted segment; the end values lie at fixed distances from it.
  const ptrdiff_t sorted = group.segment;
  // Before or on the first key, on or after the last: every track holds an end value.
  if (time <= frames[0].frame) {
    EveryLane(lanes, group, [sorted](const Lane& lane) { return lane.key[-sorted].value; });
    return;
  }
  if (time >= frames[n - 1].frame) {
    EveryLane(lanes, group, [n, sorted](const Lane& lane) { return lane.key[n - 1 - sorted].value; });
    return;
  }
  uint32_t k = first.cursor;
  if (k + 1 >= n || static_cast<float>(frames[k].frame) >= time) k = 0;
  while (k + 1 < n && static_cast<float>(frames[k + 1].frame) < time) ++k;
  first.cursor = static_cast<uint16_t>(k);
  if (static_cast<float>(frames[k + 1].frame) == time) {
    const ptrdiff_t next = static_cast<ptrdiff_t>(k) + 1 - sorted;
    EveryLane(lanes, group, [next](const Lane& lane) { return lane.key[next].value; });
    return;
  }
  if (group.segment != k) SortLanes(plan, lanes - begin, group, keys, begin, k);
  const float f0 = frames[k].frame, f1 = frames[k + 1].frame;
  const float d = f1 - f0;
  const float g = d != 0.0f ? (time - f0) / d : 0.0f;
  const float g2 = g * g, g3 = g2 * g;
  const uint16_t* at = group.bucket;
  EachLaneOf(lanes, group, kLaneHold, [](const Lane& lane) { return lane.v[0]; });
  EachLaneOf(lanes, group, kLaneLinear,
             [g](const Lane& lane) { return lane.v[0] + lane.v[1] * g; });
  if (at[2 * kLaneEaseOut] != at[2 * kLaneEaseOut + 2]) {
    const float e = 1.0f - (g - 1.0f) * (g - 1.0f);
    EachLaneOf(lanes, group, kLaneEaseOut,
               [e](const Lane& lane) { return lane.v[0] + lane.v[1] * e; });
  }
  EachLaneOf(lanes, group, kLaneEaseIn,
             [g2](const Lane& lane) { return lane.v[0] + lane.v[1] * g2; });
  if (at[2 * kLaneSine] != at[2 * kLaneSine + 2]) {
    const float e = (std::sin((g - 0.5f) * kRsfPi) + 1.0f) * 0.5f;
    EachLaneOf(lanes, group, kLaneSine,
               [e](const Lane& lane) { return lane.v[0] + lane.v[1] * e; });
  }
  if (at[2 * kLaneHermite] != at[2 * kLaneHermite + 2]) {
    const float h00 = 2 * g3 - 3 * g2 + 1, h10 = (g3 - 2 * g2 + g) * d, h01 = 3 * g2 - 2 * g3,
                h11 = (g3 - g2) * d;
    EachLaneOf(lanes, group, kLaneHermite, [=](const Lane& lane) {
      return h00 * lane.v[0] + h10 * lane.v[1] + h01 * lane.v[2] + h11 * lane.v[3];
    });
  }
  EachLaneOf(lanes, group, kLaneSmooth,
             [g](const Lane& lane) { return ((lane.v[0] * g + lane.v[1]) * g + lane.v[2]) * g + lane.v[3]; });
  // Two keys: the segment is 0.
  EachLaneOf(lanes, group, kLaneSmoothTwo, [time](const Lane& lane) { return time * lane.v[0] + lane.v[1]; });
}

}  // namespace

void RsfEvaluateTracks(CRsfBase* player, RsfKey* keys) {
  RsfContext* c = player->context;
  RsfTimeline* t = c->timeline;
  RsfInstance* instance = c->instance;
  if (!t || !instance || !keys) return;
  if (!t->plan) t->plan = BuildPlan(player, t, instance);
  auto* plan = static_cast<TrackPlan*>(t->plan);
  if (!plan) return;
  const float time = t->time;
  const bool grouped = keys == t->keys;
  for (uint32_t k = 0; k < t->entry.tracks; ++k) {
    TrackPlan& p = plan[k];
    if (p.kind == 0) continue;
    if (grouped && p.lead) {
      EvaluateGroup(plan, t->entry.tracks, k, keys, time);
      k = GroupsOf(plan, t->entry.tracks)[k].end - 1u;
      continue;
    }
    const float value = TrackValueFrom(keys + p.first, p.count, p.smooth, time, &p.cursor);
    RsfCell* cell;
    if (p.kind == 1) {
      cell = &p.node->channels[p.channel];
    } else if (p.kind == 3) {
      cell = &instance->variables[p.target];
    } else {
      RsbTrack track{};
      track.element = static_cast<uint8_t>(p.target);
      track.links = p.links;
      RsfNode* node = TrackTarget(instance, track);
      if (!node) continue;
      cell = &node->channels[p.channel];
    }
    if (p.integer) cell->i = RsfToInt(value);
    else cell->f = value;
  }
}

void RsfAdvanceTimeline(CRsfBase* player, RsfTimeline* t, float dt) {
  RsfContext* c = player->context;
  RsfRuntime* runtime = c->runtime;
  RsfInstance* instance = c->instance;
  const RsfScene& scene = *instance->scene;
  t->previousTime = t->lastKeyTime = t->time;
  t->time += dt;
  runtime->flags |= kRsfFlagRunning;
  c->limit = scene.image + scene.imageSize;
  for (uint32_t i = 0; i < t->entry.eventKeys && (runtime->flags & kRsfFlagRunning); ++i) {
    const RsbEventKey key = RsbReadEventKey(scene, t->entry, i);
    const float f = static_cast<float>(key.frame);
    if (f >= t->time) break;
    if (f < t->previousTime) continue;
    t->lastKeyTime = f;
    c->position = scene.image + key.stream;
    c->base = scene.image + RsbReadEventKey(scene, t->entry, 0).stream;
    c->end = i + 1 < t->entry.eventKeys ? scene.image + RsbReadEventKey(scene, t->entry, i + 1).stream : nullptr;
    do {
      if (c->position + 2 > c->limit) break;
      const uint16_t op = RsbU16(c->position);
      c->position += 2;
      if (c->end && c->position > c->end) break;
      if (op >= kRsfOpcodes) {
        OpUnknown(c, c->position - 2);
        continue;
      }
      if (!Step(c, op)) break;
      if (runtime->flags & kRsfFlagAbort) return;
    } while (runtime->flags & kRsfFlagRunning);
  }
  runtime->flags &= ~kRsfFlagRunning;
  if (t->time >= static_cast<float>(t->entry.length)) t->state = 3;
  if (t->keys) RsfEvaluateTracks(player, t->keys);
}

namespace {

// Steps 2-4 of one pass; 1 ended, 0 went on, -1 abort.
int32_t UpdatePass(CRsfBase* player, RsfInstance* instance, bool rerun) {
  RsfContext* c = player->context;
  RsfRuntime* runtime = c->runtime;
  c->instance = instance;
  c->rerun = 0;
  for (RsfTimeline* t = instance->timelines; t;) {
    c->timeline = t;
    c->entry = nullptr;
    bool started = false;
    if (t->state == 1) {
      t->state = 2;
      if (t->keys) RsfBuildCurves(player);
      started = true;
    }
    if (rerun && !started) {
      t = t->next;
      continue;
    }
    if (t->state == 2) {
      RsfAdvanceTimeline(player, t, c->step);
      if (runtime->flags & kRsfFlagAbort) return -1;
      if (instance->ended) {
        t->state = 3;
        t->entry.keep = 0;
      }
    }
    if (t->state == 3) {
      t->state = 0;
      if (t->entry.keep != 0) {
        RsfTimeline* next = t->next;
        Unlink(instance, t);
        FreeTimeline(t);
        t = next;
        continue;
      }
      if (instance == player->top) {
        RsfDestroyInstance(instance);
        player->top = nullptr;
        player->scene = nullptr;
      } else {
        RsfDestroyInstance(instance);
      }
      return 1;
    }
    if (t->state == 0 && t->entry.keep == 0) return 1;
    t = t->next;
  }
  const RsfScene& scene = *instance->scene;
  for (uint32_t i = 1; i < scene.elementCount; ++i) {
    RsfNode& node = instance->nodes[i];
    const uint8_t kind = RsbReadElement(scene, i).kind;
    if ((kind != 5 && kind != 6) || !node.nested) continue;
    RsfInstance** link = &node.nested;
    while (RsfInstance* child = *link) {
      RsfInstance* next = child->next;
      const bool ended = RsfUpdateInstance(player, child, rerun);
      if (runtime->flags & kRsfFlagAbort) return -1;
      if (ended) *link = next;
      else link = &child->next;
    }
    if (!node.nested) {
      node.record = nullptr;
    }
  }
  c->instance = instance;
  c->timeline = nullptr;
  return 0;
}

}  // namespace

bool RsfUpdateInstance(CRsfBase* player, RsfInstance* instance, bool rerun) {
  if (!instance || (instance->flags & kRsfInstanceFrozen) || !instance->scene || !player || !player->context) {
    return false;
  }
  if (!instance->parent) player->context->budget = kRsfFrameCommands;
  // A re-run pass that keeps asking for another is cut off.
  for (int32_t pass = 0; pass < 8; ++pass) {
    const int32_t r = UpdatePass(player, instance, rerun);
    if (r != 0) return r > 0;
    if (!player->context->rerun) return false;
    rerun = true;
  }
  ErrorLog("rsb: re-run passes without end\n");
  return false;
}

void RsfDestroyInstance(RsfInstance* instance) {
  if (!instance) return;
  RsfRecordUnuse(instance->record);
  if (instance->nodes && instance->scene) {
    // Every element's nested instances go, element 0's included, so their uses are released.
    for (uint32_t i = 0; i < instance->scene->elementCount; ++i) {
      RsfNode& node = instance->nodes[i];
      while (RsfInstance* child = node.nested) {
        node.nested = child->next;
        RsfDestroyInstance(child);
      }
    }
  }
  FreeNodes(instance->nodes);
  RsfFree(instance->variables);
  FreeNodes(instance->root);
  while (RsfTimeline* t = instance->timelines) {
    instance->timelines = t->next;
    FreeTimeline(t);
  }
  instance->~RsfInstance();
  RsfFree(instance);
}

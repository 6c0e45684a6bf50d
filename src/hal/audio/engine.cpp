// The voice graph and its mixer.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "hal/audio/audio.h"
#include "hal/debug_out.h"

namespace hal::audio {

struct VoiceNode;

namespace {

constexpr size_t kLogKeep = 256;
// Source frames gathered at once; bounds the step of a voice (rate x ratio / mix rate).
constexpr uint32_t kGatherFrames = 8192;

struct BufferEntry {
  AudioBuffer buffer;
  uint32_t playBegin, playEnd, loopBegin, loopEnd;
};

struct SendEntry {
  VoiceNode* dest;
  std::vector<float> levels;  // dest channels x source channels
};

struct EffectSlot {
  std::shared_ptr<Effect> effect;
  bool enabled;
};

enum class SampleKind { kU8, kS16, kS24, kS32, kF32 };

}  // namespace

struct VoiceNode final : SourceVoice {
  VoiceNode(Engine* engine, Kind kind, uint32_t channels, uint32_t rate) : SourceVoice(engine, kind, channels, rate) {}
  uint64_t serial = 0;
  uint32_t stage = 0;
  float volume = 1.0f;
  std::vector<SendEntry> sends;
  std::vector<EffectSlot> effects;
  std::vector<float> input;  // submix and mastering: channels x kPassFrames
  int inbound = 0;           // sends of other voices that end here
  // Source voices.
  WaveFormat format{};
  SampleKind sampleKind = SampleKind::kS16;
  uint32_t mask = 0;
  float maxRatio = 1.0f;
  float ratio = 1.0f;
  bool started = false;
  std::deque<BufferEntry> queue;
  uint32_t pos = 0;        // frame of the front buffer under the read position
  uint32_t loopsLeft = 0;  // of the front buffer
  double frac = 0.0;       // fractional position past pos, carried across passes
  uint64_t played = 0;
};

namespace {

enum class OpKind { kVolume, kMatrix, kRatio, kStart, kStop, kEffectParams, kEnable, kDisable };

struct Op {
  OpKind kind;
  uint32_t set;
  VoiceNode* voice;
  VoiceNode* dest = nullptr;
  uint32_t index = 0;
  float value = 0.0f;
  std::vector<float> levels;
  std::vector<uint8_t> bytes;
};

uint32_t DefaultMask(uint32_t channels) {
  static constexpr uint32_t kMasks[9] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
  return channels <= 8 ? kMasks[channels] : 0;
}

// Level from source channel c to output o at o x src + c.
std::vector<float> DefaultMatrix(uint32_t src, uint32_t mask, uint32_t dst) {
  std::vector<float> m(static_cast<size_t>(src) * dst, 0.0f);
  if (dst == 2) {
    if (src == 1) {
      m[0] = m[1] = 1.0f;
    } else if (src == 2) {
      m[0] = 1.0f;
      m[3] = 1.0f;
    } else {
      constexpr uint32_t kLeft = 0x1 | 0x10 | 0x40 | 0x200 | 0x1000 | 0x8000;
      constexpr uint32_t kRight = 0x2 | 0x20 | 0x80 | 0x400 | 0x4000 | 0x20000;
      std::vector<int> side(src, 0);  // 0 both, 1 left, 2 right
      uint32_t channel = 0;
      for (uint32_t bit = 0; bit < 32 && channel < src; ++bit) {
        const uint32_t speaker = 1u << bit;
        if (!(mask & speaker)) continue;
        side[channel++] = (kLeft & speaker) ? 1 : (kRight & speaker) ? 2 : 0;
      }
      for (uint32_t c = 0; c < src; ++c) {
        if (side[c] == 1) m[c] = 1.0f;
        else if (side[c] == 2) m[src + c] = 1.0f;
        else m[c] = m[src + c] = 0.5f;
      }
    }
  } else if (dst == 1) {
    for (uint32_t c = 0; c < src; ++c) m[c] = 1.0f / static_cast<float>(src);
  } else {
    for (uint32_t c = 0; c < std::min(src, dst); ++c) m[c * src + c] = 1.0f;
  }
  return m;
}

void Convert(SampleKind kind, const uint8_t* p, uint32_t samples, float* out) {
  switch (kind) {
    case SampleKind::kU8:
      for (uint32_t i = 0; i < samples; ++i) out[i] = (static_cast<float>(p[i]) - 128.0f) * (1.0f / 128.0f);
      break;
    case SampleKind::kS16:
      for (uint32_t i = 0; i < samples; ++i) {
        int16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        out[i] = static_cast<float>(v) * (1.0f / 32768.0f);
      }
      break;
    case SampleKind::kS24:
      for (uint32_t i = 0; i < samples; ++i) {
        const uint8_t* s = p + 3 * i;
        const int32_t v = static_cast<int32_t>((uint32_t{s[0]} << 8) | (uint32_t{s[1]} << 16) | (uint32_t{s[2]} << 24)) >> 8;
        out[i] = static_cast<float>(v) * (1.0f / 8388608.0f);
      }
      break;
    case SampleKind::kS32:
      for (uint32_t i = 0; i < samples; ++i) {
        int32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        out[i] = static_cast<float>(static_cast<double>(v) * (1.0 / 2147483648.0));
      }
      break;
    case SampleKind::kF32:
      std::memcpy(out, p, static_cast<size_t>(samples) * 4);
      break;
  }
}

}  // namespace

struct EngineImpl {
  mutable std::recursive_mutex lock;
  std::vector<std::unique_ptr<VoiceNode>> voices;  // creation order
  VoiceNode* master = nullptr;
  std::vector<VoiceNode*> mixOrder;  // submixes by stage, then creation
  std::vector<Op> pending;           // waiting for their set's commit
  std::vector<Op> ready;             // applied at the next pass start
  std::vector<EngineCallback*> callbacks;
  uint64_t passes = 0;
  uint64_t serial = 0;
  std::vector<std::string> log;
  std::vector<float> gather;  // kGatherFrames x 8
  std::vector<float> work;    // kPassFrames x 8

  void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (log.size() >= kLogKeep) log.erase(log.begin());
    log.emplace_back(text);
    std::string line = std::string("audio: ") + text + "\n";
    DebugOutput(line.c_str());
  }

  VoiceNode* Find(const Voice* v) const {
    for (const auto& n : voices)
      if (n.get() == v) return n.get();
    return nullptr;
  }

  void RebuildOrder() {
    mixOrder.clear();
    for (const auto& n : voices)
      if (n->kind() == Voice::Kind::kSubmix) mixOrder.push_back(n.get());
    std::stable_sort(mixOrder.begin(), mixOrder.end(),
                     [](const VoiceNode* a, const VoiceNode* b) { return a->stage < b->stage; });
  }

  // Fills the send list of a new voice; false (logged) when a target is not allowed.
  bool BuildSends(VoiceNode* node, const SendList* sends, const char* what) {
    std::vector<VoiceNode*> targets;
    if (!sends) {
      if (!master) {
        Log("%s refused: no mastering voice to send to", what);
        return false;
      }
      targets.push_back(master);
    } else {
      for (Voice* v : sends->outputs) {
        VoiceNode* t = Find(v);
        if (!t || t->kind() == Voice::Kind::kSource) {
          Log("%s refused: a send goes to no submix or mastering voice", what);
          return false;
        }
        if (node->kind() == Voice::Kind::kSubmix && t->kind() == Voice::Kind::kSubmix && t->stage <= node->stage) {
          Log("%s refused: a submix of stage %u sends to stage %u", what, node->stage, t->stage);
          return false;
        }
        if (std::find(targets.begin(), targets.end(), t) != targets.end()) {
          Log("%s refused: the same voice is sent to twice", what);
          return false;
        }
        targets.push_back(t);
      }
    }
    for (VoiceNode* t : targets) {
      node->sends.push_back({t, DefaultMatrix(node->channels(), node->mask, t->channels())});
      ++t->inbound;
    }
    return true;
  }

  VoiceNode* Add(std::unique_ptr<VoiceNode> node) {
    node->serial = ++serial;
    VoiceNode* raw = node.get();
    voices.push_back(std::move(node));
    RebuildOrder();
    return raw;
  }

  void Queue(Op op) {
    if (op.set == kCommitNow) ready.push_back(std::move(op));
    else pending.push_back(std::move(op));
  }

  SendEntry* FindSend(VoiceNode* v, VoiceNode* dest) {
    for (auto& s : v->sends)
      if (s.dest == dest) return &s;
    return nullptr;
  }

  void Apply(Op& op) {
    VoiceNode* v = op.voice;
    switch (op.kind) {
      case OpKind::kVolume: v->volume = op.value; break;
      case OpKind::kMatrix:
        if (SendEntry* s = FindSend(v, op.dest)) s->levels = std::move(op.levels);
        break;
      case OpKind::kRatio: v->ratio = op.value; break;
      case OpKind::kStart: v->started = true; break;
      case OpKind::kStop: v->started = false; break;
      case OpKind::kEffectParams:
        v->effects[op.index].effect->SetParameters(op.bytes.data(), static_cast<uint32_t>(op.bytes.size()));
        break;
      case OpKind::kEnable:
        if (!v->effects[op.index].enabled) {
          v->effects[op.index].enabled = true;
          if (const char* notice = v->effects[op.index].effect->EnableNotice()) Log("%s", notice);
        }
        break;
      case OpKind::kDisable: v->effects[op.index].enabled = false; break;
    }
  }

  // Walks n frames from (bi, pos, loops) over the queue; converts them into out when given.
  // Returns the frames walked (fewer when the queue runs out).
  uint32_t Walk(VoiceNode* v, size_t& bi, uint32_t& pos, uint32_t& loops, uint32_t n, float* out) {
    const uint32_t ch = v->channels();
    const uint32_t align = v->format.blockAlign;
    uint32_t done = 0;
    while (done < n && bi < v->queue.size()) {
      const BufferEntry& b = v->queue[bi];
      const uint32_t end = loops != 0 ? b.loopEnd : b.playEnd;
      const uint32_t k = std::min(n - done, end - pos);
      if (out) Convert(v->sampleKind, b.buffer.data + static_cast<size_t>(pos) * align, k * ch, out + static_cast<size_t>(done) * ch);
      pos += k;
      done += k;
      if (pos == end) {
        if (loops != 0) {
          pos = b.loopBegin;
          if (loops != kLoopInfinite) --loops;
        } else {
          ++bi;
          if (bi < v->queue.size()) {
            pos = v->queue[bi].playBegin;
            loops = v->queue[bi].buffer.loopCount;
          }
        }
      }
    }
    return done;
  }

  void MixSource(VoiceNode* v) {
    const uint32_t ch = v->channels();
    const double step = static_cast<double>(v->format.samplesPerSec) * v->ratio / kMixRate;
    float* work = this->work.data();
    uint32_t outDone = 0;
    while (outDone < kPassFrames && !v->queue.empty()) {
      // Output frames this chunk: the last one reads source frames floor(frac + (m-1) step) and one more.
      uint32_t m = kPassFrames - outDone;
      if (step > 0.0) {
        const double fit = std::floor((kGatherFrames - 2 - v->frac) / step) + 1.0;
        if (fit < m) m = static_cast<uint32_t>(std::max(1.0, fit));
      }
      const uint32_t need = static_cast<uint32_t>(std::floor(v->frac + (m - 1) * step)) + 2;
      size_t bi = 0;
      uint32_t pos = v->pos, loops = v->loopsLeft;
      float* g = gather.data();
      const uint32_t have = Walk(v, bi, pos, loops, need, g);
      std::fill(g + static_cast<size_t>(have) * ch, g + static_cast<size_t>(need) * ch, 0.0f);
      // Resample by linear interpolation; the voice ends where its frames run out.
      double p = v->frac;
      uint32_t i = 0;
      float* w = work + static_cast<size_t>(outDone) * ch;
      if (ch == 1) {
        for (; i < m; ++i, p += step) {
          const uint32_t idx = static_cast<uint32_t>(p);
          if (idx >= have) break;
          const float t = static_cast<float>(p - idx);
          w[i] = g[idx] + (g[idx + 1] - g[idx]) * t;
        }
      } else if (ch == 2) {
        for (; i < m; ++i, p += step) {
          const uint32_t idx = static_cast<uint32_t>(p);
          if (idx >= have) break;
          const float t = static_cast<float>(p - idx);
          const float* a = g + 2 * idx;
          w[2 * i] = a[0] + (a[2] - a[0]) * t;
          w[2 * i + 1] = a[1] + (a[3] - a[1]) * t;
        }
      } else {
        for (; i < m; ++i, p += step) {
          const uint32_t idx = static_cast<uint32_t>(p);
          if (idx >= have) break;
          const float t = static_cast<float>(p - idx);
          const float* a = g + static_cast<size_t>(idx) * ch;
          for (uint32_t c = 0; c < ch; ++c) w[i * ch + c] = a[c] + (a[ch + c] - a[c]) * t;
        }
      }
      std::fill(w + static_cast<size_t>(i) * ch, w + static_cast<size_t>(m) * ch, 0.0f);
      uint32_t consumed;
      if (i < m || p >= have) {
        consumed = have;
        v->frac = 0.0;
      } else {
        consumed = static_cast<uint32_t>(p);
        v->frac = p - consumed;
      }
      // Move the read position; buffers whose last frame was consumed leave the queue now.
      bi = 0;
      Walk(v, bi, v->pos, v->loopsLeft, consumed, nullptr);
      v->queue.erase(v->queue.begin(), v->queue.begin() + static_cast<std::ptrdiff_t>(bi));
      v->played += consumed;
      outDone += m;
      if (i < m) break;  // ran out of queued frames: the rest of the pass stays silent
    }
    if (outDone == 0) return;  // nothing queued: silent
    std::fill(work + static_cast<size_t>(outDone) * ch, work + static_cast<size_t>(kPassFrames) * ch, 0.0f);
    for (SendEntry& s : v->sends) MixInto(work, ch, v->volume, s);
  }

  static void MixInto(const float* src, uint32_t sch, float volume, SendEntry& s) {
    const uint32_t dch = s.dest->channels();
    float* dst = s.dest->input.data();
    float m[64];
    bool any = false;
    for (uint32_t k = 0; k < sch * dch; ++k) {
      m[k] = s.levels[k] * volume;
      any = any || m[k] != 0.0f;
    }
    if (!any) return;
    if (sch == 2 && dch == 2) {
      for (uint32_t i = 0; i < kPassFrames; ++i) {
        const float l = src[2 * i], r = src[2 * i + 1];
        dst[2 * i] += l * m[0] + r * m[1];
        dst[2 * i + 1] += l * m[2] + r * m[3];
      }
    } else if (sch == 1 && dch == 2) {
      for (uint32_t i = 0; i < kPassFrames; ++i) {
        dst[2 * i] += src[i] * m[0];
        dst[2 * i + 1] += src[i] * m[1];
      }
    } else {
      for (uint32_t i = 0; i < kPassFrames; ++i)
        for (uint32_t o = 0; o < dch; ++o) {
          float sum = 0.0f;
          for (uint32_t c = 0; c < sch; ++c) sum += src[i * sch + c] * m[o * sch + c];
          dst[i * dch + o] += sum;
        }
    }
  }

  void RunEffects(VoiceNode* v) {
    for (EffectSlot& e : v->effects)
      if (e.enabled) e.effect->Process(v->input.data(), kPassFrames, v->channels(), true);
  }

  void Pass(float* out) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    for (EngineCallback* cb : callbacks) cb->OnProcessingPassStart();
    for (Op& op : ready) Apply(op);
    ready.clear();
    for (const auto& n : voices)
      if (n->kind() != Voice::Kind::kSource) std::fill(n->input.begin(), n->input.end(), 0.0f);
    for (const auto& n : voices)
      if (n->kind() == Voice::Kind::kSource && n->started) MixSource(n.get());
    for (VoiceNode* s : mixOrder) {
      RunEffects(s);
      for (SendEntry& e : s->sends) MixInto(s->input.data(), s->channels(), s->volume, e);
    }
    if (master) {
      RunEffects(master);
      const float vol = master->volume;
      for (uint32_t k = 0; k < kPassFrames * kMixChannels; ++k) out[k] = std::clamp(master->input[k] * vol, -1.0f, 1.0f);
    } else {
      std::fill(out, out + kPassFrames * kMixChannels, 0.0f);
    }
    ++passes;
    for (EngineCallback* cb : callbacks) cb->OnProcessingPassEnd();
  }
};

// ---- formats ----

WaveFormat MakePcmFormat(uint16_t channels, uint32_t rate, uint16_t bits, bool isFloat) {
  WaveFormat f;
  f.formatTag = isFloat ? kFormatFloat : kFormatPcm;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.bitsPerSample = bits;
  f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.avgBytesPerSec = rate * f.blockAlign;
  return f;
}

std::string CheckFormat(const WaveFormat& f) {
  char why[160];
  uint16_t sub = f.formatTag;
  if (f.formatTag == kFormatExtensible) {
    sub = f.subFormat;
    if (sub != kFormatPcm && sub != kFormatFloat) return "the extensible sub-format is neither PCM nor float";
    if (f.validBitsPerSample == 0 || f.validBitsPerSample > f.bitsPerSample) {
      std::snprintf(why, sizeof why, "%u valid bits in %u-bit samples", f.validBitsPerSample, f.bitsPerSample);
      return why;
    }
  } else if (f.formatTag != kFormatPcm && f.formatTag != kFormatFloat) {
    std::snprintf(why, sizeof why, "format tag %u", f.formatTag);
    return why;
  }
  if (sub == kFormatFloat ? f.bitsPerSample != 32
                          : (f.bitsPerSample != 8 && f.bitsPerSample != 16 && f.bitsPerSample != 24 && f.bitsPerSample != 32)) {
    std::snprintf(why, sizeof why, "%u-bit %s samples", f.bitsPerSample, sub == kFormatFloat ? "float" : "PCM");
    return why;
  }
  if (f.channels < 1 || f.channels > 8) {
    std::snprintf(why, sizeof why, "%u channels", f.channels);
    return why;
  }
  if (f.samplesPerSec < 8000 || f.samplesPerSec > 192000) {
    std::snprintf(why, sizeof why, "%u Hz", f.samplesPerSec);
    return why;
  }
  if (f.blockAlign != f.channels * f.bitsPerSample / 8) {
    std::snprintf(why, sizeof why, "block align %u for %u channels of %u bits", f.blockAlign, f.channels, f.bitsPerSample);
    return why;
  }
  return {};
}

// ---- engine ----

Engine::Engine() : impl_(std::make_unique<EngineImpl>()) {
  impl_->gather.resize(static_cast<size_t>(kGatherFrames) * 8);
  impl_->work.resize(static_cast<size_t>(kPassFrames) * 8);
}

std::unique_ptr<Engine> Engine::Create(std::unique_ptr<Sink> sink) {
  if (!sink) return nullptr;
  std::unique_ptr<Engine> engine(new Engine());
  engine->sink_ = std::move(sink);
  if (!engine->sink_->Begin(engine.get())) {
    DebugOutput("audio: the sink did not start\n");
    engine->sink_.reset();
    return nullptr;
  }
  return engine;
}

Engine::~Engine() {
  if (sink_) sink_->End();
}

void Engine::RenderPass(float* out) { impl_->Pass(out); }

uint64_t Engine::PassCount() const {
  std::lock_guard<std::recursive_mutex> hold(impl_->lock);
  return impl_->passes;
}

std::vector<std::string> Engine::LogLines() const {
  std::lock_guard<std::recursive_mutex> hold(impl_->lock);
  return impl_->log;
}

size_t Engine::CountLog(const char* prefix) const {
  std::lock_guard<std::recursive_mutex> hold(impl_->lock);
  const size_t len = std::strlen(prefix);
  return static_cast<size_t>(std::count_if(impl_->log.begin(), impl_->log.end(),
                                           [&](const std::string& l) { return l.compare(0, len, prefix) == 0; }));
}

bool Engine::RegisterForCallbacks(EngineCallback* callback) {
  if (!callback) return false;
  std::lock_guard<std::recursive_mutex> hold(impl_->lock);
  if (std::find(impl_->callbacks.begin(), impl_->callbacks.end(), callback) == impl_->callbacks.end())
    impl_->callbacks.push_back(callback);
  return true;
}

void Engine::UnregisterForCallbacks(EngineCallback* callback) {
  std::lock_guard<std::recursive_mutex> hold(impl_->lock);
  auto& cbs = impl_->callbacks;
  cbs.erase(std::remove(cbs.begin(), cbs.end(), callback), cbs.end());
}

Voice* Engine::CreateMasteringVoice(uint32_t channels, uint32_t rate) {
  std::lock_guard<std::recursive_mutex> hold(impl_->lock);
  if (impl_->master) {
    impl_->Log("a second mastering voice refused");
    return nullptr;
  }
  if (channels != kMixChannels || rate != kMixRate) {
    impl_->Log("mastering voice of %u channels at %u Hz refused: it mixes 2 channels at 48000 Hz", channels, rate);
    return nullptr;
  }
  auto node = std::make_unique<VoiceNode>(this, Voice::Kind::kMastering, channels, rate);
  node->input.assign(static_cast<size_t>(channels) * kPassFrames, 0.0f);
  impl_->master = impl_->Add(std::move(node));
  return impl_->master;
}

Voice* Engine::CreateSubmixVoice(uint32_t channels, uint32_t rate, uint32_t stage, const SendList* sends,
                                 const std::vector<EffectDescriptor>* effects) {
  std::lock_guard<std::recursive_mutex> hold(impl_->lock);
  if (channels < 1 || channels > 8 || rate < 8000 || rate > 192000) {
    impl_->Log("submix voice of %u channels at %u Hz refused", channels, rate);
    return nullptr;
  }
  auto node = std::make_unique<VoiceNode>(this, Voice::Kind::kSubmix, channels, rate);
  node->stage = stage;
  node->mask = DefaultMask(channels);
  if (effects) {
    for (const EffectDescriptor& d : *effects) {
      if (!d.effect || d.outputChannels != channels) {
        impl_->Log("submix voice refused: an effect is missing or changes the channel count");
        return nullptr;
      }
      node->effects.push_back({d.effect, d.initiallyEnabled});
    }
  }
  if (!impl_->BuildSends(node.get(), sends, "submix voice")) {
    for (SendEntry& s : node->sends) --s.dest->inbound;
    return nullptr;
  }
  node->input.assign(static_cast<size_t>(channels) * kPassFrames, 0.0f);
  if (effects)
    for (const EffectSlot& e : node->effects)
      if (e.enabled)
        if (const char* notice = e.effect->EnableNotice()) impl_->Log("%s", notice);
  return impl_->Add(std::move(node));
}

SourceVoice* Engine::CreateSourceVoice(const WaveFormat& format, float maxFrequencyRatio, const SendList* sends) {
  std::lock_guard<std::recursive_mutex> hold(impl_->lock);
  const std::string why = CheckFormat(format);
  if (!why.empty()) {
    impl_->Log("source voice refused: %s", why.c_str());
    return nullptr;
  }
  if (!(maxFrequencyRatio > 0.0f) || maxFrequencyRatio > kMaxFrequencyRatioLimit) {
    impl_->Log("source voice refused: maximum frequency ratio %g", static_cast<double>(maxFrequencyRatio));
    return nullptr;
  }
  auto node = std::make_unique<VoiceNode>(this, Voice::Kind::kSource, format.channels, format.samplesPerSec);
  node->format = format;
  node->maxRatio = maxFrequencyRatio;
  const bool isFloat = (format.formatTag == kFormatExtensible ? format.subFormat : format.formatTag) == kFormatFloat;
  switch (format.bitsPerSample) {
    case 8: node->sampleKind = SampleKind::kU8; break;
    case 16: node->sampleKind = SampleKind::kS16; break;
    case 24: node->sampleKind = SampleKind::kS24; break;
    default: node->sampleKind = isFloat ? SampleKind::kF32 : SampleKind::kS32; break;
  }
  node->mask = format.formatTag == kFormatExtensible ? format.channelMask : DefaultMask(format.channels);
  if (!impl_->BuildSends(node.get(), sends, "source voice")) {
    for (SendEntry& s : node->sends) --s.dest->inbound;
    return nullptr;
  }
  return static_cast<VoiceNode*>(impl_->Add(std::move(node)));
}

bool Engine::CommitChanges(uint32_t operationSet) {
  std::lock_guard<std::recursive_mutex> hold(impl_->lock);
  if (operationSet == kCommitNow) return true;
  auto& pending = impl_->pending;
  auto keep = pending.begin();
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    if (it->set == operationSet) impl_->ready.push_back(std::move(*it));
    else *keep++ = std::move(*it);
  }
  pending.erase(keep, pending.end());
  return true;
}

// ---- voices ----

namespace {
VoiceNode* Node(Voice* v) { return static_cast<VoiceNode*>(v); }
const VoiceNode* Node(const Voice* v) { return static_cast<const VoiceNode*>(v); }
}  // namespace

bool Voice::SetVolume(float volume, uint32_t operationSet) {
  EngineImpl& e = *engine_->impl_;
  std::lock_guard<std::recursive_mutex> hold(e.lock);
  if (!std::isfinite(volume)) {
    e.Log("volume %g refused", static_cast<double>(volume));
    return false;
  }
  e.Queue({OpKind::kVolume, operationSet, Node(this), nullptr, 0, volume, {}, {}});
  return true;
}

float Voice::GetVolume() const {
  std::lock_guard<std::recursive_mutex> hold(engine_->impl_->lock);
  return Node(this)->volume;
}

bool Voice::SetOutputMatrix(Voice* destination, uint32_t sourceChannels, uint32_t destinationChannels, const float* levels,
                            uint32_t operationSet) {
  EngineImpl& e = *engine_->impl_;
  std::lock_guard<std::recursive_mutex> hold(e.lock);
  VoiceNode* v = Node(this);
  VoiceNode* dest = nullptr;
  if (destination) dest = e.FindSend(v, Node(destination)) ? Node(destination) : nullptr;
  else if (v->sends.size() == 1) dest = v->sends[0].dest;
  if (!dest || !levels || sourceChannels != channels_ || destinationChannels != dest->channels()) {
    e.Log("output matrix refused: no such send, or %u x %u channels do not match", sourceChannels, destinationChannels);
    return false;
  }
  Op op{OpKind::kMatrix, operationSet, v, dest, 0, 0.0f, {}, {}};
  op.levels.assign(levels, levels + static_cast<size_t>(sourceChannels) * destinationChannels);
  e.Queue(std::move(op));
  return true;
}

bool Voice::GetOutputMatrix(Voice* destination, uint32_t sourceChannels, uint32_t destinationChannels, float* levels) const {
  EngineImpl& e = *engine_->impl_;
  std::lock_guard<std::recursive_mutex> hold(e.lock);
  VoiceNode* v = Node(const_cast<Voice*>(this));
  SendEntry* s = destination ? e.FindSend(v, Node(destination)) : (v->sends.size() == 1 ? &v->sends[0] : nullptr);
  if (!s || !levels || sourceChannels != channels_ || destinationChannels != s->dest->channels()) return false;
  std::copy(s->levels.begin(), s->levels.end(), levels);
  return true;
}

bool Voice::SetEffectParameters(uint32_t effectIndex, const void* data, uint32_t size, uint32_t operationSet) {
  EngineImpl& e = *engine_->impl_;
  std::lock_guard<std::recursive_mutex> hold(e.lock);
  VoiceNode* v = Node(this);
  if (effectIndex >= v->effects.size() || !data || size == 0 || size != v->effects[effectIndex].effect->ParameterSize()) {
    e.Log("effect parameters refused: effect %u, %u bytes", effectIndex, size);
    return false;
  }
  Op op{OpKind::kEffectParams, operationSet, v, nullptr, effectIndex, 0.0f, {}, {}};
  op.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  e.Queue(std::move(op));
  return true;
}

bool Voice::GetEffectParameters(uint32_t effectIndex, void* data, uint32_t size) const {
  EngineImpl& e = *engine_->impl_;
  std::lock_guard<std::recursive_mutex> hold(e.lock);
  const VoiceNode* v = Node(this);
  if (effectIndex >= v->effects.size() || !data) return false;
  return v->effects[effectIndex].effect->GetParameters(data, size);
}

bool Voice::EnableEffect(uint32_t effectIndex, uint32_t operationSet) {
  EngineImpl& e = *engine_->impl_;
  std::lock_guard<std::recursive_mutex> hold(e.lock);
  if (effectIndex >= Node(this)->effects.size()) return false;
  e.Queue({OpKind::kEnable, operationSet, Node(this), nullptr, effectIndex, 0.0f, {}, {}});
  return true;
}

bool Voice::DisableEffect(uint32_t effectIndex, uint32_t operationSet) {
  EngineImpl& e = *engine_->impl_;
  std::lock_guard<std::recursive_mutex> hold(e.lock);
  if (effectIndex >= Node(this)->effects.size()) return false;
  e.Queue({OpKind::kDisable, operationSet, Node(this), nullptr, effectIndex, 0.0f, {}, {}});
  return true;
}

bool Voice::IsEffectEnabled(uint32_t effectIndex) const {
  std::lock_guard<std::recursive_mutex> hold(engine_->impl_->lock);
  const VoiceNode* v = Node(this);
  return effectIndex < v->effects.size() && v->effects[effectIndex].enabled;
}

bool Voice::DestroyVoice() {
  EngineImpl& e = *engine_->impl_;
  std::lock_guard<std::recursive_mutex> hold(e.lock);
  VoiceNode* v = Node(this);
  if (v->inbound > 0) {
    e.Log("destroying a voice refused: %d sends still end in it", v->inbound);
    return false;
  }
  auto drop = [v](std::vector<Op>& ops) {
    ops.erase(std::remove_if(ops.begin(), ops.end(), [v](const Op& op) { return op.voice == v || op.dest == v; }), ops.end());
  };
  drop(e.pending);
  drop(e.ready);
  for (SendEntry& s : v->sends) --s.dest->inbound;
  if (e.master == v) e.master = nullptr;
  auto it = std::find_if(e.voices.begin(), e.voices.end(), [v](const auto& n) { return n.get() == v; });
  if (it != e.voices.end()) e.voices.erase(it);
  e.RebuildOrder();
  return true;
}

bool SourceVoice::Start(uint32_t, uint32_t operationSet) {
  EngineImpl& e = *engine_->impl_;
  std::lock_guard<std::recursive_mutex> hold(e.lock);
  e.Queue({OpKind::kStart, operationSet, Node(this), nullptr, 0, 0.0f, {}, {}});
  return true;
}

bool SourceVoice::Stop(uint32_t, uint32_t operationSet) {
  EngineImpl& e = *engine_->impl_;
  std::lock_guard<std::recursive_mutex> hold(e.lock);
  e.Queue({OpKind::kStop, operationSet, Node(this), nullptr, 0, 0.0f, {}, {}});
  return true;
}

bool SourceVoice::SetFrequencyRatio(float ratio, uint32_t operationSet) {
  EngineImpl& e = *engine_->impl_;
  std::lock_guard<std::recursive_mutex> hold(e.lock);
  VoiceNode* v = Node(this);
  if (std::isnan(ratio)) {
    e.Log("frequency ratio NaN refused");
    return false;
  }
  e.Queue({OpKind::kRatio, operationSet, v, nullptr, 0, std::clamp(ratio, 0.0f, v->maxRatio), {}, {}});
  return true;
}

float SourceVoice::GetFrequencyRatio() const {
  std::lock_guard<std::recursive_mutex> hold(engine_->impl_->lock);
  return Node(this)->ratio;
}

bool SourceVoice::SubmitSourceBuffer(const AudioBuffer& b) {
  EngineImpl& e = *engine_->impl_;
  std::lock_guard<std::recursive_mutex> hold(e.lock);
  VoiceNode* v = Node(this);
  const uint32_t align = v->format.blockAlign;
  auto refuse = [&](const char* why) {
    e.Log("source buffer refused: %s", why);
    return false;
  };
  if (v->queue.size() >= kMaxQueuedBuffers) return refuse("64 buffers are queued");
  if (!b.data || b.audioBytes == 0) return refuse("no data");
  if (b.audioBytes % align != 0) return refuse("the byte count is not a whole number of frames");
  const uint64_t frames = b.audioBytes / align;
  const uint64_t playEnd = b.playLength ? uint64_t{b.playBegin} + b.playLength : frames;
  if (b.playBegin >= frames || playEnd > frames || playEnd <= b.playBegin) return refuse("the play region lies outside the data");
  BufferEntry entry{b, b.playBegin, static_cast<uint32_t>(playEnd), 0, 0};
  if (b.loopCount == 0) {
    if (b.loopBegin != 0 || b.loopLength != 0) return refuse("a loop region without a loop count");
  } else {
    if (b.loopCount > kLoopInfinite) return refuse("loop count above 255");
    const uint64_t loopEnd = b.loopLength ? uint64_t{b.loopBegin} + b.loopLength : playEnd;
    if (b.loopBegin < b.playBegin || loopEnd > playEnd || loopEnd <= b.loopBegin)
      return refuse("the loop region lies outside the play region");
    entry.loopBegin = b.loopBegin;
    entry.loopEnd = static_cast<uint32_t>(loopEnd);
  }
  v->queue.push_back(entry);
  if (v->queue.size() == 1) {
    v->pos = entry.playBegin;
    v->loopsLeft = b.loopCount;
  }
  return true;
}

VoiceState SourceVoice::GetState() const {
  std::lock_guard<std::recursive_mutex> hold(engine_->impl_->lock);
  const VoiceNode* v = Node(this);
  VoiceState s;
  s.buffersQueued = static_cast<uint32_t>(v->queue.size());
  s.currentBufferContext = v->queue.empty() ? nullptr : v->queue.front().buffer.context;
  s.samplesPlayed = v->played;
  return s;
}

}  // namespace hal::audio

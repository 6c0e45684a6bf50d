// Effect files (.efh) written from the format's layout: a 32-byte header and tagged chunks, in
// every chunk version the reader knows, and on request the damaged forms a reader must refuse
// (a wrong magic, version 0, a chunk head cut short, bodies larger or smaller than declared).
// Used by the tests and by the tools that make the demo's effect files.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The main record, as version 5 holds it; older versions write what their layout has.
struct EfhMain {
  int32_t id = 0;
  float life = 30.0f;
  int16_t sortKey0 = 0;
  int16_t shapeType = 1;
  uint32_t shapeFlags = 3;
  uint32_t attributeId = 0;
  uint32_t drawKey = 0;
  int16_t sortKey1 = 0;
  int16_t sortKey2 = 0;
  int16_t mainShortA = 0;
  int16_t mainShortB = 0;
  uint32_t segmentsU = 1;
  uint32_t segmentsV = 1;
  uint32_t refWidth = 1920;
  uint32_t refHeight = 1080;
  std::array<float, 3> size{1.0f, 1.0f, 0.0f};
  std::array<float, 3> pivot{0.0f, 0.0f, 0.0f};
  float angleDeg = 0.0f;
  int16_t modeA = 1;
  int16_t modeB = 1;
  int16_t modeC = 0;
  uint32_t mainFlags = 0;
  int16_t legacyMode = 0;  // versions 1-4: the combined mode
};

struct EfhTexture {
  int32_t slot = 0;
  std::array<float, 4> uvRect{0.0f, 0.0f, 1.0f, 1.0f};
  uint32_t texFlags = 0;
  uint32_t cellsX = 1;
  uint32_t cellsY = 1;
  float cellRate = 15.0f;
  uint32_t cellFirst = 0;  // version 2
  uint32_t cellLast = 0;   // version 2
  uint32_t cellMode = 0;   // version 2
  std::string name;
};

struct EfhKey {
  float time = 0.0f;
  std::array<float, 4> value{};
  std::array<float, 4> inTangent{};
  std::array<float, 4> outTangent{};
  uint32_t flags = 4;  // the interpolation from the previous key (4: linear)
};

struct EfhSound {
  int32_t slot = 0;
  std::array<float, 4> params{1.0f, 1.0f, -1.0f, 1.0f};
  float delay = 0.0f;
  int32_t count = 1;
  float interval = 0.0f;
  uint32_t soundFlags = 1;
  uint32_t option = 0;
  std::array<int32_t, 4> keyFrames{-1, -1, -1, -1};
  std::array<float, 4> keyValues{1.0f, 1.0f, 1.0f, 1.0f};
  std::string name;
};

class EfhWriter {
 public:
  explicit EfhWriter(uint32_t elementCount, uint16_t version = 1, uint16_t headerValue = 0);

  // Any chunk: its tag's four letters, version, element index (-1 none) and body. declaredSize
  // below 0 declares the body's own size; another value writes that size in the head (bodies
  // larger or smaller than their records).
  EfhWriter& Chunk(const char* tag, uint32_t version, int32_t element, const std::vector<uint8_t>& body,
                   int64_t declaredSize = -1);

  EfhWriter& Main(int32_t element, const EfhMain& m, uint32_t version = 5);
  // PNAM and ENAM: the bytes of the name, with its length (or the given one) before them.
  EfhWriter& Name(int32_t element, const std::string& name, int64_t declaredLength = -1);
  EfhWriter& EffectName(const std::string& name, int64_t declaredLength = -1);
  // PSHD: rows of 4 + extra words (the first five of each row taken from the given values).
  EfhWriter& Shader(int32_t element, int16_t type, int16_t variant, uint32_t flags,
                    const std::vector<std::array<float, 5>>& rows, uint16_t extraWords, int64_t declaredSize = -1);
  EfhWriter& Texture(int32_t element, const EfhTexture& t, uint32_t version = 2);
  EfhWriter& Model(int32_t element, const std::string& name, float frameRate = 30.0f, float startFrame = 0.0f,
                   uint32_t version = 2);
  EfhWriter& Motion(int32_t element, int32_t slot, uint32_t flags, std::array<float, 3> a, std::array<float, 3> b);
  // PGRP: the sub-tag's four letters, and the keys; dataSize below 0 is the keys' own size.
  EfhWriter& Track(int32_t element, const char* subTag, uint32_t trackFlags, uint32_t loopMode,
                   const std::vector<EfhKey>& keys, int64_t dataSize = -1, int64_t declaredSize = -1);
  // PFLG: the pair count written may differ from the pairs written.
  EfhWriter& Flags(int32_t element, uint32_t word, const std::vector<std::pair<uint32_t, uint32_t>>& pairs,
                   int64_t declaredCount = -1);
  // PEVT version 2: kind and five values; version 1: kind and the first three.
  EfhWriter& Event(int32_t element, int32_t kind, std::array<int32_t, 5> values, uint32_t version = 2);
  EfhWriter& SubEffect(int32_t element, int32_t value0, int32_t value1, const std::string& name);
  EfhWriter& Sound(int32_t element, const EfhSound& s);
  EfhWriter& Collision(int32_t element, uint32_t flags, int32_t kind, int32_t value);
  EfhWriter& Vibration(int32_t element, uint32_t value, float range, uint32_t flags, uint32_t extra);
  EfhWriter& Tail();  // PTLD

  // Damage on request.
  EfhWriter& BadMagic();
  std::vector<uint8_t> Bytes() const;
  // The file cut after that many bytes.
  std::vector<uint8_t> Truncated(size_t bytes) const;
  bool Save(const std::string& path) const;

 private:
  std::vector<uint8_t> header_;
  std::vector<uint8_t> chunks_;
};

#include "render/kernel/shader_list.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"
#include "libmisc/syslock.h"
#include "render/kernel/gpu_resource.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"

namespace {

using hal::gpu::Format;

// A whole file with a NUL after it, or null.
char* ReadWholeFile(const char* path, int64_t* length) {
  FileRecord record;
  FileRecordInit(&record);
  if (!FileOpen(&record, path, "rb")) return nullptr;
  const int64_t size = FileLength(&record);
  // Lists and programs alike state no length of their own.
  char* text = size >= 0 && !FileTooLarge(path, size, kTextFileMaxBytes)
                   ? static_cast<char*>(MemAlloc(static_cast<size_t>(size) + 1))
                   : nullptr;
  int64_t got = 0;
  if (text) {
    got = size > 0 ? FileRead(&record, text, 1, size) : 0;
    if (got < 0) got = 0;
    text[got] = '\0';
  }
  FileClose(&record);
  *length = got;
  return text;
}

// A decimal number at the start of a bounded text, as atoi reads it (0 for none).
int32_t NumberOf(const char* text, size_t length) {
  size_t i = 0;
  while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

struct Span {
  const char* text;
  size_t length;
};

Span Trim(Span s) {
  while (s.length > 0 && (s.text[0] == ' ' || s.text[0] == '\t')) ++s.text, --s.length;
  while (s.length > 0 && (s.text[s.length - 1] == ' ' || s.text[s.length - 1] == '\t')) --s.length;
  return s;
}

// The list file's cell: a leading double quote skipped, a trailing one removed.
Span Unquote(Span s) {
  if (s.length > 0 && s.text[0] == '"') ++s.text, --s.length;
  if (s.length > 0 && s.text[s.length - 1] == '"') --s.length;
  return s;
}

void CopyCell(char* out, size_t capacity, Span s) {
  const size_t n = s.length < capacity - 1 ? s.length : capacity - 1;
  std::memcpy(out, s.text, n);
  out[n] = '\0';
}

// Attribute slots of a layout mask: size and the semantics each accepts.
struct AttributeSlot {
  uint32_t bytes;
  const char* semantics[3];
};
constexpr AttributeSlot kSlots[16] = {
    {16, {"POSITION", "POSITIONT", nullptr}}, {16, {"POSITION", "POSITIONT", nullptr}},
    {16, {"POSITION", "POSITIONT", nullptr}}, {16, {"POSITION", "POSITIONT", nullptr}},
    {4, {"NORMAL", "TANGENT", "BINORMAL"}},   {4, {"NORMAL", "TANGENT", "BINORMAL"}},
    {4, {"COLOR", nullptr, nullptr}},         {4, {"COLOR", nullptr, nullptr}},
    {16, {"TEXCOORD", "PSIZE", nullptr}},     {16, {"TEXCOORD", "PSIZE", nullptr}},
    {16, {"TEXCOORD", "PSIZE", nullptr}},     {16, {"TEXCOORD", "PSIZE", nullptr}},
    {4, {"BLENDWEIGHT", nullptr, nullptr}},   {4, {"BLENDWEIGHT", nullptr, nullptr}},
    {4, {"BLENDINDICES", nullptr, nullptr}},  {4, {"BLENDINDICES", nullptr, nullptr}},
};

bool SameWord(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

bool SlotAccepts(int32_t slot, const char* semantic) {
  for (const char* name : kSlots[slot].semantics)
    if (name && SameWord(name, semantic)) return true;
  return false;
}

uint32_t OffsetOfSlot(uint32_t mask, int32_t slot) {
  if (!(mask & (1u << slot))) return 0;
  uint32_t offset = 0;
  for (int32_t s = 0; s < slot; ++s)
    if (mask & (1u << s)) offset += kSlots[s].bytes;
  return offset;
}

// The fields of one element line; false when its comma count does not fit the version.
bool SplitLine(Span line, int32_t version, Span fields[5]) {
  int32_t commas = 0;
  for (size_t i = 0; i < line.length; ++i) {
    if (line.text[i] != ',') continue;
    ++commas;
    if (version == 0 && commas > 4) ErrorLog("CreateInputLayout ssf file Error.\n");
  }
  if (commas != (version == 0 ? 3 : 4)) return false;
  size_t start = 0;
  int32_t field = 0;
  for (size_t i = 0; i <= line.length; ++i) {
    if (i == line.length || line.text[i] == ',') {
      fields[field++] = Trim(Span{line.text + start, i - start});
      start = i + 1;
    }
  }
  return true;
}

hal::gpu::Stage HalStage(int32_t kind) {
  switch (kind) {
    case kShaderKindHull: return hal::gpu::Stage::kHull;
    case kShaderKindDomain: return hal::gpu::Stage::kDomain;
    case kShaderKindGeometry: return hal::gpu::Stage::kGeometry;
    case kShaderKindPixel: return hal::gpu::Stage::kPixel;
    default: return hal::gpu::Stage::kVertex;
  }
}

// The built-in programs 0..9: vertex and pixel file.
constexpr const char* kBuiltIn[10][2] = {
    {nullptr, nullptr},           {"ntex2dv.shd", "ntex2dp.shd"}, {nullptr, nullptr},
    {"basic_v.shd", "basic_p.shd"}, {"basic3v.shd", "basic3p.shd"}, {"disp_v.shd", "disp_p.shd"},
    {"glow02_v.shd", "glow02_p.shd"}, {"glows_v.shd", "glows_p.shd"}, {"disp_v.shd", "disp_p.shd"},
    {nullptr, nullptr},
};

int32_t* StageIndex(ShaderProgramRecord& record, int32_t stage) {
  int32_t* const indices[5] = {&record.vertex, &record.hull, &record.domain, &record.geometry, &record.pixel};
  return indices[stage];
}

constexpr int32_t kStageKinds[5] = {kShaderKindVertex, kShaderKindHull, kShaderKindDomain, kShaderKindGeometry,
                                    kShaderKindPixel};

}  // namespace

char* ReadShaderFile(const char* path, int64_t* size) {
  char* code = ReadWholeFile(path, size);
  if (!code) return nullptr;
  // Unlike a missing program, a damaged one looks shipped: say so, and use none of it.
  size_t damagedAt = 0;
  const char* why = "";
  if (*size > 0 && hal::gpu::ShaderContainerWhole(code, static_cast<size_t>(*size), &damagedAt, &why)) return code;
  if (*size == 0)
    LogRefusedFile(path, "empty file");
  else
    LogRefusedFile(path, "damaged at byte %zu (%s)", damagedAt, why);
  MemFree(code);
  return nullptr;
}

Format SsfElementFormat(char type, int32_t size, int32_t count, bool normalised) {
  if (count < 1 || count > 4) return Format::kUnknown;
  const int32_t k = count - 1;
  if (size == 32) {
    if (normalised) return Format::kUnknown;
    static constexpr Format kF[4] = {Format::kR32Float, Format::kR32G32Float, Format::kR32G32B32Float,
                                     Format::kR32G32B32A32Float};
    static constexpr Format kS[4] = {Format::kR32Sint, Format::kR32G32Sint, Format::kR32G32B32Sint,
                                     Format::kR32G32B32A32Sint};
    static constexpr Format kU[4] = {Format::kR32Uint, Format::kR32G32Uint, Format::kR32G32B32Uint,
                                     Format::kR32G32B32A32Uint};
    return type == 'F' ? kF[k] : type == 'S' ? kS[k] : type == 'U' ? kU[k] : Format::kUnknown;
  }
  if (count == 3) return Format::kUnknown;
  const int32_t j = count == 4 ? 2 : k;
  if (size == 16) {
    static constexpr Format kF[3] = {Format::kR16Float, Format::kR16G16Float, Format::kR16G16B16A16Float};
    static constexpr Format kS[3] = {Format::kR16Sint, Format::kR16G16Sint, Format::kR16G16B16A16Sint};
    static constexpr Format kSn[3] = {Format::kR16Snorm, Format::kR16G16Snorm, Format::kR16G16B16A16Snorm};
    static constexpr Format kU[3] = {Format::kR16Uint, Format::kR16G16Uint, Format::kR16G16B16A16Uint};
    static constexpr Format kUn[3] = {Format::kR16Unorm, Format::kR16G16Unorm, Format::kR16G16B16A16Unorm};
    if (type == 'F') return normalised ? Format::kUnknown : kF[j];
    if (type == 'S') return normalised ? kSn[j] : kS[j];
    if (type == 'U') return normalised ? kUn[j] : kU[j];
    return Format::kUnknown;
  }
  if (size == 8) {
    static constexpr Format kS[3] = {Format::kR8Sint, Format::kR8G8Sint, Format::kR8G8B8A8Sint};
    static constexpr Format kSn[3] = {Format::kR8Snorm, Format::kR8G8Snorm, Format::kR8G8B8A8Snorm};
    static constexpr Format kU[3] = {Format::kR8Uint, Format::kR8G8Uint, Format::kR8G8B8A8Uint};
    static constexpr Format kUn[3] = {Format::kR8Unorm, Format::kR8G8Unorm, Format::kR8G8B8A8Unorm};
    if (type == 'S') return normalised ? kSn[j] : kS[j];
    if (type == 'U') return normalised ? kUn[j] : kU[j];
  }
  return Format::kUnknown;
}

int32_t SsfVersion(const char* text, size_t length) {
  static constexpr char kTag[] = "[VERSION]";
  for (size_t i = 0; text && i + sizeof kTag - 1 <= length; ++i) {
    if (std::memcmp(text + i, kTag, sizeof kTag - 1) != 0) continue;
    const size_t at = i + 11;
    if (at >= length) return 0;
    const size_t n = length - at < 4 ? length - at : 4;
    return NumberOf(text + at, n);
  }
  return 0;
}

int32_t ParseSsf(const char* text, size_t length, uint32_t mask, SsfElement out[kSsfMaxElements]) {
  if (!text) return 0;
  const int32_t version = SsfVersion(text, length);
  static constexpr char kTag[] = "[INPUT]";
  size_t begin = length;
  for (size_t i = 0; i + sizeof kTag - 1 <= length; ++i) {
    if (std::memcmp(text + i, kTag, sizeof kTag - 1) == 0) {
      begin = i + 9;
      break;
    }
  }
  size_t end = begin;
  while (end < length && text[end] != '[') ++end;
  uint32_t taken = 0;  // attribute slots already given to an element of this file
  int32_t count = 0;
  size_t pos = begin;
  while (pos < end && count < kSsfMaxElements) {
    size_t stop = pos;
    while (stop < end && text[stop] != '\r' && text[stop] != '\n') ++stop;
    Span fields[5] = {};
    if (stop > pos && SplitLine(Span{text + pos, stop - pos}, version, fields)) {
      SsfElement e{};
      // Type: letter, size, optional N.
      const Span type = fields[0];
      const bool normalised = type.length > 1 && (type.text[type.length - 1] == 'N');
      const char letter = type.length > 0 ? type.text[0] : '\0';
      const int32_t size = type.length > 1 ? NumberOf(type.text + 1, type.length - 1 - (normalised ? 1 : 0)) : 0;
      const int32_t components = NumberOf(fields[1].text, fields[1].length);
      e.format = SsfElementFormat(letter, size, components, normalised);
      const Span name = version >= 1 && version <= 99 ? fields[4] : fields[3];
      const bool instance =
          version >= 100 && fields[4].length >= 8 && std::memcmp(fields[4].text, "INSTANCE", 8) == 0;
      CopyCell(e.semantic, sizeof e.semantic, name);
      const size_t len = std::strlen(e.semantic);
      if (len > 0 && e.semantic[len - 1] >= '0' && e.semantic[len - 1] <= '9') {
        e.semanticIndex = static_cast<uint32_t>(e.semantic[len - 1] - '0');
        e.semantic[len - 1] = '\0';
      }
      e.attributeSlot = -1;
      if (instance) {
        e.inputSlot = 1;
        e.perInstance = true;
        e.stepRate = 1;
        e.offset = kAppendAligned;
      } else if (mask == 0) {
        e.offset = kAppendAligned;
      } else {
        int32_t slot = 15;
        for (int32_t s = 0; s < 16; ++s) {
          if (!(taken & (1u << s)) && SlotAccepts(s, e.semantic)) {
            slot = s;
            break;
          }
        }
        taken |= 1u << slot;
        e.attributeSlot = slot;
        e.offset = OffsetOfSlot(mask, slot);
      }
      if (e.format != Format::kUnknown) out[count++] = e;
    }
    pos = stop + 1;
  }
  return count;
}

int32_t ParseShaderList(const char* text, size_t length, ShaderProgramRecord* programs, ShaderListFiles* files) {
  size_t pos = 0;
  bool header = true;
  int32_t firstBad = 0;
  while (text && pos < length) {
    size_t stop = pos;
    while (stop < length && text[stop] != '\r' && text[stop] != '\n') ++stop;
    const Span row{text + pos, stop - pos};
    pos = stop + 1;
    if (row.length == 0) continue;
    if (header) {
      header = false;
      continue;
    }
    // Cells.
    Span cells[26] = {};
    int32_t cellCount = 0;
    size_t start = 0;
    for (size_t i = 0; i <= row.length && cellCount < 26; ++i) {
      if (i == row.length || row.text[i] == ',') {
        cells[cellCount++] = Unquote(Span{row.text + start, i - start});
        start = i + 1;
      }
    }
    if (cells[0].length > 0 && cells[0].text[0] == '/') continue;
    // A row begins with its program's number; any other row is damage, not a program 0.
    const Span number = Trim(cells[0]);
    bool digits = number.length > 0;
    for (size_t i = 0; i < number.length; ++i) digits = digits && number.text[i] >= '0' && number.text[i] <= '9';
    const int32_t n = digits ? NumberOf(number.text, number.length) : -1;
    if (n < 0 || n > 255) {
      if (firstBad == 0) firstBad = 1 + static_cast<int32_t>(std::count(text, row.text, '\n'));
      continue;
    }
    ShaderProgramRecord& record = programs[n + 10];
    record.optionBits = 0;
    for (int32_t stage = 0; stage < 5; ++stage) {
      // Cells 1..5 are vertex, hull, domain, geometry, pixel: the record's stage order.
      char* name = files->names[n + 10][stage];
      if (stage + 1 < cellCount)
        CopyCell(name, kShaderFileChars, Trim(cells[stage + 1]));
      else
        name[0] = '\0';
    }
    for (int32_t f = 0; f < 3; ++f)
      if (6 + f < cellCount && cells[6 + f].length > 0)
        record.flags[f] = NumberOf(cells[6 + f].text, cells[6 + f].length) != 0 ? 1 : 0;
    if (9 < cellCount && cells[9].length > 0) record.hullControlPoints = NumberOf(cells[9].text, cells[9].length);
    for (int32_t bit = 0; bit < 16; ++bit)
      if (10 + bit < cellCount && NumberOf(cells[10 + bit].text, cells[10 + bit].length) != 0)
        record.optionBits |= 1 << bit;
  }
  return firstBad;
}

namespace {

// The input layout file beside a vertex program: its name with ".ssf" for its extension.
bool SsfPathOf(const char* path, char (&ssf)[kPathSize]) {
  std::snprintf(ssf, sizeof ssf, "%s", path ? path : "");
  char* dot = std::strrchr(ssf, '.');
  char* slash = std::strrchr(ssf, '/');
  if (dot && (!slash || dot > slash)) *dot = '\0';
  if (std::strlen(ssf) + 5 > sizeof ssf) return false;
  std::strcat(ssf, ".ssf");
  return true;
}

}  // namespace

uint32_t MissingInputRows(const void* code, int32_t size, const hal::gpu::InputElement* elements, int32_t count) {
  if (!code || size <= 0 || count < 0) return 0;
  const hal::gpu::KnownShader known = hal::gpu::KnownShaderOf(hal::gpu::Stage::kVertex, code, static_cast<size_t>(size));
  return hal::gpu::VertexInputsRead(known) & ~hal::gpu::VertexInputsGiven(elements, static_cast<uint32_t>(count));
}

hal::gpu::InputLayout* LoadInputLayout(RenderContext* kernel, const char* path, const void* code, int32_t size,
                                       uint32_t mask) {
  char ssf[kPathSize];
  if (!SsfPathOf(path, ssf)) return nullptr;
  int64_t length = 0;
  char* text = ReadWholeFile(ssf, &length);
  if (!text) return nullptr;
  SsfElement elements[kSsfMaxElements];
  const int32_t count = ParseSsf(text, static_cast<size_t>(length), mask, elements);
  // A layout file that is there names at least one element, in text.
  if (const void* zero = std::memchr(text, 0, static_cast<size_t>(length)))
    LogRefusedFile(ssf, "damaged at byte %td (a zero byte in a text)", static_cast<const char*>(zero) - text);
  else if (count == 0)
    LogRefusedFile(ssf, "no input element in it");
  hal::gpu::InputElement desc[kSsfMaxElements];
  for (int32_t i = 0; i < count; ++i)
    desc[i] = hal::gpu::InputElement{elements[i].semantic, elements[i].semanticIndex, elements[i].format,
                                     elements[i].inputSlot,  elements[i].offset,        elements[i].perInstance,
                                     elements[i].stepRate};
  // A layout cut short still parses; drawn with, it would leave its program's missing rows at
  // their defaults (a model without its texture), so it is refused.
  const uint32_t missing = count > 0 ? MissingInputRows(code, size, desc, count) : 0;
  if (missing != 0) {
    char rows[96] = "";
    for (int k = 0; k < hal::gpu::kVertexInputKinds; ++k) {
      if (!(missing & (1u << k))) continue;
      if (rows[0]) std::strncat(rows, ", ", sizeof rows - std::strlen(rows) - 1);
      std::strncat(rows, hal::gpu::VertexInputSemantic(k), sizeof rows - std::strlen(rows) - 1);
    }
    LogRefusedFile(ssf, "no row for %s, which its vertex program reads (cut short?)", rows);
  }
  hal::gpu::InputLayout* layout = nullptr;
  if (count > 0 && missing == 0 && kernel->gpu.device) {
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    kernel->gpu.device->CreateInputLayout(desc, static_cast<uint32_t>(count), code, static_cast<size_t>(size),
                                          &layout);
  }
  MemFree(text);
  return layout;
}

int32_t LoadShader(RenderContext* kernel, int32_t kind, const char* path, uint32_t mask) {
  ShaderListEntry* list = kernel ? kernel->shaders.shaderList : nullptr;
  if (!list || !path || kind < kShaderKindHull || kind > kShaderKindCompute) return -1;
  char key[kPathSize];
  PathFileName(key, path, sizeof key);
  key[31] = '\0';
  for (int32_t i = 0; i < kShaderListCapacity; ++i) {
    if (list[i].name[0] && list[i].kind == kind && std::strcmp(list[i].name, key) == 0) {
      ++list[i].refCount;
      return i;
    }
  }
  int32_t index = -1;
  for (int32_t i = 0; i < kShaderListCapacity && index < 0; ++i)
    if (list[i].kind == 0) index = i;
  if (index < 0) return -1;
  int64_t size = 0;
  char* code = ReadShaderFile(path, &size);
  if (!code) return -1;  // a program the data does not ship (the draws that need it skip), or a damaged one
  ShaderListEntry& entry = list[index];
  entry = ShaderListEntry{};
  std::memcpy(entry.name, key, sizeof entry.name);  // key is cut at 31 characters
  entry.refCount = 1;
  entry.kind = kind;
  entry.byteCode = code;
  entry.byteCodeSize = static_cast<int32_t>(size);
  if (kernel->gpu.device) {
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    kernel->gpu.device->CreateShader(HalStage(kind), code, static_cast<size_t>(size), &entry.shader);
  }
  if (kind == kShaderKindVertex) entry.inputLayout = LoadInputLayout(kernel, path, code, entry.byteCodeSize, mask);
  const int32_t bindings = hal::gpu::ReflectBindings(code, static_cast<size_t>(size), nullptr, 0);
  if (bindings > 0) {
    // Never more records than the container has bytes for; ReflectBindings checked that.
    entry.bindings = static_cast<ShaderBinding*>(MemCalloc(static_cast<size_t>(bindings), sizeof(ShaderBinding)));
    auto* reflected = static_cast<hal::gpu::ReflectedBinding*>(
        MemCalloc(static_cast<size_t>(bindings), sizeof(hal::gpu::ReflectedBinding)));
    if (entry.bindings && reflected && hal::gpu::ReflectBindings(code, static_cast<size_t>(size), reflected,
                                                                 bindings) == bindings) {
      for (int32_t b = 0; b < bindings; ++b) {
        entry.bindings[b].type = reflected[b].type;
        entry.bindings[b].bindPoint = reflected[b].bindPoint;
        std::memcpy(entry.bindings[b].name, reflected[b].name, sizeof entry.bindings[b].name);
      }
      entry.bindingCount = bindings;
    }
    MemFree(reflected);
  }
  return index;
}

bool ReleaseShader(RenderContext* kernel, int32_t index) {
  ShaderListEntry* list = kernel ? kernel->shaders.shaderList : nullptr;
  if (!list || index < 0 || index >= kShaderListCapacity || list[index].kind == 0) return false;
  ShaderListEntry& entry = list[index];
  if (--entry.refCount >= 1) return true;
  hal::gpu::SafeRelease(entry.inputLayout);
  hal::gpu::SafeRelease(entry.shader);
  MemFree(entry.byteCode);
  MemFree(entry.bindings);
  entry = ShaderListEntry{};
  return true;
}

void LoadShaderListFrom(RenderContext* kernel, const char* folder) {
  auto* files = static_cast<ShaderListFiles*>(MemCalloc(1, sizeof(ShaderListFiles)));
  if (!files) return;
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%s/%s", folder, "pcshader/shdlist.csv");
  int64_t length = 0;
  // Without the list nothing draws a model: it is needed, whatever else is missing.
  if (char* text = ReadWholeFile(path, &length)) {
    const void* zero = std::memchr(text, 0, static_cast<size_t>(length));
    int32_t badLine = 0;
    if (length == 0)
      LogRefusedFile(path, "empty file; only the built-in programs are loaded");
    else if (zero)
      LogRefusedFile(path, "damaged at byte %td (a zero byte in a text)", static_cast<const char*>(zero) - text);
    else if ((badLine = ParseShaderList(text, static_cast<size_t>(length), kernel->shaders.programs, files)) > 0)
      LogRefusedFile(path, "damaged at line %d (no program number 0-255 begins it)", badLine);
    bool anyProgram = false;
    for (int32_t record = 10; record < kShaderPrograms && !anyProgram; ++record)
      for (int32_t stage = 0; stage < 5 && !anyProgram; ++stage) anyProgram = files->names[record][stage][0] != '\0';
    if (length > 0 && !zero && !anyProgram) LogRefusedFile(path, "no program rows in it (cut short?)");
    MemFree(text);
  } else if (!FileExists(path)) {
    LogRefusedFile(path, "not found; only the built-in programs are loaded");
  }
  for (int32_t record = 0; record < kShaderPrograms; ++record) {
    ShaderProgramRecord& program = kernel->shaders.programs[record];
    const uint32_t mask = record < 10 ? 0 : (static_cast<uint32_t>(program.optionBits) | kListLayoutMask);
    // A built-in program may be left out whole; half of one shipped is a damaged folder.
    if (record < 10 && kBuiltIn[record][0]) {
      char halves[2][kPathSize];
      bool there[2];
      for (int32_t half = 0; half < 2; ++half) {
        std::snprintf(halves[half], sizeof halves[half], "%s/%s%s", folder, "pcshader/", kBuiltIn[record][half]);
        there[half] = FileExists(halves[half]);
      }
      for (int32_t half = 0; half < 2; ++half)
        if (!there[half] && there[1 - half])
          LogRefusedFile(halves[half], "not found (the built-in program's %s stage is there)", half ? "vertex" : "pixel");
    }
    for (int32_t stage = 0; stage < 5; ++stage) {
      int32_t* index = StageIndex(program, stage);
      if (*index >= 0) ReleaseShader(kernel, *index);
      const char* file = nullptr;
      if (record < 10) {
        file = stage == 0 ? kBuiltIn[record][0] : stage == 4 ? kBuiltIn[record][1] : nullptr;
      } else if (files->names[record][stage][0]) {
        file = files->names[record][stage];
      }
      *index = -1;
      if (!file) continue;
      std::snprintf(path, sizeof path, "%s/%s%s", folder, "pcshader/", file);
      *index = LoadShader(kernel, kStageKinds[stage], path, mask);
      // The built-in programs are optional; one the list names is there to be drawn with. A
      // vertex stage that is there, listed or built in, needs the input layout beside it.
      if (*index < 0 && record >= 10 && !FileExists(path))
        LogRefusedFile(path, "not found (the shader list %s/pcshader/shdlist.csv names it)", folder);
      char ssf[kPathSize];
      if (*index >= 0 && stage == 0 && SsfPathOf(path, ssf) && !FileExists(ssf))
        LogRefusedFile(ssf, "not found (the vertex program's input layout)");
    }
  }
  MemFree(files);
}

void LoadShaderList(RenderContext* kernel) {
  char folder[kPathSize];
  GetExeFolder(folder);
  LoadShaderListFrom(kernel, folder);
}

void ReleaseShaderList(RenderContext* kernel, int32_t record) {
  for (int32_t r = 0; r < kShaderPrograms; ++r) {
    if (record != -1 && r != record) continue;
    ShaderProgramRecord& program = kernel->shaders.programs[r];
    for (int32_t stage = 0; stage < 5; ++stage)
      if (*StageIndex(program, stage) >= 0) ReleaseShader(kernel, *StageIndex(program, stage));
  }
}

void ReleaseAllShaders(RenderContext* kernel) { ReleaseShaderList(kernel, -1); }

void FillStageConstantLayout(RenderContext* kernel, int32_t stage, int32_t index, ConstantLayout* layout) {
  layout->counts[stage] = 0;
  layout->buffers[stage] = nullptr;
  if (index < 0 || index >= kShaderListCapacity || !kernel->shaders.shaderList) return;
  const ShaderListEntry& entry = kernel->shaders.shaderList[index];
  uint32_t sizes[hal::gpu::kReflectRegisters] = {};
  const int32_t count =
      entry.byteCode ? hal::gpu::ReflectConstantBuffers(entry.byteCode, static_cast<size_t>(entry.byteCodeSize), sizes)
                     : 0;
  if (count <= 0) return;
  auto** buffers = static_cast<hal::gpu::Buffer**>(MemCalloc(static_cast<size_t>(count), sizeof(hal::gpu::Buffer*)));
  if (!buffers) return;
  for (int32_t reg = 0; reg < count; ++reg)
    if (sizes[reg] > 0) buffers[reg] = CVramBuffer::VRAMNew(&kernel->gpu.vram, static_cast<int32_t>(sizes[reg]), 2);
  layout->counts[stage] = count;
  layout->buffers[stage] = buffers;
}

void FillConstantLayout(RenderContext* kernel, const int32_t shaders[5], ConstantLayout* layout) {
  for (int32_t stage = 0; stage < 5; ++stage) {
    if (shaders[stage] < 0) {
      layout->counts[stage] = -1;
      layout->buffers[stage] = nullptr;
      continue;
    }
    FillStageConstantLayout(kernel, stage, shaders[stage], layout);
  }
}

void ReleaseConstantLayout(RenderContext* kernel, ConstantLayout* layout) {
  for (int32_t stage = 0; stage < 5; ++stage) {
    hal::gpu::Buffer** buffers = layout->buffers[stage];
    for (int32_t reg = 0; buffers && reg < layout->counts[stage]; ++reg)
      if (buffers[reg] && kernel) ReleaseTrackedResource(&kernel->gpu.vram, buffers[reg]);
    MemFree(buffers);
  }
  *layout = ConstantLayout();
}

int32_t LoadShaderProgram(ShaderProgramObject* program, RenderContext* kernel, const char* vertexPath,
                          const char* pixelPath) {
  program->hull = program->domain = program->geometry = -1;
  program->hullControlPoints = 0;
  program->layout = nullptr;
  program->vertex = LoadShader(kernel, kShaderKindVertex, vertexPath, 0);
  if (program->vertex < 0) {
    program->pixel = -1;
    BuildProgramLayout(program, kernel);
    return 0;
  }
  program->pixel = LoadShader(kernel, kShaderKindPixel, pixelPath, 0);
  return 1;
}

int32_t ReleaseShaderProgram(ShaderProgramObject* program, RenderContext* kernel) {
  for (int32_t* index : {&program->vertex, &program->pixel, &program->hull, &program->domain, &program->geometry}) {
    if (*index >= 0) ReleaseShader(kernel, *index);
    *index = -1;
  }
  program->hullControlPoints = 0;
  if (program->layout) {
    ReleaseConstantLayout(kernel, program->layout);
    MemFree(program->layout);
    program->layout = nullptr;
  }
  return 1;
}

ConstantLayout* BuildProgramLayout(ShaderProgramObject* program, RenderContext* kernel) {
  if (program->layout) return program->layout;
  auto* layout = static_cast<ConstantLayout*>(MemAlloc(sizeof(ConstantLayout)));
  if (!layout) return nullptr;
  new (layout) ConstantLayout();
  // The layout's stage order is vertex, hull, domain, geometry, pixel.
  const int32_t shaders[5] = {program->vertex, program->hull, program->domain, program->geometry, program->pixel};
  FillConstantLayout(kernel, shaders, layout);
  layout->programId = 0;
  program->layout = layout;
  return layout;
}

#include "render/text/font_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "libmisc/errorlog.h"
#include "libmisc/refused_files.h"
#include "libmisc/file.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/maths.h"
#include "libmisc/paths.h"
#include "render/draw2d/tex_draw.h"
#include "render/draw2d/ui_layout.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/render_area.h"
#include "render/text/font_renderer_internal.h"
#include "render/text/text_codec.h"
#include "render/text/text_codec_internal.h"
#include "render/texture/tex_lock.h"
#include "render/texture/tex_mgr.h"

namespace {

constexpr uint16_t kFontMinVersion = 0x0101;
constexpr int32_t kGlyphRecordBytes = 12;
constexpr int32_t kLocalGlyphs = 256;

struct GlyphInfo {
  int32_t width, height, top, bearing, advance;
  uint8_t flags;
  const uint8_t* bits;  // width x height nibbles
};

bool ValidFont(const FontRenderer* r, int32_t font) {
  return r && r->fonts && font >= 0 && font < r->fontCount && r->fonts[font].data;
}
FontEntry* CurrentFont(FontRenderer* r) { return ValidFont(r, r->currentFont) ? &r->fonts[r->currentFont] : nullptr; }
int32_t GlyphCount(const FontEntry* f) { return ReadLeS32(f->header + 8); }
int32_t FontGlyphSize(const FontEntry* f) { return ReadLeU16(f->header + 2); }

// A glyph whose index, record or bitmap lies outside the font counts as invalid.
bool GetGlyph(const FontEntry* f, int32_t index, GlyphInfo* g) {
  if (index < 0 || index >= GlyphCount(f)) return false;
  const int64_t offset = ReadLeU32(f->directory + static_cast<int64_t>(index) * 8 + 4);
  if (offset + kGlyphRecordBytes > f->size) return false;
  const uint8_t* rec = f->data + offset;
  g->width = ReadLeS16(rec);
  g->height = ReadLeS16(rec + 2);
  g->top = ReadLeS16(rec + 4);
  g->bearing = ReadLeS16(rec + 6);
  g->advance = ReadLeS16(rec + 8);
  g->flags = rec[10];
  if (g->width < 0 || g->height < 0) return false;
  const int64_t bytes = (static_cast<int64_t>(g->width) * g->height + 1) / 2;
  if (offset + kGlyphRecordBytes + bytes > f->size) return false;
  g->bits = rec + kGlyphRecordBytes;
  return true;
}

// Width of a glyph under fixed spacing: the spacing, halved for a half-width glyph.
int64_t FixedCell(const FontEntry* f, const GlyphInfo& g) {
  const int64_t s = (g.flags & 1) ? f->spacing / 2 : f->spacing;
  return std::max<int64_t>(g.width, s);
}

// The largest font its header allows: the header, the directory and for every glyph its record
// and a bitmap of at most the square of its page cell (the glyph size rounded up to a power of
// two). Glyph codes are distinct code points, so there are at most 0x110000 glyphs; -1 for a
// header counting more or giving no glyph size.
int64_t FontBytesBound(const uint8_t* header) {
  const int64_t count = ReadLeU32(header + 8);
  if (count > 0x110000 || ReadLeU16(header + 2) == 0) return -1;
  int64_t side = 1;
  while (side < ReadLeU16(header + 2)) side <<= 1;
  return kFontHeaderBytes + count * (8 + kGlyphRecordBytes + (side * side + 1) / 2);
}

// Glyphs of the directory whose record or bitmap reaches past size bytes.
int64_t GlyphsPastTheEnd(const uint8_t* data, int64_t size) {
  const int64_t count = ReadLeU32(data + 8);
  int64_t cut = 0;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t offset = ReadLeU32(data + kFontHeaderBytes + i * 8 + 4);
    if (offset + kGlyphRecordBytes > size) {
      ++cut;
      continue;
    }
    const int64_t w = ReadLeS16(data + offset), h = ReadLeS16(data + offset + 2);
    if (w >= 0 && h >= 0 && offset + kGlyphRecordBytes + (w * h + 1) / 2 > size) ++cut;
  }
  return cut;
}

// Reads a font file into a heap block after checking its size against the bound of its header.
// False (logged unless the file is missing) for a broken or oversized file or when memory runs out.
bool ReadFontFile(const char* path, uint8_t** data, int64_t* size) {
  FileRecord file;
  if (!path || !FileOpen(&file, path, "rb")) return false;
  const int64_t length = std::max<int64_t>(0, FileLength(&file));
  uint8_t header[kFontHeaderBytes] = {};
  const int64_t headerBytes = FileRead(&file, header, 1, std::min<int64_t>(length, kFontHeaderBytes));
  if (headerBytes == kFontHeaderBytes) {
    const int64_t bound = FontBytesBound(header);
    if (bound < 0 || length > bound) {
      FileClose(&file);
      if (bound < 0)
        ErrorLog("LoadFont: broken font file : %s\n", path);
      else
        ErrorLog("LoadFont: font file larger than its header allows : %s (%lld bytes)\n", path,
                 static_cast<long long>(length));
      return false;
    }
  }
  int64_t got = 0;
  uint8_t* block = FileReadHead(&file, length, &got);
  FileClose(&file);
  if (!block) return false;
  *data = block;
  *size = std::clamp<int64_t>(got, 0, length);
  return true;
}

void LoadDictionary(const char* path, TextDictionaryKind kind, int64_t maxBytes, const char* message) {
  if (!path) return;
  const int64_t length = FileSizeByName(path);
  if (length > maxBytes) {
    ErrorLog("Dictionary larger than its table : %s (%lld bytes, at most %lld)\n", path, static_cast<long long>(length),
             static_cast<long long>(maxBytes));
    return;
  }
  size_t size = 0;
  uint8_t* data = FileReadAll(path, &size, maxBytes);
  if (!data) {
    ErrorLog(message, path);
    return;
  }
  // The count first, then its entries: an empty or cut table is refused as a missing one is.
  const int64_t entryBytes = kind == kDictSjisToUtf8 ? 4 : 8;
  if (size < 4 || static_cast<int64_t>(ReadLeU32(data)) > (static_cast<int64_t>(size) - 4) / entryBytes) {
    ErrorLog("Dictionary cut short : %s (%lld bytes, %lld entries stated)\n", path, static_cast<long long>(size),
             size < 4 ? 0LL : static_cast<long long>(ReadLeU32(data)));
    MemFree(data);
    return;
  }
  // No entries stated before bytes of entries: a file of zeros, not an empty dictionary.
  if (ReadLeU32(data) == 0 && size > 4) {
    ErrorLog("Dictionary states no entry : %s (%lld bytes)\n", path, static_cast<long long>(size));
    CountRefusedFile(path);
    MemFree(data);
    return;
  }
  ReplaceTextDictionary(kind, data, static_cast<int64_t>(size));
}

CTexMgr* Textures(const FontRenderer* r) { return r->context ? r->context->textureManager : nullptr; }

void AdvanceClock(FontRenderer* r) {
  if (++r->clock == 0) r->clock = 1;
}

bool SameKey(const int32_t* key, const int32_t* run, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (key[i] != run[i]) return false;
  return key[count] == -1;
}

// The page a missed run goes to: the oldest when it is idle, else the oldest idle one; -1 none.
int32_t ChoosePage(FontRenderer* r) {
  CTexMgr* mgr = Textures(r);
  if (!mgr) return -1;
  auto age = [&](int32_t p) { return r->clock - r->pages[p].stamp; };
  int32_t oldest = -1;
  for (int32_t p = 0; p < r->pageCount; ++p)
    if (age(p) != 0 && (oldest < 0 || age(p) > age(oldest))) oldest = p;
  if (oldest >= 0 && IsTexIdle(mgr, r->pages[oldest].texture)) return oldest;
  int32_t idle = -1;
  for (int32_t p = 0; p < r->pageCount; ++p)
    if (age(p) != 0 && (idle < 0 || age(p) > age(idle)) && IsTexIdle(mgr, r->pages[p].texture)) idle = p;
  return idle;
}

// A byte from a value truncated and bounded to 0..255; NaN gives 0.
uint8_t ByteOf(float value) { return value > 0.0f ? static_cast<uint8_t>(std::trunc(std::min(value, 255.0f))) : 0; }

// Fade factor of a position across one axis of the clip rectangle.
float FadeFactor(float p, float lo, float hi, float fadeLo, float fadeHi) {
  if (p < lo || p > hi) return 0.0f;
  if (p == lo) return fadeLo != 0.0f ? 0.0f : 1.0f;
  if (p == hi) return fadeHi != 0.0f ? 0.0f : 1.0f;
  if (fadeLo > 0.0f && p < lo + fadeLo) return (p - lo) / fadeLo;
  if (fadeHi > 0.0f && p > hi - fadeHi) return (hi - p) / fadeHi;
  return 1.0f;
}

// The four grid lines of one axis between the clamped ends e[0] and e[3].
void GridLines(float e[4], float fadeLine0, float fadeLine1, bool split) {
  e[1] = (fadeLine0 > e[0] && fadeLine0 <= e[3]) ? fadeLine0 : e[0];
  e[2] = fadeLine1 >= e[0] ? std::min(fadeLine1, e[3]) : e[3];
  if (!split) return;
  if (e[1] == e[0]) {
    if (e[2] != e[3]) {
      e[1] = (e[0] + e[2]) / 2;
    } else {
      e[1] = e[0] + 0.33f * (e[3] - e[0]);
      e[2] = e[3] - 0.33f * (e[3] - e[0]);
    }
  } else if (e[2] == e[3]) {
    e[2] = (e[1] + e[3]) / 2;
  }
}

float Lerp(float p, float p0, float p1, float t0, float t1) {
  if (p1 == p0) return 0.0f;
  const float t = std::clamp((p - p0) / (p1 - p0), 0.0f, 1.0f);
  return t0 + t * (t1 - t0);
}

struct Quad {
  float x0, y0, x1, y1;  // x1 lies left of x0 for a mirrored run
  float u1, v0, v1;      // u runs from 0 at x0 to u1 at x1
  uint8_t r, g, b, a;
  float slant;
  bool mirrored;
};

// Triangles of the quad cut by a clip rectangle with fades; the vertex count.
int32_t ClipQuad(const Quad& q, const ClipFadeRect& c, TexturedVertex2D* out) {
  float ex[4] = {std::max(std::min(q.x0, q.x1), c.left), 0, 0, std::min(std::max(q.x0, q.x1), c.right)};
  float ey[4] = {std::max(std::min(q.y0, q.y1), c.top), 0, 0, std::min(std::max(q.y0, q.y1), c.bottom)};
  if (!(ex[3] > ex[0]) || !(ey[3] > ey[0])) return 0;
  const float fl = c.left + c.fadeLeft, fr = c.right - c.fadeRight;
  const float ft = c.top + c.fadeTop, fb = c.bottom - c.fadeBottom;
  const bool split = fl > ex[0] || fr <= ex[3] || ft > ey[0] || fb <= ey[3];
  GridLines(ex, fl, fr, split);
  GridLines(ey, ft, fb, split);
  float fx[4], fy[4];
  for (int32_t i = 0; i < 4; ++i) {
    fx[i] = FadeFactor(ex[i], c.left, c.right, c.fadeLeft, c.fadeRight);
    fy[i] = FadeFactor(ey[i], c.top, c.bottom, c.fadeTop, c.fadeBottom);
  }
  auto vertex = [&](int32_t i, int32_t j) {
    const uint8_t alpha = ByteOf(static_cast<float>(q.a) * fx[i] * fy[j]);
    float x = ex[i];
    const float y = ey[j];
    if (q.slant != 0.0f && q.y1 != q.y0) x += q.slant * (q.y1 - y) / (q.y1 - q.y0);
    return TexturedVertex2D{Lerp(ex[i], q.x0, q.x1, 0.0f, q.u1), Lerp(y, q.y0, q.y1, q.v0, q.v1), q.r, q.g, q.b, alpha, x, y, 0xFFFF};
  };
  int32_t n = 0;
  for (int32_t j = 0; j < 3; ++j) {
    for (int32_t i = 0; i < 3; ++i) {
      if (ex[i + 1] == ex[i] || ey[j + 1] == ey[j]) continue;
      if (fx[i] == 0.0f && fx[i + 1] == 0.0f && fy[j] == 0.0f && fy[j + 1] == 0.0f) continue;
      // A mirrored run walks the grid from its right side; exchanging the second and third
      // vertex then keeps the winding.
      const int32_t first = q.mirrored ? i + 1 : i, second = q.mirrored ? i : i + 1;
      const TexturedVertex2D a = vertex(first, j), b = vertex(second, j), c2 = vertex(first, j + 1),
                             d = vertex(second, j + 1);
      if (q.mirrored) {
        out[n++] = a, out[n++] = c2, out[n++] = b;
        out[n++] = b, out[n++] = c2, out[n++] = d;
      } else {
        out[n++] = a, out[n++] = b, out[n++] = c2;
        out[n++] = b, out[n++] = d, out[n++] = c2;
      }
    }
  }
  return n;
}

// Converts a text into glyph indices with a capacity of its length + 1 and hands them on.
template <typename Body>
float WithGlyphs(FontRenderer* r, const char* text, bool sjis, Body body) {
  if (!text) return 0.0f;
  const size_t length = std::strlen(text);
  if (length + 1 > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0.0f;
  int32_t local[kLocalGlyphs];
  int32_t* glyphs = local;
  if (length >= kLocalGlyphs) {
    glyphs = static_cast<int32_t*>(MemAlloc((length + 1) * sizeof(int32_t)));
    if (!glyphs) return 0.0f;
  }
  const auto capacity = static_cast<int32_t>(length + 1);
  if (sjis)
    SjisToGlyphs(r, glyphs, text, capacity);
  else
    Utf8ToGlyphs(r, glyphs, text, capacity);
  const float result = body(glyphs);
  if (glyphs != local) MemFree(glyphs);
  return result;
}

}  // namespace

bool InitFontRenderer(FontRenderer* r, RenderContext* context, const char* sjisToUtf8Path,
                      const char* utf8ToSjisPath) {
  r->kind = 1;
  r->context = context;
  r->pages = nullptr;
  r->pageCount = 0;
  r->pagesWanted = kFontPagesWanted;
  r->glyphSize = 0;
  r->clock = 1;
  r->pageWidth = 0;
  r->cellSize = 0;
  r->instanceId = 0;
  uint32_t* instanceMap = GetRenderArea().fontInstanceMap;
  for (uint32_t id = 1; id < 256; ++id) {
    if (!(instanceMap[id / 32] & (1u << (id % 32)))) {
      instanceMap[id / 32] |= 1u << (id % 32);
      r->instanceId = id;
      break;
    }
  }
  if (!r->instanceId) {
    ErrorLog("Instance count over!!\n");
    return false;
  }
  r->currentFont = -1;
  r->fontCount = 1;
  r->fonts = static_cast<FontEntry*>(MemCalloc(1, sizeof(FontEntry)));
  if (!r->fonts) {
    r->fontCount = 0;
    return false;
  }
  LoadDictionary(sjisToUtf8Path, kDictSjisToUtf8, kSjisUtf8DictionaryMaxBytes, "Cannot load S-JIS to UTF-8 Dic : %s\n");
  LoadDictionary(utf8ToSjisPath, kDictUtf8ToSjis, kUtf8SjisDictionaryMaxBytes, "Cannot load UTF-8 to S-JIS Dic : %s\n");
  return SjisUtf8Dictionary()->data && Utf8SjisDictionary()->data;
}

void ReleaseFontRenderer(FontRenderer* r) {
  if (r->fonts) {
    for (int32_t f = 0; f < r->fontCount; ++f) {
      FontEntry& entry = r->fonts[f];
      if (!entry.data) continue;
      if (r->currentFont == f) r->currentFont = -1;
      for (int32_t p = 0; p < r->pageCount; ++p) {
        GlyphPage& page = r->pages[p];
        if (page.font != f) continue;
        page.font = -1;
        page.stamp = 0;
        std::memset(page.key, 0, sizeof(page.key));
        page.key[0] = -1;
      }
      MemFree(entry.data);
      std::memset(&entry, 0, sizeof(entry));
    }
  }
  ReleaseGlyphPages(r);
  if (r->fonts) MemFree(r->fonts);
  r->fonts = nullptr;
  r->fontCount = 0;
  if (r->instanceId > 0 && r->instanceId < 256)
    GetRenderArea().fontInstanceMap[r->instanceId / 32] &= ~(1u << (r->instanceId % 32));
  r->instanceId = 0;
}

int32_t LoadFont(FontRenderer* r, const char* path) {
  if (!r->fonts || !path) return -1;
  char key[64] = {};
  PathBaseName(key, path, sizeof(key));
  for (int32_t f = 0; f < r->fontCount; ++f) {
    FontEntry& entry = r->fonts[f];
    if (!entry.data) continue;
    bool same = true;
    for (int32_t i = 0; i < 64 && same; ++i) {
      char a = entry.name[i], b = key[i];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
      same = a == b;
      if (!a) break;
    }
    if (same) {
      ++entry.references;
      return f;
    }
  }
  int32_t slot = -1;
  for (int32_t f = 0; f < r->fontCount && slot < 0; ++f)
    if (!r->fonts[f].data) slot = f;
  if (slot < 0) return -1;
  uint8_t* data = nullptr;
  int64_t size = 0;
  if (!ReadFontFile(path, &data, &size)) return -1;
  if (size < 2 || ReadLeU16(data) < kFontMinVersion) {
    MemFree(data);
    return -1;
  }
  // The directory must lie within the file and the cell must have a height.
  if (size < kFontHeaderBytes || kFontHeaderBytes + static_cast<int64_t>(ReadLeU32(data + 8)) * 8 > size ||
      ReadLeU16(data + 2) == 0) {
    ErrorLog("LoadFont: broken font file : %s\n", path);
    MemFree(data);
    return -1;
  }
  // Every glyph the directory lists must be whole: a cut file would lose them without a word.
  if (const int64_t cut = GlyphsPastTheEnd(data, size)) {
    ErrorLog("LoadFont: font file cut short : %s (%lld of %u glyphs past its end)\n", path, static_cast<long long>(cut),
             ReadLeU32(data + 8));
    MemFree(data);
    return -1;
  }
  FontEntry& entry = r->fonts[slot];
  std::memset(&entry, 0, sizeof(entry));
  std::snprintf(entry.name, sizeof(entry.name), "%s", key);
  entry.references = 1;
  entry.data = data;
  entry.size = size;
  entry.header = data;
  entry.directory = data + kFontHeaderBytes;
  const int32_t fontSize = FontGlyphSize(&entry);
  auto takeOut = [&]() {
    MemFree(entry.data);
    std::memset(&entry, 0, sizeof(entry));
    return -1;
  };
  if (r->pages) {
    if (fontSize > r->glyphSize) return takeOut();
    return slot;
  }
  if (r->glyphSize < 1) r->glyphSize = fontSize;
  r->glyphSize = std::max(r->glyphSize, 4);
  if (r->glyphSize < fontSize || !CreateGlyphPages(r, r->pagesWanted, r->glyphSize)) return takeOut();
  return slot;
}

bool CreateGlyphPages(FontRenderer* r, int32_t pageCount, int32_t glyphSize) {
  ReleaseGlyphPages(r);
  if (pageCount < 1 || glyphSize < 1) return false;
  int32_t cell = 1;
  while (cell < glyphSize && cell < 1024) cell <<= 1;
  r->cellSize = cell;
  r->pageWidth = std::min(cell <= 64 ? 16 * cell : 8 * cell, 4096);
  r->glyphSize = glyphSize;
  r->pages = static_cast<GlyphPage*>(MemCalloc(static_cast<size_t>(pageCount), sizeof(GlyphPage)));
  if (!r->pages) {
    ReleaseGlyphPages(r);
    return false;
  }
  r->pageCount = pageCount;
  CTexMgr* mgr = Textures(r);
  for (int32_t j = 0; j < pageCount; ++j) {
    GlyphPage& page = r->pages[j];
    page.texture = -1;
    if (!mgr) continue;
    char name[kTexNameBytes];
    std::snprintf(name, sizeof(name), "*f%03x%03x", r->instanceId & 0xFFF, static_cast<uint32_t>(j) & 0xFFF);
    const int32_t slot = CreateTex(mgr, name, r->pageWidth, r->cellSize, nullptr, nullptr, kTexModeRgba);
    page.texture = slot >= 0 ? slot : -1;
  }
  return true;
}

void ReleaseGlyphPages(FontRenderer* r) {
  if (r->pages) {
    if (r->context) FlushDrawCommands(r->context);
    if (CTexMgr* mgr = Textures(r))
      for (int32_t p = 0; p < r->pageCount; ++p)
        if (r->pages[p].texture >= 0) ReleaseTex(mgr, r->pages[p].texture, 0);
    MemFree(r->pages);
  }
  r->pages = nullptr;
  r->pageCount = 0;
  r->pageWidth = 0;
  r->cellSize = 0;
}

int32_t SetFontSpacing(FontRenderer* r, int32_t font, int32_t percent) {
  if (!ValidFont(r, font)) return 0;
  FontEntry& entry = r->fonts[font];
  const int32_t previous = entry.spacingPercent;
  percent = std::max(percent, 0);
  int64_t spacing = static_cast<int64_t>(FontGlyphSize(&entry)) * percent / 100;
  if (percent > 0 && spacing == 0) spacing = 1;
  entry.spacingPercent = percent;
  entry.spacing = static_cast<int32_t>(std::min<int64_t>(spacing, std::numeric_limits<int32_t>::max()));
  return previous;
}

int32_t FindGlyph(const uint8_t* directory, int32_t glyphCount, uint32_t code) {
  if (!directory || glyphCount <= 0) return 0;
  for (const uint32_t wanted : {code, kFontFallbackCode}) {
    int64_t position = 1;
    while (position <= glyphCount) {
      const uint32_t here = ReadLeU32(directory + (position - 1) * 8);
      if (here == wanted) return static_cast<int32_t>(position - 1);
      position = position * 2 + (wanted > here ? 1 : 0);
    }
  }
  return 0;
}

int32_t Utf8ToGlyphs(FontRenderer* r, int32_t* out, const char* text, int32_t capacity) {
  if (capacity < 1) return 0;
  out[0] = -1;
  FontEntry* font = CurrentFont(r);
  if (!font || !text) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
  const int32_t count = GlyphCount(font);
  int32_t n = 0;
  while (n < capacity - 1) {
    uint32_t code = 0;
    const int32_t used = DecodeUtf8Char(&code, reinterpret_cast<const char*>(p));
    if (!used) break;
    out[n++] = FindGlyph(font->directory, count, code);
    p += used;
  }
  out[n] = -1;
  return n;
}

int32_t SjisToGlyphs(FontRenderer* r, int32_t* out, const char* text, int32_t capacity) {
  if (capacity < 1) return 0;
  out[0] = -1;
  FontEntry* font = CurrentFont(r);
  const TextDictionary* dict = SjisUtf8Dictionary();
  if (!font || !text || !dict->data) return 0;
  const int32_t count = GlyphCount(font);
  int32_t n = 0;
  while (n < capacity - 1) {
    char utf8[5];
    const int32_t used = SjisCharToUtf8(text, dict, utf8);
    if (!used) break;
    uint32_t code = 0;
    if (!DecodeUtf8Char(&code, utf8)) break;
    out[n++] = FindGlyph(font->directory, count, code);
    text += used;
  }
  out[n] = -1;
  return n;
}

float MeasureGlyphs(FontRenderer* r, const int32_t* glyphs, float size, float hscale) {
  FontEntry* font = CurrentFont(r);
  if (!font || !glyphs) return 0.0f;
  int64_t sum = 0, leading = 0;
  for (const int32_t* g = glyphs; *g != -1; ++g) {
    GlyphInfo info;
    if (!GetGlyph(font, *g, &info)) continue;
    if (font->spacing) {
      sum += FixedCell(font, info);
    } else if (sum == 0 && info.bearing < 0) {
      sum += info.advance;
      leading = info.bearing;
    } else {
      sum += info.bearing + info.advance;
    }
  }
  sum += leading;
  return size * hscale / static_cast<float>(FontGlyphSize(font)) * static_cast<float>(sum);
}

float MeasureTextWidth(FontRenderer* r, const char* text, float size, float hscale) {
  if (!CurrentFont(r)) return 0.0f;
  return WithGlyphs(r, text, false, [&](const int32_t* glyphs) { return MeasureGlyphs(r, glyphs, size, hscale); });
}

float DrawGlyphs(FontRenderer* r, float x, float y, const int32_t* glyphs, uint32_t colour, float alpha, float size,
                 float hscale, float slant, const ClipFadeRect* clip) {
  FontEntry* font = CurrentFont(r);
  if (!font || !glyphs || glyphs[0] == -1 || !r->pages) return 0.0f;
  CTexMgr* mgr = Textures(r);
  const int32_t fontSize = FontGlyphSize(font);
  const int64_t runLimit = r->pageWidth - fontSize / 2;
  float sx = size * hscale / static_cast<float>(fontSize);
  const UiLayout* layout = GetUiLayout();
  if (layout->scalingOn) sx *= layout->scale;
  Quad q{};
  q.r = static_cast<uint8_t>(colour >> 16);
  q.g = static_cast<uint8_t>(colour >> 8);
  q.b = static_cast<uint8_t>(colour);
  q.a = UnitToByte(alpha);
  q.slant = slant;
  q.mirrored = sx < 0.0f;
  float pen = x;
  const int32_t* next = glyphs;
  while (*next != -1) {
    // Cut the run. Every run takes at least one glyph, so the pen always moves on.
    int32_t run[kFontRunGlyphs + 1];
    int32_t count = 0;
    int64_t width = 0, start = 0;
    while (count < kFontRunGlyphs && next[count] != -1) {
      GlyphInfo info;
      int64_t add = 0, offset = 0;
      if (GetGlyph(font, next[count], &info)) {
        if (font->spacing)
          add = FixedCell(font, info);
        else if (width == 0 && info.bearing < 0)
          add = info.advance, offset = info.bearing;
        else
          add = info.bearing + info.advance;
      }
      if (count > 0 && width + add >= runLimit) break;
      if (offset) start = offset;
      width += add;
      run[count] = next[count];
      ++count;
    }
    run[count] = -1;
    next += count;

    int32_t hit = -1;
    for (int32_t p = 0; p < r->pageCount && hit < 0; ++p) {
      const GlyphPage& page = r->pages[p];
      if (page.spacing == font->spacing && page.font == r->currentFont && SameKey(page.key, run, count)) hit = p;
    }
    AdvanceClock(r);
    if (hit < 0) {
      hit = ChoosePage(r);
      if (hit < 0) continue;  // no idle page: this run is not drawn
      GlyphPage& page = r->pages[hit];
      RasteriseGlyphRun(r, page.texture, run, &page.width, &page.size);
      std::memcpy(page.key, run, sizeof(int32_t) * static_cast<size_t>(count + 1));
      page.spacing = font->spacing;
      page.font = r->currentFont;
    }
    GlyphPage& page = r->pages[hit];
    page.stamp = r->clock;

    pen += static_cast<float>(start) * sx;
    q.x0 = pen;
    q.x1 = q.x0 + static_cast<float>(page.width + 1) * sx;
    q.y0 = y;
    q.y1 = y + size * static_cast<float>(page.size - 2) / static_cast<float>(fontSize);
    q.u1 = static_cast<float>(page.width + 1);
    q.v0 = 1.0f;
    q.v1 = static_cast<float>(page.size - 1);
    if (mgr) {
      if (!clip) {
        auto vertex = [&](float vx, float vy, float u, float v) {
          return TexturedVertex2D{u, v, q.r, q.g, q.b, q.a, vx, vy, 0xFFFF};
        };
        const TexturedVertex2D left[2] = {vertex(q.x0 + slant, q.y0, 0, q.v0), vertex(q.x0, q.y1, 0, q.v1)};
        const TexturedVertex2D right[2] = {vertex(q.x1 + slant, q.y0, q.u1, q.v0), vertex(q.x1, q.y1, q.u1, q.v1)};
        // A mirrored run starts the strip on its left end, which is x1, to keep the winding.
        const TexturedVertex2D* a = q.mirrored ? right : left;
        const TexturedVertex2D* b = q.mirrored ? left : right;
        const TexturedVertex2D strip[4] = {a[0], b[0], a[1], b[1]};
        DrawTexPrims(mgr, page.texture, strip, 2, kPrimTriangleStrip, nullptr);
      } else {
        TexturedVertex2D grid[54];
        const int32_t n = ClipQuad(q, *clip, grid);
        if (n >= 3) DrawTexPrims(mgr, page.texture, grid, n / 3, kPrimTriangleList, nullptr);
      }
    }
    pen += static_cast<float>(page.width) * sx;
  }
  return pen - x;
}

float DrawFontText(FontRenderer* r, float x, float y, const char* text, uint32_t colour, int32_t, float alpha,
                   float size, float hscale, float slant, const ClipFadeRect* clip) {
  if (!CurrentFont(r)) return 0.0f;
  return WithGlyphs(r, text, false, [&](const int32_t* glyphs) {
    return DrawGlyphs(r, x, y, glyphs, colour, alpha, size, hscale, slant, clip);
  });
}

float DrawFontTextSjis(FontRenderer* r, float x, float y, const char* text, uint32_t colour, float size) {
  if (!CurrentFont(r)) return 0.0f;
  return WithGlyphs(r, text, true, [&](const int32_t* glyphs) {
    return DrawGlyphs(r, x, y, glyphs, colour, 1.0f, size, 1.0f, 0.0f, nullptr);
  });
}

int32_t RasteriseGlyphRun(FontRenderer* r, int32_t texture, const int32_t* glyphs, int32_t* outWidth,
                          int32_t* outSize) {
  *outWidth = 0;
  *outSize = 0;
  FontEntry* font = CurrentFont(r);
  CTexMgr* mgr = Textures(r);
  if (!font || !mgr || !glyphs || texture < 0 || texture >= TexSlotCount) return 0;
  TexRecord* record = &mgr->records[texture];
  TexPixelLock lock;
  if (!LockTexPixels(record, &lock, 0)) return 0;
  int32_t bytesPerPixel = 0;
  if (lock.storageCode == 0x800) {
    if (lock.pixelCode == 1) bytesPerPixel = 1;
    if (lock.pixelCode == 8) bytesPerPixel = 2;
    if (lock.pixelCode == 16) bytesPerPixel = 4;
  }
  const int32_t rowLength = lock.width, rows = lock.height;
  if (!bytesPerPixel || !lock.data || rowLength <= 0 || rows <= 0 ||
      lock.rowPitch < static_cast<int64_t>(rowLength) * bytesPerPixel) {
    UnlockTexPixels(record, &lock);
    return 0;
  }
  const int32_t fontSize = FontGlyphSize(font);
  const float measured = MeasureGlyphs(r, glyphs, static_cast<float>(fontSize), 1.0f);
  const int64_t runWidth = static_cast<int64_t>(std::ceil(std::clamp(measured, -1e9f, 1e9f)));
  auto pixel = [&](int32_t px, int32_t py) { return lock.data + static_cast<size_t>(py) * lock.rowPitch + px * bytesPerPixel; };

  int32_t clearRows = std::min(rows, fontSize);
  if (rows > clearRows) ++clearRows;
  const auto clearLength = static_cast<int32_t>(std::clamp<int64_t>(fontSize / 2 + runWidth, 0, rowLength));
  for (int32_t py = 0; py < clearRows; ++py) {
    for (int32_t px = 0; px < clearLength; ++px) {
      uint8_t* p = pixel(px, py);
      if (bytesPerPixel == 4) {
        const uint32_t v = 0x00FFFFFFu;
        std::memcpy(p, &v, 4);
      } else if (bytesPerPixel == 2) {
        p[0] = 0xFF;
        p[1] = 0x0F;
      } else {
        p[0] = 0;
      }
    }
  }

  int64_t pen = 0, start = 0;
  for (const int32_t* g = glyphs; *g != -1; ++g) {
    GlyphInfo info;
    if (!GetGlyph(font, *g, &info)) continue;
    int64_t bearing = info.bearing, advance = info.advance;
    const int64_t w = info.width;
    if (font->spacing) {
      const int64_t cell = FixedCell(font, info);
      if (bearing + advance != cell) {
        if (info.flags & 2) {
          bearing = 0;
          advance = cell;
        } else if (info.flags & 4) {
          bearing = cell - w;
          advance = w;
        } else {
          bearing = (cell - w) >> 1;
          advance = cell - bearing;
        }
      }
    }
    if (bearing + w + pen > rowLength - 1) break;
    pen += bearing;
    int64_t column = pen;
    if (column < 0) {
      column = 0;
      start = bearing;
    }
    column = std::min<int64_t>(column, rowLength);
    const int32_t top = std::clamp(info.top, 0, rows);
    const int32_t height = std::min(info.height, rows);
    for (int32_t k = 0; k < height && top + k < rows; ++k) {
      for (int32_t i = 0; i < info.width && column + i < rowLength; ++i) {
        const int64_t nibble = static_cast<int64_t>(k) * info.width + i;
        const uint8_t byte = info.bits[nibble / 2];
        const uint32_t n = (nibble & 1) ? byte >> 4 : byte & 15;
        uint8_t* p = pixel(static_cast<int32_t>(column + i), top + k);
        if (bytesPerPixel == 4) {
          uint32_t v;
          std::memcpy(&v, p, 4);
          v = std::min<uint32_t>(255, (v >> 24) + 17 * n) << 24 | 0x00FFFFFFu;
          std::memcpy(p, &v, 4);
        } else if (bytesPerPixel == 2) {
          const uint32_t a = std::min<uint32_t>(15, (p[1] >> 4) + n);
          p[0] = 0xFF;
          p[1] = static_cast<uint8_t>(a << 4 | 0x0F);
        } else {
          p[0] = static_cast<uint8_t>(std::min<uint32_t>(255, p[0] + 17 * n));
        }
      }
    }
    pen = column + advance;
  }
  UnlockTexPixels(record, &lock);
  *outWidth = static_cast<int32_t>(std::clamp<int64_t>(pen, 0, rowLength));
  *outSize = fontSize;
  return static_cast<int32_t>(start + *outWidth);
}

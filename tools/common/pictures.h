// The picture recipe of the demo data (demo/pictures.txt): what each picture is drawn as and
// how it is stored. itpmake writes the files; the tests draw the same pixels to compare.
//
// One picture per line, fields separated by blanks ('#' starts a comment line):
//   name width height form storage compression mips draw colour
// form: "4/1", "4/2", "4/3" (16-bit layouts), "5" (32-bit), "iti" or "png"; storage,
// compression and mips are numbers for .itp and "-" otherwise; draw: "pads" (pad glyph
// sheet), "keys" (keyboard glyph sheet), "ascii" (6 x 6 small-font cells), "label" (a
// placeholder: a frame and a ring, no word), "fill" (the background only, for the plain
// default textures), "title" (the title's item words, cursor strip and logo banner at the
// places the title reads them, on a 1024 x 1024 sheet) or "emblem" (the title model's
// surface: light, with a darker ring) or "cells" (the cells listed on the lines that follow);
// colour: background as RRGGBB, or "none".
//
// A "cells" picture lists its cells on the lines right after it, each beginning with "+":
//   + box X Y W H [MARK]              an outlined cell (a plate, frame, bar or icon), with a
//                                     white mark in it: left, right, up or down (an arrow
//                                     head), disc or ring
//   + word X Y W H WORD               an outlined cell showing WORD ('_' is a space): only for
//                                     a picture whose word is what the game shows there (a
//                                     title item, a menu row's name, a banner)
//   + grid X Y W H COLUMNS ROWS FIRST  COLUMNS x ROWS outlined cells of W x H from (X, Y),
//                                     numbered from FIRST along the rows, each with a mark
//                                     of the shape and colour its number picks
//   + glyphs X Y W H CHARS            one outlined cell per character side by side, each
//                                     showing its character ('_' leaves a cell empty)
//   + frame X Y W H EDGE              an outlined cell whose inside, EDGE texels in from its
//                                     border, is transparent (a frame drawn around a picture);
//                                     EDGE 0 leaves the whole cell transparent
//   + solid X Y W H RRGGBB             a cell filled with one opaque colour, no outline (a
//                                     gauge's fill column)
// Every cell lies inside the picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bdf {
struct Font;
}

namespace pictures {

using Bytes = std::vector<uint8_t>;

enum class Form { Itp, Iti, Png };
enum class Draw { Pads, Keys, Ascii, Label, Fill, Title, Emblem, Cells };

enum class Shape { None, Left, Right, Up, Down, Disc, Ring };

struct Cell {
  enum class Kind { Box, Word, Grid, Glyphs, Frame, Solid };
  Kind kind = Kind::Box;
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t columns = 1, rows = 1, first = 0;  // grids
  int32_t edge = 0;                          // a frame's border
  uint32_t rgba = 0;                         // a solid cell's colour
  Shape shape = Shape::None;                 // a box's mark
  std::string text;                          // the word or the glyphs
};

struct Spec {
  std::string name;  // path below the data folder
  int32_t width = 0;
  int32_t height = 0;
  Form form = Form::Itp;
  int32_t format = 5;
  int32_t layout = 5;
  int32_t storage = 0;
  int32_t compression = 0;
  int32_t mips = 0;
  Draw draw = Draw::Label;
  uint32_t background = 0;  // 0xRRGGBBAA
  int32_t line = 0;
  std::vector<Cell> cells;  // of a "cells" picture
};

// False with "line N: ..." on a malformed recipe.
bool ParseRecipe(const std::string& text, std::vector<Spec>* specs, std::string* error);

struct Fonts {
  const bdf::Font* label;  // the demo font
  const bdf::Font* small;  // the 6-pixel font of the small-font cells
};

// Level 0 as RGBA bytes, width x height.
Bytes DrawPicture(const Spec& spec, const Fonts& fonts);
// Level l + 1 from level l: 2 x 2 box average (rounded down), sides halved, not below 1.
Bytes HalfLevel(const Bytes& rgba, int32_t width, int32_t height);
// The file's bytes (.itp or .iti; PNG is written by WritePicture).
Bytes Encode(const Spec& spec, const Bytes& rgba);
// Writes the picture below folder; false with a message.
bool WritePicture(const Spec& spec, const Fonts& fonts, const std::string& folder, std::string* error);
// The RGBA the engine holds after reading the stored form of these pixels.
Bytes AsLoaded(const Spec& spec, const Bytes& rgba);

}  // namespace pictures

// The text sources of map argument files and of a map's entry and event-box files, read into
// the writers' records: one record a line, a tag or keyword followed by its values.
//
// Map arguments: "<tag> <value>..." where a value is a "quoted text" (a text item), a number
// with a point or an exponent (a 32-bit float) or an integer (decimal or 0x, 32-bit). A line
// holding only 0x4012 opens an object list; its lines are "entry <kind> <field>..." (fields
// typed the same way, "_" for a gap) up to a line "end". '#' starts a comment outside quotes.
//
// Entries: "entry <name> <enabled> <x> <y> <z> <half width> <half depth> <height> <turn>
// <destination> <destination entry>". Event boxes: "box <name> <parameter> <kind> <enabled>
// <shape> <x> <y> <z> <half width or radius> <half depth> <height> <turn>".
#pragma once
#include <string>
#include <vector>

#include "writers/arb_writer.h"

namespace arbtext {

// The arb file of a source; false with "line N: why" in error.
bool ParseArgText(const std::string& text, arb::Bytes* out, std::string* error);
bool ParseEntryText(const std::string& text, std::vector<arb::EntryRecord>* out, std::string* error);
bool ParseEventBoxText(const std::string& text, std::vector<arb::EventBoxRecord>* out, std::string* error);

}  // namespace arbtext

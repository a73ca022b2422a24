// The name a view writes for a chord: the root's name and the chord type's.
#pragma once

#include <string>
#include <string_view>

namespace qk::notation {

// The root's name by its pitch class (root & 0x0F, taken modulo 12): "C", "#C",
// "D", ... spelled with sharps, or "C", "bD", "D", ... when the root carries
// the flat-spelling bit (ChordValue::kFlatSpelling); then the type's name
// (`typeName`, none for null). The plain major type, named "maj" in any case,
// is written as `majorText` instead.
std::string ChordName(int root, const char* typeName, std::string_view majorText = {});

}  // namespace qk::notation

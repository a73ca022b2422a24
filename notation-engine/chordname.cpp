#include "notation-engine/chordname.h"

#include <algorithm>
#include <cctype>

#include "model/chords.h"

namespace qk::notation {

std::string ChordName(int root, const char* typeName, std::string_view majorText) {
    static const char* const kSharp[12] = {"C", "#C", "D", "#D", "E", "F", "#F", "G", "#G", "A", "#A", "B"};
    static const char* const kFlat[12] = {"C", "bD", "D", "bE", "E", "F", "bG", "G", "bA", "A", "bB", "B"};
    const int pc = (root & 0x0F) % 12;
    std::string name = (root & ChordValue::kFlatSpelling) ? kFlat[pc] : kSharp[pc];
    const std::string_view type = typeName ? typeName : "";
    const bool major = type.size() == 3 && std::equal(type.begin(), type.end(), "maj", [](char a, char b) {
                           return std::tolower(static_cast<unsigned char>(a)) == b;
                       });
    name += major ? majorText : type;
    return name;
}

}  // namespace qk::notation

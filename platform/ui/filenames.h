// File names between the file system's bytes and wxString, losing no byte
// (platform/filename.h): every path the user interface holds was made by
// FileNameToWx, and every path it hands to the file system goes through
// FileNameFromWx.
#pragma once

#include <string>

#include <wx/string.h>

#include "platform/filename.h"

namespace qk {

inline wxString FileNameToWx(const std::string& bytes) { return wxString::FromUTF8(FileNameToUtf8(bytes)); }
inline std::string FileNameFromWx(const wxString& name) { return Utf8ToFileName(name.utf8_string()); }

}  // namespace qk

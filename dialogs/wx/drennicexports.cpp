// The library's plain exports: each runs its dialog (drennicviews.h).
#include "dialogs/drennic.h"

#include "dialogs/wx/drennicapp.h"

#include <string>

ZN_DRENNIC_API const char* ZnDrennicGetPatchName(int patch) {
    thread_local std::string name;
    name = CDrennicApp::Get().Patches().PatchName(static_cast<uint32_t>(patch));
    return name.c_str();
}

/*
 * Each accessor loads string `id` through Load and converts the UTF-8 bytes to a wxString.
 */
#include "platform/ui/uitext.h"

#include <optional>
#include <string>

#include "platform/message.h"
#include "platform/ui/resources.h"

namespace qk {

std::string UiTexts::Load(int id) const {
    // The scope lives until Load returns, so only this one LoadString call reads the named
    // module's resources.
    std::optional<ResourceScope> scope;
    if (!module_.empty())
        scope.emplace(module_);
    return LoadString(id);
}

wxString UiTexts::operator()(int id) const { return Wx(Load(id)); }

wxString UiTexts::FirstLine(int id) const { return Wx(qk::FirstLine(Load(id))); }

wxString UiTexts::CommandName(int id) const { return Wx(qk::CommandName(Load(id))); }

}  // namespace qk

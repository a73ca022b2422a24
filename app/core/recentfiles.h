// The labels of the recent-file entries in the File menu: "&1 name" with the
// file's bare name, and its full path only where two entries share a name
// (they must be told apart). An '&' of a name is doubled so that it shows.
#pragma once

#include <string>
#include <vector>

namespace qk::app {

std::vector<std::string> RecentFileLabels(const std::vector<std::string>& paths);

}  // namespace qk::app

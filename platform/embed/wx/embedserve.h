// A server program's side of the embedding, in a program with windows: the
// fonts of the application folder, the interface language of the settings
// and the program's resources, the window system when there is a display,
// then the container's requests answered as they come while the event loop
// runs (a verb's windows show within its request), until the container
// closes the descriptor. Without a display the requests are answered all the
// same and verbs show nothing.
#pragma once

#include <filesystem>
#include <functional>

#include "platform/embed/serverlink.h"

namespace qk {

using EmbedHandler = std::function<EmbedReply(const EmbedRequest&)>;

// `makeHandler(windows)` gives the handler once the window system is up (or
// is known to be missing: windows false). The program's exit status.
int ServeContainer(int fd, const std::filesystem::path& appDir, const char* resources, char* argv0,
                   const std::function<EmbedHandler(bool windows)>& makeHandler);

// The descriptor of "--embedding <fd>" in an argument, or -1.
int EmbeddingDescriptor(const char* argument);

}  // namespace qk

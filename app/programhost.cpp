/*
 * Keeps the three hosts in one function-local object that SetProgramHosts replaces whole; the
 * getters read it.
 */
#include "app/programhost.h"

namespace {

ProgramHosts& Hosts() {
    static ProgramHosts hosts;
    return hosts;
}

}  // namespace

IMainFrameHost* MainFrameHost() { return Hosts().frame; }

ISongDocumentHost* SongDocumentHost() { return Hosts().document; }

void SetProgramHosts(const ProgramHosts& hosts) { Hosts() = hosts; }

bool CallIntoModule(CQkFrame* point, const char* what, const std::function<void()>& call) {
    if (IModuleCallGuard* guard = Hosts().guard)
        return guard->GuardModuleCall(point, what, call);
    // Without a guard the call runs unprotected and counts as finished.
    call();
    return true;
}

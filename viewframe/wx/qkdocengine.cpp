/*
 * Passes each document-engine call to the play library's Zn functions through one process-wide
 * instance made on first use. PlayDataPlay always passes 1 as the third argument of
 * ZnPlayDataPlay. The other methods pass their arguments straight through and return the library's
 * results unchanged.
 */
#include "viewframe/wx/qkdocengine.h"

#include "engine/vantorel.h"

namespace qk {

VantorelDocEngine& VantorelDocEngine::Instance() {
    // A function-local static, constructed once on the first call and kept until the program
    // exits.
    static VantorelDocEngine engine;
    return engine;
}

CPlayData* VantorelDocEngine::CreatePlayData(CMidiFile* song) { return ZnPlayCreateData(song); }
void VantorelDocEngine::ReleasePlayData(CPlayData* play) { ZnPlayReleaseData(play); }
int VantorelDocEngine::PlayDataPlay(CPlayData* play, int start) { return ZnPlayDataPlay(play, start, 1); }
void VantorelDocEngine::SendSysxData(const CSystemMsgData* messages, uint32_t division) {
    ZnPlaySendSysxData(messages, division);
}
int VantorelDocEngine::GetCurrentInfo(CPlayData* play, PlayCurrentInfo* info) {
    return ZnPlayGetCurrentInfo(play, info);
}
int VantorelDocEngine::SetCurrentInfo(CPlayData* play, PlayCurrentInfo* info) {
    return ZnPlaySetCurrentInfo(play, info);
}
int VantorelDocEngine::SaveAsMidi(CPlayData* play, const std::string& path) {
    return ZnSaveAsMidi(play, path.c_str());
}
int VantorelDocEngine::EditSystemMessages(CSystemMsgData* messages) { return ZnPlaySetSystemMsg(messages); }

}  // namespace qk

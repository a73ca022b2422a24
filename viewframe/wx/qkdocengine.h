// The song document's engine: the engine library's exports behind the
// document's engine interface.
#pragma once

#include "viewframe/core/docengine.h"

namespace qk {

class VantorelDocEngine : public IDocEngine {
public:
    // The one adapter of the process (it holds no state of its own).
    static VantorelDocEngine& Instance();

    CPlayData* CreatePlayData(CMidiFile* song) override;
    void ReleasePlayData(CPlayData* play) override;
    int PlayDataPlay(CPlayData* play, int start) override;
    void SendSysxData(const CSystemMsgData* messages, uint32_t division) override;
    int GetCurrentInfo(CPlayData* play, PlayCurrentInfo* info) override;
    int SetCurrentInfo(CPlayData* play, PlayCurrentInfo* info) override;
    int SaveAsMidi(CPlayData* play, const std::string& path) override;
    int EditSystemMessages(CSystemMsgData* messages) override;
};

}  // namespace qk

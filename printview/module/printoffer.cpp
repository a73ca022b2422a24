// The module that offers the print layout among the views: a frame point of
// the print kind in System/. The program asks it its kind, frees it again and
// from then on offers the print layout (its own print point, linked with the
// program) as a view beside the other modules: an item of the outlook bar's
// first folder. Without this module the print layout is offered only while
// no chord, notation or piano-roll module is bound.
//
// The module holds nothing the program keeps: its point answers its kind and
// nothing else, and goes with the module.
#include "viewframe/core/framelogic.h"
#include "viewframe/wx/qkframe.h"

namespace {

class CPrintOffer final : public CQkFrame {
public:
    int GetFrameFlag() override { return qk::frame::kKindPrint; }
    int GetFrameCount() override { return 0; }
};

}  // namespace

QK_FRAME_POINT_EXPORT CQkFrame* GetQkFramePoint() {
    static CPrintOffer point;
    return &point;
}

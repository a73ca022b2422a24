/*
 * Holds a measure, beat and tick position and paints it as text centred in a client rectangle.
 */
#include "model/label/positionlabel.h"

#include "model/positiontext.h"

bool CPositionLabel::SetPosition(int measure, int beat, int tick) {
    // An unchanged position returns false, so the window can skip a repaint.
    if (measure == measure_ && beat == beat_ && tick == tick_) return false;
    measure_ = measure;
    beat_ = beat;
    tick_ = tick;
    return true;
}

std::string CPositionLabel::GetText() const { return FormatPosition(measure_, beat_, tick_); }

void CPositionLabel::EraseBackground(qk::Canvas& dc, const qk::Rect& client) const {
    dc.FillSolidRect(client, kBackColor);
}

void CPositionLabel::Paint(qk::Canvas& dc, const qk::Rect& client) const {
    const std::string text = GetText();
    dc.SetTextColor(kTextColor);
    dc.SetBkColor(kBackColor);
    const qk::Size extent = dc.GetTextExtent(text);
    // Centring halves the space left by the text: width 100 and text 60 give left + 20.
    dc.TextOut(client.left + (client.Width() - extent.cx) / 2, client.top + (client.Height() - extent.cy) / 2, text);
}

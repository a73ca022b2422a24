/*
 * Copies a mark's data in under a length check and loads or stores the measure-mark list. Loading
 * reads every mark into a local vector and appends them only once all have been read.
 */
#include "model/inform.h"

#include <vector>

#include "platform/archive.h"

bool CInformation::SetData(uint8_t kind_, const uint8_t* data, std::size_t length) {
    // A null pointer is accepted only with length 0, which clears the data.
    if (length > kMaxDataLength || (data == nullptr && length != 0)) return false;
    kind = kind_;
    data_.assign(data, data + length);
    return true;
}

void CInformList::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ArchiveWriter& out = ar.Writer();
        out.WriteU32(static_cast<uint32_t>(GetCount()));
        for (const CInformation& mark : *this) {
            out.WriteU32(static_cast<uint32_t>(mark.GetMeasure()));
            out.WriteU8(mark.kind);
            out.WriteU16(static_cast<uint16_t>(mark.GetLength()));
            out.WriteBytes(mark.GetData());
        }
        return;
    }
    ArchiveReader& in = ar.Reader();
    const uint32_t count = in.ReadU32();
    // Seven is the smallest stored size of one mark: u32 measure, u8 kind, u16 length.
    in.CheckCount(count, 7, "measure marks");
    // The marks gather here first, so a FormatError thrown mid-list leaves the list unchanged.
    std::vector<std::unique_ptr<CInformation>> marks;
    marks.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t measure = in.ReadU32();
        auto mark = std::make_unique<CInformation>();
        mark->SetTick(measure);
        const uint8_t kind = in.ReadU8();
        const uint16_t length = in.ReadU16();
        // A u16 length never exceeds kMaxDataLength, so SetData cannot refuse here.
        mark->SetData(kind, in.ReadByteVector(length));
        marks.push_back(std::move(mark));
    }
    for (auto& mark : marks) Append(std::move(mark));
}

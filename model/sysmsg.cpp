/*
 * Implements the table of system-exclusive messages: a bounds-checked lookup, a setter that
 * enforces the 255-byte limit, clearing, and loading or storing through an Archive. Loading reads
 * all 255 records into a separate array and replaces the table only at the end, so a FormatError
 * or a truncated read leaves the current messages as they were.
 */
#include "model/sysmsg.h"

#include <memory>

#include "platform/archive.h"

namespace {
// Shared empty message that GetMessage returns for any index outside 0-254, so callers always get
// a valid reference.
const CSystemMsgData::Message kNoMessage;
}

const CSystemMsgData::Message& CSystemMsgData::GetMessage(int index) const {
    return index >= 0 && index < kMessageCount ? messages_[static_cast<std::size_t>(index)] : kNoMessage;
}

bool CSystemMsgData::SetMessage(int index, std::string_view name, const std::vector<uint8_t>& data, bool autoSend) {
    if (index < 0 || index >= kMessageCount || data.size() > kMaxLength) return false;
    Message& m = messages_[static_cast<std::size_t>(index)];
    m.name.assign(name);
    m.data = data;
    m.autoSend = autoSend ? 1 : 0;
    return true;
}

void CSystemMsgData::Clear() {
    for (Message& m : messages_) m = Message{};
}

void CSystemMsgData::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ArchiveWriter& out = ar.Writer();
        for (const Message& m : messages_) {
            out.WriteString(m.name);
            out.WriteI32(m.autoSend);
            out.WriteU32(m.GetLength());
            out.WriteBytes(m.data);
        }
        return;
    }
    ArchiveReader& in = ar.Reader();
    // Built on the heap so the 255-message array stays off the stack; it is moved into messages_
    // only once every record has been read.
    auto loaded = std::make_unique<std::array<Message, kMessageCount>>();
    for (Message& m : *loaded) {
        m.name = in.ReadString();
        m.autoSend = in.ReadI32();
        const uint32_t length = in.ReadU32();
        if (length > kMaxLength) {
            throw FormatError("system message of " + std::to_string(length) + " bytes (at most 255 are allowed)");
        }
        m.data = in.ReadByteVector(length);
    }
    messages_ = std::move(*loaded);
}

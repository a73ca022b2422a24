/*
 * Checks, splits, reads, writes and converts to and from hex the byte images of system-exclusive
 * messages. IsValidSyxImage is the one format rule: SplitSysExMessages, ReadSyxFile and
 * ReadSyxStream pass their bytes through it, so the readers set `out` only with an image that
 * passes it. Both readers ask for one byte past kMaxSysMsgBytes, so an over-long source is caught
 * by the size test. FormatSysMsgHex writes text that ParseSysMsgHex reads back to the same bytes.
 */
#include "engine/core/sysexfile.h"

#include "platform/readfile.h"
#include "platform/safesave.h"

#include <cstdio>
#include <istream>

// Walks the bytes in two states. Outside a message, each byte must be F0. Inside one, F7 closes it
// and any other byte of 0x80 or more is refused. F0 01 F7 F0 F7 passes; F0 01 fails at the end
// because it is still inside.
bool IsValidSyxImage(std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > kMaxSysMsgBytes) return false;
    bool inside = false;
    for (uint8_t b : bytes) {
        if (!inside) {
            if (b != 0xF0) return false;
            inside = true;
        } else if (b == 0xF7) {
            inside = false;
        } else if (b >= 0x80) {
            return false;
        }
    }
    return !inside;
}

std::vector<std::span<const uint8_t>> SplitSysExMessages(std::span<const uint8_t> bytes) {
    std::vector<std::span<const uint8_t>> messages;
    if (!IsValidSyxImage(bytes)) return messages;
    std::size_t start = 0;
    // A valid image lets the loop cut after each F7, because the next byte, if any, opens a
    // message. F0 01 F7 F0 02 F7 yields spans of bytes 0-2 and 3-5.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0xF7) {
            messages.push_back(bytes.subspan(start, i + 1 - start));
            start = i + 1;
        }
    }
    return messages;
}

SyxReadResult ReadSyxFile(const std::filesystem::path& path, std::vector<uint8_t>& out) {
    // One byte more than a message may hold tells a file that is too long.
    qk::FileBytes file = qk::ReadRegularFile(path, kMaxSysMsgBytes + 1);
    // Tested before the general failure, so a file over the limit reports a format error, as the
    // header promises.
    if (file.status == qk::ReadFileStatus::kTooLarge) return SyxReadResult::kBadFormat;
    if (!file) return SyxReadResult::kCannotOpen;
    if (!IsValidSyxImage(file.bytes)) return SyxReadResult::kBadFormat;
    out = std::move(file.bytes);
    return SyxReadResult::kOk;
}

SyxReadResult ReadSyxStream(std::istream& in, std::vector<uint8_t>& out) {
    // One byte more than a message may hold tells a file that is too long.
    std::vector<uint8_t> bytes(kMaxSysMsgBytes + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short read sets eof and fail but not bad, so only bad() counts as a read failure. gcount
    // then trims the buffer to what arrived; 256 bytes read means the source is too long and fails
    // validation.
    if (in.bad()) return SyxReadResult::kCannotOpen;
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (!IsValidSyxImage(bytes)) return SyxReadResult::kBadFormat;
    out = std::move(bytes);
    return SyxReadResult::kOk;
}

bool WriteSyxFile(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string* error) {
    try {
        qk::SaveFileBytes(path, bytes);
        return true;
    } catch (const qk::SaveError& e) {
        if (error) *error = e.what();
        return false;
    }
}

std::string FormatSysMsgHex(std::span<const uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 3);
    char digits[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Each byte takes three characters, and the last one has no trailing blank. The four-char
        // buffer holds two digits, a blank and the terminator, so {F0, 7E} gives "f0 7e".
        std::snprintf(digits, sizeof digits, i + 1 < bytes.size() ? "%02x " : "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

bool ParseSysMsgHex(std::string_view text, std::vector<uint8_t>& out) {
    std::vector<uint8_t> bytes;
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        int value = 0, digits = 0;
        for (; i < text.size() && !IsBlank(text[i]); ++i) {
            const int d = HexDigit(text[i]);
            // A third digit in one token refuses the text, so each value stays within 0-255; "f0
            // 1234" fails at the "3".
            if (d < 0 || ++digits > 2) return false;
            value = value * 16 + d;
        }
        // Checked before the push, so the 256th value fails. `out` is assigned only at the end and
        // is left as it was on any refusal.
        if (bytes.size() == kMaxSysMsgBytes) return false;
        bytes.push_back(static_cast<uint8_t>(value));
    }
    out = std::move(bytes);
    return true;
}

// System-exclusive messages of a document's message table as ".syx" files and
// as the hexadecimal text that the message editor shows.
//
// A ".syx" file holds a message's bytes exactly as they are sent, with no
// header: one or more system-exclusive messages (F0, data bytes below 0x80,
// F7) back to back. A table slot holds at most 255 bytes (the stored form
// counts them in one byte), so a longer file is refused like a malformed one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The most bytes one message of the table holds.
inline constexpr std::size_t kMaxSysMsgBytes = 255;

// True for one or more complete system-exclusive messages back to back, at
// most kMaxSysMsgBytes bytes in all.
bool IsValidSyxImage(std::span<const uint8_t> bytes);

// The complete messages (F0 ... F7) of a valid image, in order; empty when the
// image is not valid.
std::vector<std::span<const uint8_t>> SplitSysExMessages(std::span<const uint8_t> bytes);

enum class SyxReadResult {
    kOk,
    kCannotOpen,  // missing or unreadable file
    kBadFormat,   // empty, longer than 255 bytes, or not system-exclusive messages
};
// Reads a ".syx" file: a regular file only (a folder, a named pipe or a device
// is kCannotOpen), never more than 256 bytes of it. `out` is set only on kOk.
SyxReadResult ReadSyxFile(const std::filesystem::path& path, std::vector<uint8_t>& out);
// The same from an open stream, from where it stands.
SyxReadResult ReadSyxStream(std::istream& in, std::vector<uint8_t>& out);

// Writes the bytes to `path` with qk::SaveFile (platform/safesave.h): a failed
// write leaves an existing file as it was and returns false with the reason in
// `error` when given.
bool WriteSyxFile(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string* error = nullptr);

// The bytes as two-digit lower-case hex, separated by single blanks ("f0 7e 7f").
std::string FormatSysMsgHex(std::span<const uint8_t> bytes);

// Reads hexadecimal byte values (one or two hex digits each, either case)
// separated by blanks, tabs or line breaks. False, with `out` untouched, for
// any other text or for more than kMaxSysMsgBytes values. An empty text reads
// as no bytes.
bool ParseSysMsgHex(std::string_view text, std::vector<uint8_t>& out);

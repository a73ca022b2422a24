#include "platform/ui/settings.h"

#include "platform/encoding.h"
#include "platform/readfile.h"
#include "platform/safesave.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <span>
#include <stdexcept>

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>

namespace qk {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// INI file

namespace {

// The settings file's bytes as text: UTF-8 where they are UTF-8. A byte that is
// no part of a well-formed UTF-8 character (a line written in a code page, a
// damaged line) stands for itself as U+DC80..U+DCFF, a value no character
// has, and goes back out as the same byte. So every line of the file is
// written back as it was read, whatever its encoding.
std::wstring DecodeKeepingBytes(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t cp = 0;
        const int len = DecodeUtf8Char(bytes, cp);
        if (len == 0) {
            text.push_back(static_cast<wchar_t>(0xDC00 + static_cast<unsigned char>(bytes.front())));
            bytes.remove_prefix(1);
        } else {
            text.push_back(static_cast<wchar_t>(cp));
            bytes.remove_prefix(static_cast<size_t>(len));
        }
    }
    return text;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string EncodeKeepingBytes(std::wstring_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (const wchar_t wc : text) {
        const auto cp = static_cast<char32_t>(wc);
        if (cp >= 0xDC80 && cp <= 0xDCFF) {
            bytes += static_cast<char>(cp - 0xDC00);
        } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            AppendUtf8(bytes, 0xFFFD);
        } else {
            AppendUtf8(bytes, cp);
        }
    }
    return bytes;
}

// The conversion above for wxFileConfig (reading the file, writing it).
class KeepBytesConv final : public wxMBConv {
public:
    size_t ToWChar(wchar_t* dst, size_t dstLen, const char* src, size_t srcLen = wxNO_LEN) const override {
        if (!src)  // no text (an empty buffer): at most its terminator
            return Copy(std::wstring(srcLen == 0 ? 0 : 1, L'\0'), dst, dstLen);
        if (srcLen == wxNO_LEN)
            srcLen = std::strlen(src) + 1;
        return Copy(DecodeKeepingBytes(std::string_view(src, srcLen)), dst, dstLen);
    }
    size_t FromWChar(char* dst, size_t dstLen, const wchar_t* src, size_t srcLen = wxNO_LEN) const override {
        if (!src)
            return Copy(std::string(srcLen == 0 ? 0 : 1, '\0'), dst, dstLen);
        if (srcLen == wxNO_LEN)
            srcLen = std::wcslen(src) + 1;
        return Copy(EncodeKeepingBytes(std::wstring_view(src, srcLen)), dst, dstLen);
    }
    wxMBConv* Clone() const override { return new KeepBytesConv; }

private:
    template <typename Text, typename Char>
    static size_t Copy(const Text& text, Char* dst, size_t dstLen) {
        if (dst) {
            if (dstLen < text.size())
                return wxCONV_FAILED;
            std::copy(text.begin(), text.end(), dst);
        }
        return text.size();
    }
};

wxString Wx(std::string_view s) {
    const std::wstring text = DecodeKeepingBytes(s);
    return wxString(text.data(), text.size());
}

// A value as stored; bytes that are not UTF-8 are read in the code page in force.
std::string ValueText(const wxString& value) {
    const std::wstring wide = value.ToStdWstring();
    std::string bytes = EncodeKeepingBytes(wide);
    for (const wchar_t wc : wide) {
        if (wc >= 0xDC80 && wc <= 0xDCFF)
            return ToUtf8(bytes);
    }
    return bytes;
}

wxString EntryPath(std::string_view section, std::string_view entry) {
    return "/" + Wx(section) + "/" + Wx(entry);
}

}  // namespace

FileSettingsStore::FileSettingsStore(fs::path file) : file_(std::move(file)) {
    wxLogNull quiet;  // failures are reported through return values, never by a message box
    const FileBytes read = ReadRegularFile(file_, kMaxFileBytes);
    // A file that is there but cannot be read whole (too large, no permission,
    // not a file) or that holds no text (a zero byte) is never written over:
    // the values start empty and a flush says it failed.
    const bool text = std::find(read.bytes.begin(), read.bytes.end(), 0) == read.bytes.end();
    keepFile_ = (!read && read.status != ReadFileStatus::kMissing) || !text;
    static const char kNothing = 0;
    wxMemoryInputStream in(read.bytes.empty() || keepFile_ ? &kNothing : static_cast<const void*>(read.bytes.data()),
                           keepFile_ ? 0 : read.bytes.size());
    config_ = std::make_unique<wxFileConfig>(in, KeepBytesConv());
    config_->SetExpandEnvVars(false);
}

FileSettingsStore::~FileSettingsStore() {
    Flush();
    wxLogNull quiet;
    config_.reset();
}

std::optional<std::string> FileSettingsStore::Read(std::string_view section, std::string_view entry) const {
    if (!IsValidName(section) || !IsValidName(entry))
        return std::nullopt;
    std::lock_guard lock(mutex_);
    wxString value;
    if (!config_->Read(EntryPath(section, entry), &value))
        return std::nullopt;
    return ValueText(value);
}

bool FileSettingsStore::Write(std::string_view section, std::string_view entry, std::string_view value) {
    if (!IsValidName(section) || !IsValidName(entry))
        return false;
    std::lock_guard lock(mutex_);
    wxLogNull quiet;
    const bool ok = config_->Write(EntryPath(section, entry), Wx(value));
    dirty_ = dirty_ || ok;
    return ok;
}

bool FileSettingsStore::RemoveEntry(std::string_view section, std::string_view entry) {
    if (!IsValidName(section) || !IsValidName(entry))
        return false;
    std::lock_guard lock(mutex_);
    wxLogNull quiet;
    const bool ok = config_->DeleteEntry(EntryPath(section, entry), false);
    dirty_ = dirty_ || ok;
    return ok;
}

bool FileSettingsStore::RemoveSection(std::string_view section) {
    if (!IsValidName(section))
        return false;
    std::lock_guard lock(mutex_);
    wxLogNull quiet;
    const bool ok = config_->DeleteGroup("/" + Wx(section));
    dirty_ = dirty_ || ok;
    return ok;
}

bool FileSettingsStore::Flush() {
    std::lock_guard lock(mutex_);
    if (!dirty_)
        return true;
    if (keepFile_)
        return false;
    wxLogNull quiet;
    std::error_code ec;
    const fs::path folder = file_.parent_path();
    if (!folder.empty() && !fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec)
            return false;
        fs::permissions(folder, fs::perms::owner_all, ec);
    }
    wxMemoryOutputStream out;
    if (!config_->Save(out, KeepBytesConv()))
        return false;
    const auto* data = static_cast<const uint8_t*>(out.GetOutputStreamBuffer()->GetBufferStart());
    try {
        SaveFileBytes(file_, std::span<const uint8_t>(data, out.GetLength()), kPrivateFileMode);
    } catch (const SaveError&) {
        return false;  // the old file is as it was (or, after a failed folder sync, the new one is in place)
    }
    dirty_ = false;
    return true;
}

// ---------------------------------------------------------------------------
// Provider

FileSettingsProvider::FileSettingsProvider(fs::path folder) : folder_(std::move(folder)) {}

SettingsStore& FileSettingsProvider::Store(std::string_view key) {
    if (key.empty() || key == "." || key == ".." || key.find('/') != std::string_view::npos ||
        key.find('\0') != std::string_view::npos)
        throw std::invalid_argument("a settings key must be a plain file name: " + std::string(key));
    std::lock_guard lock(mutex_);
    auto it = stores_.find(key);
    if (it == stores_.end()) {
        auto store = std::make_unique<FileSettingsStore>(folder_ / (std::string(key) + ".ini"));
        it = stores_.emplace(std::string(key), std::move(store)).first;
    }
    return *it->second;
}

bool FileSettingsProvider::FlushAll() {
    std::lock_guard lock(mutex_);
    bool ok = true;
    for (auto& [key, store] : stores_)
        ok = store->Flush() && ok;
    return ok;
}

fs::path FileSettingsProvider::DefaultFolder() { return SettingsFolder(); }

}  // namespace qk

#include "app/core/startup.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "viewframe/core/framelogic.h"

namespace fs = std::filesystem;

namespace qk::app {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    for (const std::string& a : args) {
        if (a == "/NoSymbol")
            cl.noSymbol = true;
        else if (a == "/Embedding" || a == "-Embedding")
            cl.embedding = true;
        else if (a == "/Automation")
            cl.automation = true;
        else if (!a.empty())
            cl.paths.push_back(a);
    }
    return cl;
}

namespace {

// Loads one module and gives its frame point, or records why not.
void* LoadPoint(ModuleLoader& loader, const fs::path& file, const fs::path& appFolder, void*& handle,
                Binding& out) {
    handle = nullptr;
    const ModuleRefusal check = CheckModuleFile(file, appFolder);
    if (check != ModuleRefusal::Accepted) {
        out.refused.push_back({file, check, {}});
        return nullptr;
    }
    std::string error;
    handle = loader.Load(fs::absolute(file), error);
    if (!handle) {
        out.refused.push_back({file, ModuleRefusal::LoadFailed, error});
        return nullptr;
    }
    auto fn = reinterpret_cast<void* (*)()>(loader.Symbol(handle, "GetQkFramePoint"));
    if (!fn) {
        loader.Free(handle);
        handle = nullptr;
        out.refused.push_back({file, ModuleRefusal::NoExport, {}});
        return nullptr;
    }
    void* point = fn();
    if (!point) {
        loader.Free(handle);
        handle = nullptr;
        out.refused.push_back({file, ModuleRefusal::NullPoint, {}});
    }
    return point;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

void BindSystemModules(ModuleLoader& loader, const fs::path& appFolder, const std::function<int(void*)>& kindOf,
                       Binding& out) {
    for (const fs::path& file : FindModuleFiles(appFolder / "System")) {
        void* handle = nullptr;
        void* point = LoadPoint(loader, file, appFolder, handle, out);
        if (!point)
            continue;
        const int kind = kindOf(point);
        switch (kind) {
        case frame::kKindPrint:
            loader.Free(handle);
            out.printFlag = true;
            continue;
        case frame::kKindStyle:
            out.points.insert(out.points.begin(), point);
            out.stylePoint = point;
            break;
        case frame::kKindNotation:
            out.points.push_back(point);
            out.notationPoint = point;
            break;
        case frame::kKindPianoRoll:
            out.points.push_back(point);
            out.pianoRollPoint = point;
            break;
        case frame::kKindHtml:
            out.points.push_back(point);
            out.htmlPoint = point;
            break;
        default:
            out.points.push_back(point);
            break;
        }
        out.handles.push_back(handle);
    }
}

void BindPlugInFolders(ModuleLoader& loader, const fs::path& appFolder, const std::function<int(void*)>& kindOf,
                       const std::string& plugInsCaption, Binding& out) {
    static const char* const kExcluded[] = {"System", "Help", "Samples", "Introduce", "Resources", "SysMessage"};
    std::vector<fs::path> folders;
    std::error_code ec;
    for (fs::directory_iterator it(appFolder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec))
            continue;
        const std::string name = it->path().filename().string();
        if (std::any_of(std::begin(kExcluded), std::end(kExcluded), [&](const char* x) { return name == x; }))
            continue;
        folders.push_back(it->path());
    }
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
        PlugInFolder slot;
        for (const fs::path& file : FindModuleFiles(folder)) {
            if (slot.points.empty() && static_cast<int>(out.plugIns.size()) >= kMaxPlugInFolders) {
                out.tooManyFolders = true;
                return;
            }
            void* handle = nullptr;
            void* point = LoadPoint(loader, file, appFolder, handle, out);
            if (!point)
                continue;
            if (kindOf(point) == frame::kKindPrint) {
                loader.Free(handle);
                continue;
            }
            if (slot.points.empty()) {
                const std::string name = folder.filename().string();
                slot.caption = EqualsNoCase(name, "PlugIns") ? plugInsCaption : name;
            }
            slot.points.push_back(point);
            out.points.push_back(point);
        }
        if (!slot.points.empty())
            out.plugIns.push_back(std::move(slot));
    }
}

std::optional<ViewRequest> TrackViewRequest(int kind) {
    switch (kind) {
    case 1: return ViewRequest{PointSlot::Notation, 0, true, 0, 0};
    case 3: return ViewRequest{PointSlot::PianoRoll, 0, true, 0, 0};
    case 4: return ViewRequest{PointSlot::Notation, 1, true, 0, 0};
    case 5: return ViewRequest{PointSlot::PianoRoll, 0, true, 1, 0};
    case 6: return ViewRequest{PointSlot::PianoRoll, 0, true, 0, 0};
    case 7: return ViewRequest{PointSlot::PianoRoll, 0, true, 5, 4};
    default: return std::nullopt;
    }
}

std::optional<ViewRequest> OpenViewRequest(int kind, int param) {
    if (kind >= 1 && kind <= 4)
        return ViewRequest{PointSlot::PianoRoll, 0, true, kind, 0};
    if (kind == 5)
        return ViewRequest{PointSlot::PianoRoll, 0, true, 5, param};
    if (kind == 6)
        return ViewRequest{PointSlot::Style, 0, false, 2, param};
    return std::nullopt;
}

std::vector<OutlookItem> OutlookItems(const Binding& b, void* printPoint,
                                      const std::function<int(void*)>& frameCount) {
    std::vector<OutlookItem> items;
    if (b.stylePoint)
        items.push_back({0, b.stylePoint, 0});
    if (b.notationPoint) {
        items.push_back({0, b.notationPoint, 0});
        items.push_back({0, b.notationPoint, 1});
    }
    if (b.pianoRollPoint)
        items.push_back({0, b.pianoRollPoint, 0});
    if (b.printFlag && printPoint)
        items.push_back({0, printPoint, 0});
    for (size_t f = 0; f < b.plugIns.size(); ++f)
        for (void* p : b.plugIns[f].points)
            for (int k = 0; k < frameCount(p); ++k)
                items.push_back({static_cast<int>(f) + 1, p, k});
    return items;
}

std::optional<fs::path> ConfinePath(std::string_view path, const fs::path& base, const fs::path& appFolder) {
    std::string p(path);
    if (p.rfind("file://", 0) == 0)
        p = p.substr(7);
    if (p.empty() || p.find('\0') != std::string::npos)
        return std::nullopt;
    std::replace(p.begin(), p.end(), '\\', '/');
    const fs::path candidate = fs::path(p).is_absolute() ? fs::path(p) : base / p;
    fs::path real;
    if (!ResolveInside(candidate, appFolder, &real))
        return std::nullopt;
    return real;
}

LinkTarget ClassifyLink(std::string_view link, const fs::path& appFolder) {
    std::string text(link);
    const size_t cut = text.find_last_of("\\/");
    const std::string last = cut == std::string::npos ? text : text.substr(cut + 1);
    if (EqualsNoCase(last, "QKC_SEARCH"))
        return {LinkKind::Search, {}};
    // Remote addresses never leave the program.
    const size_t scheme = text.find("://");
    if (scheme != std::string::npos && text.rfind("file://", 0) != 0)
        return {};
    const std::optional<fs::path> local = ConfinePath(text, appFolder / "Help", appFolder);
    if (!local || !fs::is_regular_file(*local))
        return {};
    if (local->extension() == ".qkn")
        return {LinkKind::Song, *local};
    return {LinkKind::Page, *local};
}

}  // namespace qk::app

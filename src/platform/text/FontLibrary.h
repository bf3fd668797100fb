#pragma once
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _FcConfig FcConfig;

namespace pv {

// The fonts text fields use. Embedded fonts come only from the bundled
// folder (resources/fonts), so they look the same everywhere; device fonts
// are the machine's fonts through fontconfig plus the bundled ones, and the
// device faces the application names ("Arial") map to bundled stand-ins
// for the same reason. One library per process: font maps are costly and
// nothing about them changes while running.
class FontLibrary {
public:
    struct Face {
        std::string family; // what to ask Pango for
        int weight;         // Pango weight
    };

    explicit FontLibrary(const std::filesystem::path& dir);
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    static FontLibrary& instance();

    // The context to lay text out with (measuring and drawing alike).
    PangoContext* context(bool embedded) const;
    // The face for a font name. An embedded name that is not bundled falls
    // back to the interface font, logged once per name.
    Face resolve(const std::string& name, bool bold, bool embedded);
    bool bundledFontsLoaded() const { return bundled_; }

    static constexpr const char* INTERFACE_FONT = "EffraLight";

private:
    PangoContext* makeContext(FcConfig* config, PangoFontMap*& map);

    bool bundled_ = false;
    PangoFontMap* embeddedMap_ = nullptr;
    PangoFontMap* deviceMap_ = nullptr;
    PangoContext* embeddedContext_ = nullptr;
    PangoContext* deviceContext_ = nullptr;
    std::mutex mutex_;
    std::set<std::string> warned_;
};

} // namespace pv

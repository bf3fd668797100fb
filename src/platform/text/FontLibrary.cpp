/*
 * Sets up two Pango contexts, one for embedded and one for device fonts, and turns font names into
 * a family and weight to ask them for. The constructor builds a fontconfig setup for each and
 * gives it to a font map through makeContext(). A caller uses resolve() and context() with the
 * same embedded flag, so that the face is looked up among the fonts it was mapped for. After
 * construction only the set of names already warned about changes, and a mutex guards it.
 */
#include "platform/text/FontLibrary.h"

#include "platform/core/Log.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cctype>

namespace pv {
namespace {
std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One row of a name table. The name must be lower case because resolve() lowers what it compares,
// and boldWeight need not be Pango's bold: bold "effralight" is semibold.
struct Mapping {
    const char* name;   // as the application asks, lower case
    const char* family; // bundled family
    int weight, boldWeight;
};
// Embedded faces: the interface font and the bundled device stand-in.
const Mapping kEmbedded[] = {
    {"effralight", "Open Sans", PANGO_WEIGHT_LIGHT, PANGO_WEIGHT_SEMIBOLD},
    {"arial", "Liberation Sans", PANGO_WEIGHT_NORMAL, PANGO_WEIGHT_BOLD},
};
// Device faces kept machine-independent.
const Mapping kDevice[] = {
    {"arial", "Liberation Sans", PANGO_WEIGHT_NORMAL, PANGO_WEIGHT_BOLD},
    {"_sans", "Liberation Sans", PANGO_WEIGHT_NORMAL, PANGO_WEIGHT_BOLD},
    {"helvetica", "Liberation Sans", PANGO_WEIGHT_NORMAL, PANGO_WEIGHT_BOLD},
    {"effralight", "Open Sans", PANGO_WEIGHT_LIGHT, PANGO_WEIGHT_SEMIBOLD},
};
} // namespace

FontLibrary& FontLibrary::instance() {
    // Built on the first call and shared from then on; C++ makes that first construction happen
    // once even with several threads.
    static FontLibrary lib(std::filesystem::path(PENVELLA_RESOURCE_DIR) / "fonts");
    return lib;
}

PangoContext* FontLibrary::makeContext(FcConfig* config, PangoFontMap*& map) {
    // Asks for the FreeType backend, since only a fontconfig-based map can take the given
    // configuration. If Cairo lacks it, the default map is used and the check below skips the
    // configuration.
    map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!map) map = pango_cairo_font_map_new();
    if (config && PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
    PangoContext* ctx = pango_font_map_create_context(map);
    // Unhinted metrics and unrounded positions: a layout measures the same
    // whatever the scale it is later drawn at.
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(ctx, opts);
    cairo_font_options_destroy(opts);
    pango_context_set_round_glyph_positions(ctx, FALSE);
    return ctx;
}

FontLibrary::FontLibrary(const std::filesystem::path& dir) {
    FcInit();
    std::error_code ec;
    bool haveDir = std::filesystem::is_directory(dir, ec);
    // Starts empty, with none of the machine's fonts, whereas the device configuration loads them.
    FcConfig* embedded = FcConfigCreate();
    FcConfig* device = FcInitLoadConfigAndFonts();
    if (haveDir) {
        const auto* d = reinterpret_cast<const FcChar8*>(dir.c_str());
        FcConfigAppFontAddDir(embedded, d);
        if (device) FcConfigAppFontAddDir(device, d);
        // A folder that exists but holds no usable font also counts as not bundled.
        FcFontSet* set = FcConfigGetFonts(embedded, FcSetApplication);
        bundled_ = set && set->nfont > 0;
    }
    if (!bundled_)
        Log::write(Log::Error, "FontLibrary",
                   "no bundled fonts in " + dir.string() + "; text falls back to the machine's fonts");
    // Without bundled fonts the embedded context would have nothing to draw with, so it shares the
    // device configuration.
    embeddedContext_ = makeContext(bundled_ ? embedded : device, embeddedMap_);
    deviceContext_ = makeContext(device, deviceMap_);
    // The font maps hold their own references.
    FcConfigDestroy(embedded);
    // Loading the machine's configuration can fail and give null; makeContext() then leaves the
    // map on its default.
    if (device) FcConfigDestroy(device);
}

FontLibrary::~FontLibrary() {
    if (embeddedContext_) g_object_unref(embeddedContext_);
    if (deviceContext_) g_object_unref(deviceContext_);
    if (embeddedMap_) g_object_unref(embeddedMap_);
    if (deviceMap_) g_object_unref(deviceMap_);
}

PangoContext* FontLibrary::context(bool embedded) const { return embedded ? embeddedContext_ : deviceContext_; }

// Embedded names are looked up in their own table and end at the interface font. Device names try
// the table, then a comma list, then go to Pango as given, so an unknown device name is not
// logged.
FontLibrary::Face FontLibrary::resolve(const std::string& name, bool bold, bool embedded) {
    std::string key = lower(name);
    auto pick = [&](const Mapping* table, std::size_t n, const std::string& k) -> const Mapping* {
        for (std::size_t i = 0; i < n; ++i)
            if (k == table[i].name) return &table[i];
        return nullptr;
    };
    if (embedded) {
        const Mapping* m = pick(kEmbedded, std::size(kEmbedded), key);
        if (!m) {
            // The fallback is the table's first row, so that row has to stay the interface font
            // named in the message.
            m = &kEmbedded[0];
            std::lock_guard lock(mutex_);
            // insert() reports whether the name is new. The key is lower case, so spellings that
            // differ only in case share one warning.
            if (warned_.insert(key).second)
                Log::write(Log::InvalidData, "FontLibrary",
                           "font \"" + name + "\" is not embedded; using " + INTERFACE_FONT);
        }
        return Face{m->family, bold ? m->boldWeight : m->weight};
    }
    if (const Mapping* m = pick(kDevice, std::size(kDevice), key)) return Face{m->family, bold ? m->boldWeight : m->weight};
    if (name.find(',') != std::string::npos) {
        // A list of families ("Arial, sans-serif") goes to Pango as a list
        // of fallbacks, each name mapped as a single one would be.
        std::string families;
        // The weight follows the first name that isn't empty, if it is in the table. Bold "Arial,
        // sans-serif" gives "Liberation Sans,sans-serif" in Pango's bold, while bold "EffraLight,
        // Arial" gives semibold for the whole list.
        int weight = bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL;
        std::size_t start = 0;
        bool first = true;
        while (start <= name.size()) {
            // The last name has no comma after it, so the end of the string stands in; start then
            // passes the size and the loop ends.
            std::size_t comma = std::min(name.find(',', start), name.size());
            std::string part = name.substr(start, comma - start);
            // Trims blanks and quotes from both ends. A part made only of these becomes empty and
            // is skipped.
            part.erase(0, part.find_first_not_of(" \t\"'"));
            part.erase(part.find_last_not_of(" \t\"'") + 1);
            if (!part.empty()) {
                const Mapping* m = pick(kDevice, std::size(kDevice), lower(part));
                families += (families.empty() ? "" : ",") + (m ? std::string(m->family) : part);
                if (m && first) weight = bold ? m->boldWeight : m->weight;
                first = false;
            }
            start = comma + 1;
        }
        if (!families.empty()) return Face{families, weight};
    }
    return Face{name.empty() ? std::string("Liberation Sans") : name, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL};
}

} // namespace pv

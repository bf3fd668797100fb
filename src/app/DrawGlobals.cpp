/*
 * Holds the program-wide values with their start values and implements the helpers that work on
 * them or on plain texts, paths, times and numbers. The storage URLs stay empty until
 * setStoragePaths runs, and checkURL builds on them. Screen sizes are worked out on first request
 * from the stage or the display facts, scaled by getScaleDown, which also records whether the
 * device counts as a phone. The duration formatters, apart from the rough one, round to whole
 * tenths of a second first and work in integers from there, so that carries and signs agree with
 * the printed digits.
 */
#include "app/DrawGlobals.h"

#include "app/dataStore/FilePro.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/io/FileUrl.h"
#include "platform/io/Files.h"
#include "platform/codec/ZipReader.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <pugixml.hpp>

// resetDefaults repeats the values from here to maxArchiveWriteBytes, so a change to one belongs
// in both places.
bool DrawGlobals::defaultLocal = true;
int DrawGlobals::defaultAutosaveTiming = 3;
double DrawGlobals::defaultTransitionTime = 1000;
double DrawGlobals::defaultPauseTime = 0.5;
double DrawGlobals::defaultMaxDrawTime = 30;
double DrawGlobals::defaultImageQuality = 400;
std::optional<std::vector<std::string>> DrawGlobals::savedSize;
double DrawGlobals::renderFrameRate = 25;
std::size_t DrawGlobals::maxProjectElements = DrawGlobals::kDefaultMaxProjectElements;
std::uint64_t DrawGlobals::maxArchiveWriteBytes = DrawGlobals::kDefaultMaxArchiveWriteBytes;

std::string DrawGlobals::machineID;
// Not owned here: DrawnController owns the object, sets this pointer and clears it when it goes.
AppData* DrawGlobals::appData = nullptr;
std::shared_ptr<pv::Stage> DrawGlobals::stage;
bool DrawGlobals::connection = false;
int DrawGlobals::screenWidth = 0;
int DrawGlobals::screenHeight = 0;
bool DrawGlobals::mouseButtonDown = false;
bool DrawGlobals::isCanvasPaused = false;
double DrawGlobals::drawPointX = 0;
double DrawGlobals::drawPointY = 0;
std::string DrawGlobals::basePath;
std::string DrawGlobals::iPadPathDocs;
std::string DrawGlobals::iPadPathCache;
std::shared_ptr<pugi::xml_document> DrawGlobals::clipboard;
bool DrawGlobals::androidPhone_ = false;
bool DrawGlobals::mouseShift_ = false;
bool DrawGlobals::mouseCtrl_ = false;

std::string DrawGlobals::URL_PN_HOME = "https://www.penvella.example";
std::string DrawGlobals::URL_HELP = "https://www.penvella.example/help";
std::string DrawGlobals::URL_ACCOUNT = "http://account.penvella.example";
std::string DrawGlobals::URL_SIGN_UP = "https://account.penvella.example/signup";
std::string DrawGlobals::URL_FORGOT_PASS = "https://account.penvella.example/forgotten-password";
std::string DrawGlobals::URL_CHECK_CONNECTION = "https://service.penvella.example/pn_ok.txt";
std::string DrawGlobals::URL_SHARES = "https://service.penvella.example/share/";
std::string DrawGlobals::URL_HANDS = "https://content.penvella.example/library/hands/";
std::string DrawGlobals::URL_ONLINE_IMAGES = "https://content.penvella.example/library/images/online/";
std::string DrawGlobals::URL_EXAMPLE_MP3 = "http://www.example.com/music/song.mp3";

int DrawGlobals::deviceResolutionX = 0;
int DrawGlobals::deviceResolutionY = 0;
double DrawGlobals::deviceDpi = 0;
int DrawGlobals::displayWidth = 0;
int DrawGlobals::displayHeight = 0;
std::string DrawGlobals::runtimeName = "Penvella runtime";
std::string DrawGlobals::runtimeVersion = "1.0";
std::string DrawGlobals::runtimeType = "Desktop";
std::string DrawGlobals::osText = "Linux";
bool DrawGlobals::landscapeLocked = false;

// Assigns the same values as the initialisers above. If the two drift apart, a reset gives other
// defaults than a fresh start.
void DrawGlobals::resetDefaults() {
    defaultLocal = true;
    defaultAutosaveTiming = 3;
    defaultTransitionTime = 1000;
    defaultPauseTime = 0.5;
    defaultMaxDrawTime = 30;
    defaultImageQuality = 400;
    savedSize.reset();
    renderFrameRate = 25;
    maxProjectElements = kDefaultMaxProjectElements;
    maxArchiveWriteBytes = kDefaultMaxArchiveWriteBytes;
}

bool DrawGlobals::mouseShift() { return mouseShift_; }
void DrawGlobals::mouseShift(bool v) { mouseShift_ = v; }
bool DrawGlobals::mouseCtrl() { return mouseCtrl_; }
void DrawGlobals::mouseCtrl(bool v) { mouseCtrl_ = v; }

// The folder URLs are joined without a separator, so basePath has to end in a slash. Until this
// has run, checkURL without a prefix gives back just the bare name.
void DrawGlobals::setStoragePaths() {
    basePath = pv::FileUrl::fromPath(FilePro::storageRoot(), true);
    iPadPathDocs = basePath + "Documents/";
    iPadPathCache = basePath + "Library/Caches/";
}

void DrawGlobals::goQualityNormal() {
    if (stage) stage->setQuality(pv::StageQuality::Medium);
}

// ---- screen metrics

double DrawGlobals::getScreenDiagonal() {
    double w = deviceResolutionX / deviceDpi;
    double h = deviceResolutionY / deviceDpi;
    return std::sqrt(w * w + h * h);
}

// Picks the scale from the diagonal and, for phones, from the density. From 8 inches it is 1, from
// 5 up to 8 it is 0.8. Below 5 inches the device counts as a phone: 4.59 inches at 320 dpi gives
// 0.6, the same size at 480 dpi gives 0.4. This is not a pure query, as the phone branch also sets
// two flags.
double DrawGlobals::getScaleDown() {
    double diagonal = getScreenDiagonal();
    if (!(diagonal < 8)) return 1; // also a density of 0 (unknown): a desktop
    if (diagonal >= 5) return 0.8;
    // Both flags are only set here, not cleared for a larger screen; resetScreenState clears them.
    androidPhone_ = true;
    landscapeLocked = true;
    if (deviceDpi >= 400) return 0.4;
    if (deviceDpi > 300) return 0.6;
    return 0.8;
}

// Goes through getScaleDown, so it can set the phone flags too. A down scale of 0.4 gives 2.5.
double DrawGlobals::getScaleUp() { return 1.0 / getScaleDown(); }

// Reports what getScaleDown found earlier and does not measure, so it is false until a scale or
// screen size has been worked out.
bool DrawGlobals::getAndroidPhone() { return androidPhone_; }

bool DrawGlobals::isiPad1(std::string_view os) { return os.size() > 1 && os.find("iPad1", 1) != std::string_view::npos; }

// Multiplies the stage size, or the display size when there is no stage, by the down scale and
// cuts to whole pixels: 1920 x 1080 at 0.4 becomes 768 x 432. Each side that is not positive gets
// its own fallback, which also keeps 0 free to mean "not measured yet".
void DrawGlobals::resizedScreen() {
    double down = getScaleDown();
    int w = stage ? stage->stageWidth() : displayWidth;
    int h = stage ? stage->stageHeight() : displayHeight;
    screenWidth = int(w * down);
    screenHeight = int(h * down);
    if (screenWidth <= 0) screenWidth = 1024;
    if (screenHeight <= 0) screenHeight = 768;
}

// Measures on first use only. A later change of the stage size shows up here once resizedScreen is
// called again.
int DrawGlobals::actualScreenWidth() {
    if (screenWidth == 0) resizedScreen();
    return screenWidth;
}

int DrawGlobals::actualScreenHeight() {
    if (screenHeight == 0) resizedScreen();
    return screenHeight;
}

void DrawGlobals::resetScreenState() {
    androidPhone_ = false;
    landscapeLocked = false;
    // With the sizes back at 0, the next actualScreenWidth or actualScreenHeight measures again.
    screenWidth = screenHeight = 0;
}

// ---- identity texts

std::string DrawGlobals::getVersionNumber() { return APP_VERSION_NUMBER; }

// The last part is fixed text and does not follow osText; the whole reads "PN:2.0.3:Android".
std::string DrawGlobals::loginVersionInfo() { return "PN:" + getVersionNumber() + ":Android"; }

std::string DrawGlobals::getEnv() {
    std::string type = runtimeType;
    // std::tolower is undefined for negative values other than EOF, and a plain char can be
    // negative, hence the cast.
    for (auto& c : type) c = char(std::tolower(static_cast<unsigned char>(c)));
    return runtimeName + " " + runtimeVersion + " on " + osText + ". Player " + type + ". Screen " +
           std::to_string(deviceResolutionX) + " x " + std::to_string(deviceResolutionY) + ".";
}

// Red, green and blue each become half the sum of the three inputs, and alpha is kept. The weights
// add up to 1.5, so the result is brighter than an average: 60, 60, 60 becomes 90.
pv::ColorMatrixFilter DrawGlobals::BlackAndWhite() {
    return pv::ColorMatrixFilter({0.5, 0.5, 0.5, 0, 0, //
            0.5, 0.5, 0.5, 0, 0, //
            0.5, 0.5, 0.5, 0, 0, //
            0,   0,   0,   1, 0});
}

// ---- time

double DrawGlobals::getTimeMs() {
    if (auto* loop = pv::EventLoop::currentOrNull()) return std::floor(loop->epochMs());
    return double(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count());
}

// Keeps the low 32 bits, so the number starts over about every 49.7 days. The steps through 64
// bits matter: converting a double directly to a 32-bit type it does not fit is undefined.
uint32_t DrawGlobals::getTimeUint() {
    return uint32_t(uint64_t(int64_t(getTimeMs())));
}

// ---- paths

std::string DrawGlobals::stripJustFilePart(std::string_view path, std::string_view remove) {
    std::string out(path);
    auto i = out.rfind('/');
    if (i != std::string::npos && i != 0) out = out.substr(i + 1);
    if (!remove.empty()) {
        auto j = out.find(remove);
        if (j != std::string::npos) out.erase(j, remove.size());
    }
    return out;
}

// Folders in the name are dropped: "a/b/c.png" becomes "Documents/c.png".
FilePro DrawGlobals::docsPath(std::string_view name) {
    return FilePro("Documents/" + stripJustFilePart(name));
}

FilePro DrawGlobals::cachePath(std::string_view name) {
    return FilePro("Library/Caches/" + stripJustFilePart(name));
}

FilePro DrawGlobals::cachePathRaw(std::string_view relativePath) {
    std::string path(relativePath);
    // Sub-folders are kept; a path that would leave the cache folder (from a
    // library zip or a server) is reduced to its last component.
    if (!pv::ZipReader::isSafeEntryName(path)) path = pv::Files::safeName(path);
    return FilePro("Library/Caches/" + path);
}

bool DrawGlobals::existLocally(std::string_view name, bool inDocuments) {
    return inDocuments ? docsPath(name).exists() : cachePath(name).exists();
}

// Turns backslashes into slashes and completes bare names only. "pics\a.png" becomes "pics/a.png"
// and is returned as it is, while "a.png" gets the prefix or, without one, the documents or cache
// folder URL. The prefix is joined directly, so it must bring its own final slash.
std::string DrawGlobals::checkURL(std::string_view path, bool inDocuments, std::string_view prefix) {
    if (path.empty()) return "";
    std::string out(path);
    for (auto& c : out)
        if (c == '\\') c = '/';
    if (out.find('/') != std::string::npos) return out;
    if (!prefix.empty()) return std::string(prefix) + out;
    return (inDocuments ? iPadPathDocs : iPadPathCache) + out;
}

// Any query text stays: "b/a.png?v=1" gives "a.png?v=1". Unlike stripJustFilePart, a slash in
// first place is cut off too.
std::string DrawGlobals::fileNameFromURL(std::string_view url) {
    auto i = url.rfind('/');
    if (i == std::string_view::npos) return std::string(url);
    return std::string(url.substr(i + 1));
}

// The extension comes without its dot and in its own letter case: "a.tar.gz" gives "gz". Pass a
// bare file name, since the last dot counts wherever it stands.
std::string DrawGlobals::extensionFromFilename(std::string_view name) {
    auto i = name.rfind('.');
    if (i == std::string_view::npos) return "";
    return std::string(name.substr(i + 1));
}

std::string DrawGlobals::removeFileExtension(std::string_view name) {
    auto i = name.rfind('.');
    if (i == std::string_view::npos) return std::string(name);
    return std::string(name.substr(0, i));
}

// ---- texts and numbers

std::string DrawGlobals::boolToStr(bool v) { return v ? "yes" : "no"; }

// The counterpart of boolToStr: only the exact text "yes" is true, so "Yes", "true" and "1" are
// false.
bool DrawGlobals::strToBool(std::string_view s) { return s == "yes"; }

// Joins the digits and skips the rest, signs included: "a1b23" gives 123. Text without digits
// gives 0.
uint32_t DrawGlobals::getJustNumbers(std::string_view s) {
    uint32_t n = 0; // digits beyond 32 bits wrap, as a cut to 32 bits would
    for (char c : s)
        if (c >= '0' && c <= '9') n = n * 10u + uint32_t(c - '0');
    return n;
}

std::string DrawGlobals::titleCase(std::string_view s) {
    std::string out(s);
    if (!out.empty()) out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// Each list entry is a whole text to replace, not a set of characters. Entries are applied in
// order, so a later one also works on what an earlier one put in. Within one entry the search goes
// on behind the match, so the replacement is not searched again.
std::string DrawGlobals::removeChars(std::string s, const std::vector<std::string>& list,
                                     std::string_view replacement) {
    for (const auto& what : list) {
        // An empty text matches at every position without moving the search on, so the loop below
        // would not end.
        if (what.empty()) continue;
        std::string out;
        size_t pos = 0;
        for (size_t i; (i = s.find(what, pos)) != std::string::npos; pos = i + what.size())
            out.append(s, pos, i - pos).append(replacement);
        out.append(s, pos, std::string::npos);
        s = std::move(out);
    }
    return s;
}

// Only NaN gives the fallback; infinities pass. Decimals of -1 turn rounding off; with 2 decimals
// 1.236 becomes 1.24.
double DrawGlobals::noNaN(double n, int decimals, double fallback) {
    if (std::isnan(n)) return fallback;
    if (decimals == -1) return n;
    double f = std::pow(10.0, decimals);
    return std::round(n * f) / f;
}

std::string DrawGlobals::leadingZero(long long n, int width) {
    std::string s = std::to_string(n);
    while (int(s.size()) < width) s.insert(s.begin(), '0');
    return s;
}

// ---- durations

namespace {
// Beyond this a duration no longer fits whole tenths in 64 bits.
constexpr double kMaxTimeMs = 1e20;

// A duration in whole tenths of a second; what is not a number counts as 0.
long long wholeTenths(double ms) {
    if (!std::isfinite(ms)) return 0;
    // At the limit this is 1e18 tenths, which fits 64 bits. Halves round away from zero: 149 ms is
    // 1 tenth, 150 ms is 2.
    return std::llround(std::clamp(ms, -kMaxTimeMs, kMaxTimeMs) / 100.0);
}

// Tenths of a second as "s" or "s.t".
std::string tenthsText(long long tenths, bool decimals) {
    if (tenths < 0) return "-" + tenthsText(-tenths, decimals);
    if (!decimals || tenths % 10 == 0) {
        // Without decimals halves go up: 125 tenths read "13", with decimals "12.5".
        long long whole = decimals ? tenths / 10 : (tenths + 5) / 10;
        return std::to_string(whole);
    }
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}
} // namespace

// 65400 ms is 654 tenths, so 1 minute and 54 tenths, and reads "01:05.4".
std::string DrawGlobals::formatMSAsTime(double ms) {
    // The test uses the rounded value, so -40 ms reads "00:00" without a minus sign.
    if (wholeTenths(ms) < 0) return "-" + formatMSAsTime(-ms);
    long long tenths = wholeTenths(ms);
    long long minutes = tenths / 600;
    long long rest = tenths - minutes * 600;
    std::string secs = tenthsText(rest, true);
    // Fewer than 100 tenths is under ten seconds, which leaves one digit before the point.
    if (rest < 100) secs = "0" + secs;
    return leadingZero(minutes) + ":" + secs;
}

// 90500 ms reads "1 min, 30.5 sec", or "1 min, 31 sec" without decimals. shortText wins over
// longText. The sign is taken only when something is left after rounding, so there is no "-0 sec".
std::string DrawGlobals::formatMSAsDescTime(double ms, bool longText, bool oneDecimal, bool shortText) {
    std::string unit = shortText ? "s" : (longText ? " seconds" : " sec");
    if (!std::isfinite(ms) || ms == 0) return "0" + unit;
    long long tenths = wholeTenths(std::fabs(ms));
    const std::string sign = ms < 0 && tenths > 0 ? "-" : "";
    if (tenths == 0) return "0" + unit;
    long long minutes = tenths / 600;
    tenths -= minutes * 600;
    if (minutes > 0) {
        // Without decimals the seconds round to whole ones, which can make a
        // whole minute (119.6 s is 2 min, never "1 min, 60 sec").
        if (!oneDecimal) {
            tenths = (tenths + 5) / 10 * 10;
            if (tenths >= 600) {
                ++minutes;
                tenths -= 600;
            }
        }
        std::string out = sign + std::to_string(minutes) + (shortText ? "m" : " min");
        if (tenths > 0) out += ", " + tenthsText(tenths, oneDecimal) + unit;
        return out;
    }
    // Below a minute the tenth is shown whatever oneDecimal says: 30500 ms reads "30.5 sec".
    return sign + tenthsText(tenths, true) + unit;
}

// Up to 60 seconds the checks run from special cases to the general one, so "around" is left for 8
// to 20 seconds. Above that, 90 s is "only a minute", 120 s is "over one and a half minutes" and
// 200 s is "over three minutes". From 20 minutes the half is dropped.
std::string DrawGlobals::formatMSAsRoughTime(double ms) {
    long long secs = std::isfinite(ms) ? std::llround(std::clamp(ms, -kMaxTimeMs, kMaxTimeMs) / 1000.0) : 0;
    // Minutes are taken off while more than 60 seconds remain: 120 s is 1 min and 60 s.
    long long minutes = secs > 60 ? (secs - 1) / 60 : 0;
    secs -= minutes * 60;
    if (minutes == 0) {
        if (secs == 0) return "no time";
        if (secs > 45) return "under a minute";
        if (secs > 20) return "half a minute";
        if (secs < 8) return "a few seconds";
        return "around " + std::to_string(secs) + " seconds";
    }
    if (minutes == 1 && secs <= 30) return "only a minute";
    std::string ending = (secs > 30 && minutes < 20) ? " and a half minutes" : " minutes";
    // Indexed by minutes; entry 0 only fills the place, as 0 minutes has returned above.
    static const char* words[] = {"", "over one", "over two", "over three", "over four", "over five"};
    if (minutes <= 5) return words[minutes] + ending;
    return std::to_string(minutes) + ending;
}

// Applies the limits, then rounds the part of a second up to the step or to the full second. The
// times are in ms but the step is in seconds: with 0.5, 3200 becomes 3500, 3700 becomes 4000 and
// 3500 stays. A time of 0 is not raised to the minimum.
double DrawGlobals::sensibleTargetTime(double time, double minimum, double maximum, double step) {
    if (time > 0 && time < minimum) time = minimum;
    if (time > maximum) time = maximum;
    double whole = std::floor(time / 1000.0) * 1000.0;
    double frac = time - whole;
    double stepMs = step * 1000.0;
    if (frac > 0 && frac < stepMs)
        frac = stepMs;
    else if (frac > stepMs)
        frac = 1000;
    return whole + frac;
}

std::string DrawGlobals::trim(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return "";
    const auto last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
}

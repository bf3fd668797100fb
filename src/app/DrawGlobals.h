#pragma once
#include "app/dataStore/FilePro.h"
#include "platform/display/ColorMatrixFilter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
}

class AppData;
namespace pv {
class Stage;
}

// The one static holder of what the whole program shares: build values,
// the user's defaults, run-wide state, the hosts' addresses, the screen
// metrics, and the path, text and time helpers. No instances.
class DrawGlobals {
public:
    DrawGlobals() = delete;

    // Build values.
    static constexpr const char* APP_DESCRIPTOR = "Penvella";
    static constexpr const char* DRAWING_VERSION_INFO = "ver 2.0.2";
    static constexpr int FILE_VERSION = 2;
    static constexpr int INTERNAL_VERSION_INFO = 20000;
    static constexpr int DRAW_THUMBNAIL_WIDTH = 367 * 2;
    static constexpr int DRAW_THUMBNAIL_HEIGHT = 208 * 2;
    static constexpr int ORDER_ITEM_THUMB = 110;
    static constexpr int COLOUR_GRAY = 0x59595B;
    // The application descriptor's version number.
    static constexpr const char* APP_VERSION_NUMBER = "2.0.3";

    // Defaults (the settings file and the defaults dialog change them).
    static bool defaultLocal;
    static int defaultAutosaveTiming;      // minutes, 0 = off
    static double defaultTransitionTime;   // ms
    static double defaultPauseTime;        // s
    static double defaultMaxDrawTime;      // s
    static double defaultImageQuality;     // pixels, at least 400
    static std::optional<std::vector<std::string>> savedSize; // window state, x, y, width, height, as stored
    static double renderFrameRate;
    // Bounds on what a project document or an exchange archive may ask for
    // ("maxProjectElements", "maxArchiveWriteBytes" in the settings file).
    static constexpr std::size_t kDefaultMaxProjectElements = 20000;
    static constexpr std::uint64_t kDefaultMaxArchiveWriteBytes = std::uint64_t(2) << 30;
    static std::size_t maxProjectElements;
    static std::uint64_t maxArchiveWriteBytes;
    // Puts every default back to its build value (tests, settings reset).
    static void resetDefaults();

    // Run state.
    static std::string machineID;
    static AppData* appData;
    static std::shared_ptr<pv::Stage> stage; // the display root
    // The application's active window; none on a headless run.
    static std::shared_ptr<pv::Stage> activeWindow() { return stage; }
    // Medium rendering quality on the display root (start-up).
    static void goQualityNormal();
    static bool connection;
    static int screenWidth;
    static int screenHeight;
    static bool mouseButtonDown;
    static bool isCanvasPaused;
    static double drawPointX;
    static double drawPointY;
    static std::string basePath;      // file URL of the storage folder, ends in "/"
    static std::string iPadPathDocs;  // basePath + "Documents/"
    static std::string iPadPathCache; // basePath + "Library/Caches/"
    static bool mouseShift();
    static void mouseShift(bool v);
    static bool mouseCtrl();
    static void mouseCtrl(bool v);
    // The copied or cut element's document; empty when nothing is copied.
    static std::shared_ptr<pugi::xml_document> clipboard;

    // Sets basePath and the two folder URLs from the storage folder in use.
    static void setStoragePaths();

    // Endpoints: settings of the build, overridable (tests point them at
    // 127.0.0.1).
    static std::string URL_PN_HOME;
    static std::string URL_HELP;
    static std::string URL_ACCOUNT;
    static std::string URL_SIGN_UP;
    static std::string URL_FORGOT_PASS;
    static std::string URL_CHECK_CONNECTION;
    static std::string URL_SHARES;
    static std::string URL_HANDS;
    static std::string URL_ONLINE_IMAGES;
    // The example MP3 address the web-address prompts of the sound dialogs show.
    static std::string URL_EXAMPLE_MP3;

    // Device facts, filled by the shell at start-up.
    static int deviceResolutionX;
    static int deviceResolutionY;
    static double deviceDpi;
    static int displayWidth;  // the display's size in device pixels while there is no stage
    static int displayHeight;
    static std::string runtimeName;
    static std::string runtimeVersion;
    static std::string runtimeType;
    static std::string osText;
    // Set when a phone-sized screen asked for landscape only.
    static bool landscapeLocked;

    // Screen metrics and scale.
    static double getScreenDiagonal();
    static double getScaleUp();
    static double getScaleDown();
    static bool getAndroidPhone();
    // The first-generation tablet: its operating-system text holds "iPad1"
    // after the first character.
    static bool isiPad1(std::string_view os);
    static void resizedScreen();
    static int actualScreenWidth();
    static int actualScreenHeight();
    // Forgets the phone flag (tests: it otherwise stays set for the run).
    static void resetScreenState();

    // Identity texts.
    static std::string getVersionNumber();
    static std::string loginVersionInfo();
    static std::string getEnv();

    // The greyscale colour effect, a new filter on every call.
    static pv::ColorMatrixFilter BlackAndWhite();

    // Current wall-clock time in ms since 1970: the current event loop's
    // clock when there is one (tests drive a manual clock), else the system's.
    static double getTimeMs();
    // The same as an unsigned 32-bit number (ids).
    static uint32_t getTimeUint();

    // Paths.
    static std::string stripJustFilePart(std::string_view path, std::string_view remove = "");
    static FilePro docsPath(std::string_view name);
    static FilePro cachePath(std::string_view name);
    static FilePro cachePathRaw(std::string_view relativePath);
    static bool existLocally(std::string_view name, bool inDocuments);
    static std::string checkURL(std::string_view path, bool inDocuments, std::string_view prefix = "");
    static std::string fileNameFromURL(std::string_view url);
    static std::string extensionFromFilename(std::string_view name);
    static std::string removeFileExtension(std::string_view name);

    // Texts and numbers.
    // Without leading and trailing spaces (code 32 only).
    static std::string trim(std::string_view s);
    static std::string boolToStr(bool v);
    static bool strToBool(std::string_view s);
    static uint32_t getJustNumbers(std::string_view s);
    static std::string titleCase(std::string_view s);
    static std::string removeChars(std::string s, const std::vector<std::string>& list,
                                   std::string_view replacement = "");
    static double noNaN(double n, int decimals = -1, double fallback = 1);
    static std::string leadingZero(long long n, int width = 2);

    // Durations (ms in).
    static std::string formatMSAsTime(double ms);
    static std::string formatMSAsDescTime(double ms, bool longText = false, bool oneDecimal = true,
                                          bool shortText = false);
    static std::string formatMSAsRoughTime(double ms);
    static double sensibleTargetTime(double time, double minimum, double maximum, double step = 0.5);

private:
    static bool androidPhone_;
    static bool mouseShift_;
    static bool mouseCtrl_;
};

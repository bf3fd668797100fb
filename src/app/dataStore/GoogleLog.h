#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Web-analytics hits (Measurement Protocol, version 1) posted to the
// collector, only while online; nothing is queued or retried.
class GoogleLog {
public:
    GoogleLog() = delete;

    // Settings.
    static std::string COLLECTOR_URL;
    static std::string PROPERTY_ID;
    static std::string APPLICATION_ID;
    static constexpr std::size_t CATEGORY_LIMIT = 150;
    static constexpr std::size_t ACTION_LIMIT = 500;
    static constexpr std::size_t LABEL_LIMIT = 500;

    // The type name of the screen on top, "" when none is open; set by the
    // screens' base class.
    static std::function<std::string()> currentScreen;

    static void logEvent(const std::string& category, const std::string& action, const std::string& label,
                         int value = 1);
    static void logScreen(const std::string& name);

    using Fields = std::vector<std::pair<std::string, std::string>>;
    // The fields of a hit as they are sent (tests).
    static Fields eventFields(const std::string& category, const std::string& action, const std::string& label,
                              int value);
    static Fields screenFields(const std::string& name);
    static std::size_t hitsInFlight();
    static void reset();

private:
    static void addCommon(Fields& fields);
    static void send(const Fields& fields);
};

/*
 * Keeps every registration in one process-wide list of shared records and delivers messages by
 * walking a snapshot of it. Listening appends a record, telling copies the matching records and
 * calls them in turn, and forgetting marks a record dead before erasing it. That mark is what lets
 * listeners register, forget or even restart the bus while a tell is running.
 */
#include "app/bus/VantrelBus.h"

#include "app/utilities/SupportLog.h"

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace {
// A null pointer here means init has not run yet, which list() turns into an exception; an empty
// vector means a ready bus without listeners.
std::unique_ptr<std::vector<std::shared_ptr<VantrelBusListener>>>& store() {
    static std::unique_ptr<std::vector<std::shared_ptr<VantrelBusListener>>> s;
    return s;
}

std::string demangled(const std::type_info& type) {
    int status = 0;
    // The returned buffer comes from malloc, so the text is copied before std::free. On failure
    // the raw type name is used, and freeing null does nothing.
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : type.name();
    std::free(name);
    return out;
}

// The log line names the told data the way the support log names values.
LogSource sourceOf(const BusData& data) {
    if (!data.has_value()) return LogSource();
    // typeid matches the exact type only: a float or a long is logged by its type name, not by its
    // value.
    const auto& t = data.type();
    if (t == typeid(bool)) return LogSource::ofValue(std::any_cast<bool>(data));
    if (t == typeid(std::string)) return LogSource::ofValue(std::string_view(std::any_cast<const std::string&>(data)));
    if (t == typeid(const char*)) return LogSource::ofValue(std::any_cast<const char*>(data));
    if (t == typeid(int)) return LogSource::ofValue(double(std::any_cast<int>(data)));
    if (t == typeid(unsigned)) return LogSource::ofValue(double(std::any_cast<unsigned>(data))); // uint32_t too
    if (t == typeid(double)) return LogSource::ofValue(std::any_cast<double>(data));
    std::string name = demangled(t);
    // Records travel as shared pointers; the log names the record.
    const std::string prefix = "std::shared_ptr<";
    // For example "std::shared_ptr<pugi::xml_document>" loses its 16-character prefix and the
    // final '>', leaving "pugi::xml_document".
    if (name.rfind(prefix, 0) == 0 && name.back() == '>') name = name.substr(prefix.size(), name.size() - prefix.size() - 1);
    const std::string anon = "(anonymous namespace)::";
    for (auto at = name.find(anon); at != std::string::npos; at = name.find(anon)) name.erase(at, anon.size());
    return LogSource::ofClass(name);
}
} // namespace

std::vector<std::shared_ptr<VantrelBusListener>>& VantrelBus::list() {
    auto& s = store();
    if (!s) throw std::logic_error("VantrelBus used before init");
    return *s;
}

void VantrelBus::init() {
    auto& s = store();
    // A second init during a tell silences the records that tell still holds.
    if (s)
        for (auto& l : *s) l->alive = false;
    s = std::make_unique<std::vector<std::shared_ptr<VantrelBusListener>>>();
}

bool VantrelBus::initialised() { return store() != nullptr; }

void VantrelBus::listen(const std::string& messageID, BusFunction function, const std::string& action) {
    auto record = std::make_shared<VantrelBusListener>();
    record->messageID = messageID;
    record->action = action;
    record->toExecute = std::move(function);
    list().push_back(std::move(record));
}

void VantrelBus::tell(const std::string& messageID, const BusData& data, const std::string& action) {
    auto& all = list();
    // A text literal travels as a std::string, the form listeners read.
    if (data.has_value() && data.type() == typeid(const char*)) {
        const char* text = std::any_cast<const char*>(data);
        // A null pointer becomes an empty string. Returning right after the nested call keeps it
        // to one log line and one delivery.
        tell(messageID, BusData(std::string(text ? text : "")), action);
        return;
    }
    SupportLog::report(sourceOf(data), "BUS TELL: " + messageID, 0);
    // Listeners may change the list while they run, which would invalidate iterators over it; the
    // copied pointers also keep erased records alive until the loop ends.
    std::vector<std::shared_ptr<VantrelBusListener>> reach;
    for (auto& l : all)
        if (l->messageID == messageID) reach.push_back(l);
    for (auto& l : reach) {
        if (!l->alive || !l->toExecute) continue;
        // A listener registered without an action hears every tell of its id; one with an action
        // hears only an equal one.
        if (!l->action.empty() && l->action != action) continue;
        // Hold the function: the listener may forget itself while it runs.
        BusFunction f = l->toExecute;
        (*f)(data);
    }
}

void VantrelBus::forget(const std::string& messageID, const BusFunction& function) {
    auto& all = list();
    for (auto it = all.begin(); it != all.end();) {
        auto& l = **it;
        // Functions are compared by pointer, so forgetting needs the same BusFunction that was
        // passed to listen, not a second wrap of the same callable.
        if (l.messageID == messageID && (!function || l.toExecute == function)) {
            l.alive = false;
            it = all.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t VantrelBus::listenerCount(const std::string& messageID) {
    std::size_t n = 0;
    for (auto& l : list())
        if (l->messageID == messageID) ++n;
    return n;
}

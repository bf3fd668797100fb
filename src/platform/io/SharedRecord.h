#pragma once
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pv {

// A local shared-storage record: named fields of a number, a text or a
// flag, kept in one small file per record name in the storage folder.
// open() reads the file as it is now; changes stay in the object until
// flush() writes them (atomically). A damaged file reads as an empty
// record with a log line.
class SharedRecord {
public:
    using Value = std::variant<double, std::string, bool>;

    static SharedRecord open(const std::string& name);
    // Deletes the record's file.
    static void erase(const std::string& name);

    const std::string& name() const { return name_; }
    bool has(const std::string& field) const { return fields_.count(field) != 0; }
    std::optional<Value> get(const std::string& field) const;
    // A missing field, or one of another type, reads as the fallback.
    double getNumber(const std::string& field, double fallback = 0) const;
    std::string getString(const std::string& field, const std::string& fallback = "") const;
    bool getBool(const std::string& field, bool fallback = false) const;
    std::vector<std::string> fieldNames() const;

    void set(const std::string& field, Value value) { fields_[field] = std::move(value); }
    void setNumber(const std::string& field, double v) { set(field, v); }
    void setString(const std::string& field, std::string v) { set(field, std::move(v)); }
    void setBool(const std::string& field, bool v) { set(field, v); }
    void remove(const std::string& field) { fields_.erase(field); }
    void clear() { fields_.clear(); }

    // Writes the record; false (with a log line) when the storage fails.
    bool flush() const;

private:
    explicit SharedRecord(std::string name) : name_(std::move(name)) {}
    static std::string fileName(const std::string& name);

    std::string name_;
    std::map<std::string, Value> fields_;
};

} // namespace pv

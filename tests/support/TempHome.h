#pragma once
#include <filesystem>
#include <string>

namespace testing_support {

// A private storage folder for one test: sets PENVELLA_HOME to a fresh
// temporary folder and removes it (and restores the variable) afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// Path of a file under tests/fixtures/.
std::filesystem::path fixture(const std::string& relative);

// Runs a shell-free command line check for an outside judge: true when the
// program is on PATH.
bool haveTool(const std::string& program);

} // namespace testing_support

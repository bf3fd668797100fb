/*
 * Points PENVELLA_HOME at a new folder for the life of an object, and finds fixtures and programs
 * for tests. The variable belongs to the whole process, so overlapping TempHome objects must end
 * in reverse order.
 */
#include "support/TempHome.h"

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace testing_support {

TempHome::TempHome() {
    if (const char* p = std::getenv("PENVELLA_HOME")) {
        previous_ = p;
        // The flag tells a variable set to nothing from one not set at all.
        hadPrevious_ = true;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "penvella-test-XXXXXX").string();
    // mkdtemp replaces the X characters inside the string itself.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    setenv("PENVELLA_HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    if (hadPrevious_)
        setenv("PENVELLA_HOME", previous_.c_str(), 1);
    else
        unsetenv("PENVELLA_HOME");
}

std::filesystem::path fixture(const std::string& relative) {
    return std::filesystem::path(PENVELLA_FIXTURE_DIR) / relative;
}

bool haveTool(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string p = path;
    size_t start = 0;
    // For "/bin:/usr/bin" the entries end at 4 and 13, then start becomes 14 and the loop stops.
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        auto candidate = std::filesystem::path(p.substr(start, end - start)) / program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

} // namespace testing_support

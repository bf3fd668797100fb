#pragma once
// Outside judges for the files the element model and project store write:
// unzip for zips, xmllint for XML.
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace model_judges {

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Checks a zip file; a missing tool skips the calling test.
inline void expectZipOk(const std::filesystem::path& file) {
    if (!testing_support::haveTool("unzip")) GTEST_SKIP() << "unzip missing";
    int rc = std::system(("unzip -tqq " + quoted(file) + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(rc, 0) << "unzip -t failed on " << file;
}

inline void expectXmlOk(const std::filesystem::path& file) {
    if (!testing_support::haveTool("xmllint")) GTEST_SKIP() << "xmllint missing";
    int rc = std::system(("xmllint --noout " + quoted(file) + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(rc, 0) << "xmllint failed on " << file;
}

inline std::filesystem::path writeTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    auto p = std::filesystem::temp_directory_path() / ("penvella-judge-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
}

inline void expectZipBytesOk(const std::vector<uint8_t>& bytes, const std::string& name = "check.zip") {
    auto p = writeTemp(name, bytes);
    expectZipOk(p);
    std::filesystem::remove(p);
}

inline void expectXmlTextOk(const std::string& text, const std::string& name = "check.xml") {
    auto p = writeTemp(name, std::vector<uint8_t>(text.begin(), text.end()));
    expectXmlOk(p);
    std::filesystem::remove(p);
}

} // namespace model_judges

#pragma once
// A small QuickTime atom walker for tests: reads a movie into a tree of
// atoms, checking that every size adds up exactly (children fill their
// parent, top-level atoms fill the file).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace mov_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::uint32_t be32(const Bytes& b, std::uint64_t at) {
    return (std::uint32_t(b.at(at)) << 24) | (std::uint32_t(b.at(at + 1)) << 16) | (std::uint32_t(b.at(at + 2)) << 8) |
           b.at(at + 3);
}
inline std::uint16_t be16(const Bytes& b, std::uint64_t at) { return std::uint16_t((b.at(at) << 8) | b.at(at + 1)); }
inline std::uint64_t be64(const Bytes& b, std::uint64_t at) {
    return (std::uint64_t(be32(b, at)) << 32) | be32(b, at + 4);
}

struct Atom {
    std::string type;
    std::uint64_t offset = 0; // of the size field
    std::uint64_t size = 0;   // whole atom
    std::uint64_t header = 8; // 16 for a 64-bit size
    std::vector<Atom> children;

    std::uint64_t body() const { return offset + header; }
    std::uint64_t end() const { return offset + size; }
    std::vector<std::string> childTypes() const {
        std::vector<std::string> t;
        for (const Atom& c : children) t.push_back(c.type);
        return t;
    }
    const Atom& child(const std::string& type, int nth = 0) const {
        for (const Atom& c : children)
            if (c.type == type && nth-- == 0) return c;
        throw std::runtime_error("no child " + type + " in " + this->type);
    }
    bool has(const std::string& type) const {
        for (const Atom& c : children)
            if (c.type == type) return true;
        return false;
    }
    // Follows a path such as "trak/mdia/minf/stbl/stsz"; "trak#1" names the second trak.
    const Atom& at(const std::string& path) const {
        const Atom* a = this;
        std::size_t start = 0;
        while (start < path.size()) {
            std::size_t slash = path.find('/', start);
            std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            int nth = 0;
            if (auto hash = part.find('#'); hash != std::string::npos) {
                nth = std::stoi(part.substr(hash + 1));
                part = part.substr(0, hash);
            }
            a = &a->child(part, nth);
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        return *a;
    }
};

// Children start after this many bytes of the atom's body.
inline int childStart(const std::string& type) {
    static const std::set<std::string> plain{"moov", "trak", "mdia", "minf", "dinf", "stbl"};
    if (plain.count(type)) return 0;
    if (type == "dref" || type == "stsd") return 8;
    return -1;
}

inline void walk(const Bytes& b, std::uint64_t from, std::uint64_t to, std::vector<Atom>& out, const std::string& where) {
    std::uint64_t pos = from;
    while (pos < to) {
        ASSERT_LE(pos + 8, to) << "atom head past the end of " << where << " at " << pos;
        Atom a;
        a.offset = pos;
        a.size = be32(b, pos);
        a.type.assign(reinterpret_cast<const char*>(&b[pos + 4]), 4);
        if (a.size == 1) {
            a.size = be64(b, pos + 8);
            a.header = 16;
        }
        ASSERT_GE(a.size, a.header) << a.type << " at " << pos;
        ASSERT_LE(pos + a.size, to) << a.type << " at " << pos << " runs past " << where;
        int cs = childStart(a.type);
        if (cs >= 0) walk(b, a.body() + std::uint64_t(cs), a.end(), a.children, a.type);
        out.push_back(std::move(a));
        pos += out.back().size;
    }
    ASSERT_EQ(pos, to) << "children of " << where << " do not fill it";
}

struct Movie {
    Bytes bytes;
    Atom root; // type "file"
};

inline Movie parse(const std::filesystem::path& p) {
    Movie m;
    m.bytes = readFile(p);
    m.root.type = "file";
    m.root.size = m.bytes.size();
    m.root.header = 0;
    walk(m.bytes, 0, m.bytes.size(), m.root.children, "the file");
    return m;
}

// Table of a full-box sample table atom: entry count at body + 4.
inline std::vector<std::uint64_t> offsetsOf(const Movie& m, const Atom& a) {
    std::vector<std::uint64_t> v;
    std::uint32_t n = be32(m.bytes, a.body() + 4);
    bool wide = a.type == "co64";
    for (std::uint32_t i = 0; i < n; ++i)
        v.push_back(wide ? be64(m.bytes, a.body() + 8 + 8ull * i) : be32(m.bytes, a.body() + 8 + 4ull * i));
    return v;
}

inline std::vector<std::uint32_t> sizesOf(const Movie& m, const Atom& stsz) {
    std::vector<std::uint32_t> v;
    std::uint32_t n = be32(m.bytes, stsz.body() + 8);
    for (std::uint32_t i = 0; i < n && be32(m.bytes, stsz.body() + 4) == 0; ++i)
        v.push_back(be32(m.bytes, stsz.body() + 12 + 4ull * i));
    return v;
}

struct Command {
    int status = -1;
    std::string out;
};

// Runs a command line built from fixed words and paths of our own temp folder.
inline Command run(const std::string& cmd) {
    Command r;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    r.status = pclose(p);
    return r;
}

} // namespace mov_test

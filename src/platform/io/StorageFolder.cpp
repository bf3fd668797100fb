/*
 * Works out the storage folder from the environment and creates the folder asked for before
 * returning it. Nothing is cached, so a changed variable counts from the next call and a folder
 * deleted meanwhile is made again.
 */
#include "platform/io/StorageFolder.h"

#include "platform/io/FileError.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace pv {

namespace {

std::filesystem::path ensure(const std::filesystem::path& p)
{
    std::error_code ec;
    // An existing folder sets no error, so repeated calls are fine.
    std::filesystem::create_directories(p, ec);
    if (ec)
        throw FileError("cannot create the storage folder " + p.string() + ": " + ec.message());
    return p;
}

std::filesystem::path locate()
{
    const char* home = std::getenv("PENVELLA_HOME");
    if (home && *home)
        return home;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative path is ignored: "data" falls through to HOME.
    if (xdg && *xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / "penvella";
    const char* user = std::getenv("HOME");
    std::string base = user && *user ? user : "";
    if (base.empty()) {
        // The user database is asked only when HOME is unset or empty.
        if (const passwd* pw = getpwuid(getuid()))
            base = pw->pw_dir;
    }
    if (base.empty())
        throw FileError("no home folder to hold the storage folder");
    return std::filesystem::path(base) / ".local" / "share" / "penvella";
}

} // namespace

std::filesystem::path StorageFolder::root() { return ensure(locate()); }

std::filesystem::path StorageFolder::documents() { return ensure(locate() / "Documents"); }

std::filesystem::path StorageFolder::caches() { return ensure(locate() / "Library" / "Caches"); }

std::filesystem::path StorageFolder::records() { return ensure(locate() / "SharedRecords"); }

std::optional<std::uint64_t> StorageFolder::freeSpace()
{
    std::error_code ec;
    // root() creates the folder first, so there is a path to ask about; it can throw FileError.
    std::filesystem::space_info info = std::filesystem::space(root(), ec);
    if (ec || info.available == static_cast<std::uintmax_t>(-1))
        return std::nullopt;
    return info.available;
}

} // namespace pv

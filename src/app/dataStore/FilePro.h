#pragma once
#include "platform/codec/ByteView.h"
#include "platform/core/Connection.h"
#include "platform/core/Event.h"
#include "platform/core/EventDispatcher.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using Bytes = pv::Bytes;

// A handle on one file, addressed relative to the application storage
// folder (an absolute path stays absolute). Every operation but the upload
// opens, works and closes within the call. Handles are cheap values; copies
// share their listener registry.
class FilePro {
public:
    explicit FilePro(std::string path);
    static FilePro appStorageResolvePath(const std::string& path) { return FilePro(path); }

    const std::string& path() const { return path_; }
    const std::filesystem::path& file() const { return file_; }
    std::string filename() const;

    bool exists() const;
    bool isDirectory() const;
    uint64_t size() const;
    std::string extension() const;

    std::optional<Bytes> readFile() const;
    std::optional<Bytes> data() const { return readFile(); }
    std::string readTextFile() const;

    // Without append the file is replaced whole: the bytes go to a temporary
    // file beside it that is then renamed over it, so a failed write never
    // leaves half a file. Missing folders are created. Failures throw.
    void writeFile(const Bytes& bytes, bool append = false) const;
    void writeTextFile(const std::string& text) const;
    void appendTextFile(const std::string& text) const;
    void deleteFile() const;
    // Opens the file for reading; the caller owns and closes the stream.
    std::unique_ptr<std::ifstream> getStream() const;

    // The files of this folder, each as a handle on its absolute path, in
    // name order; empty when this is not a folder.
    std::vector<FilePro> listDirectory() const;
    void createDirectory() const;
    void copyTo(const FilePro& dest) const;

    // Upload events arrive through these listeners: "open", "progress"
    // (bytes sent and total), "httpStatus" (the response status), then
    // "complete" or "ioError". Copies of a handle share them.
    [[nodiscard]] pv::Connection addEventListener(const std::string& type, pv::EventDispatcher::Listener fn);
    void removeEventListeners(const std::string& type);
    pv::EventDispatcher& events() const;

    // Sends the file as a multipart POST with its bytes in the named form
    // field; a transfer still running on this handle is cancelled first.
    // Returns at once; the outcome comes as events.
    void upload(const std::string& url, const std::string& fieldName);
    void cancel();
    bool uploading() const;

    // The storage folder every relative path resolves against.
    static std::filesystem::path storageRoot();

private:
    struct Shared;
    Shared& shared() const;

    std::string path_;
    std::filesystem::path file_;
    mutable std::shared_ptr<Shared> shared_;
};

#pragma once
#include "app/uploader/UploadBase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ServerData;

// The connector to the maker's share service: sends a project's exchange
// archive and then its thumbnail to the upload script, and registers the
// share with the remote call createPNShare.
class UploadVantrel : public UploadBase {
public:
    static constexpr const char* SHARE_CREATED = "share_created";
    static constexpr const char* CREATING_SHARE = "creating_share";
    static constexpr const char* UPLOAD_PATH = "/vantrelupload2.php";
    // The upload script's address; empty means the service host followed
    // by UPLOAD_PATH (the host is ServerDataBase::SERVICE_HOST).
    static std::string VANTREL_URL;
    static std::string vantrelURL();

    UploadVantrel();
    ~UploadVantrel() override;

    void upload(const Bytes& bytes, const std::string& saveTitle, uint32_t uniqueID, int PNCode,
                const std::optional<Bytes>& thumbnailSnapshot = std::nullopt);

    std::string saveTitle;
    uint32_t uniqueID = 0;
    int PNCode = 0;
    std::string uploadName;
    std::string uploadThumb;
    double uploadSize = 0;
    std::unique_ptr<ServerData> serverData;

    // "user-code-id-md5(title)", the name both files travel under.
    static std::string makeUploadName(int userId, int code, uint32_t id, const std::string& title);

protected:
    void onTransportError(const std::string& text) override;

private:
    void uploaded();
    void thumbnailDone();

    bool sendingArchive_ = false;
    pv::Connections own_;
    pv::Connections shareListeners_;
};

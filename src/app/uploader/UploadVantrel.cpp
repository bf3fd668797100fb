/*
 * Puts a project archive, and a thumbnail if there is one, into the cache, sends them one after
 * the other to the same script and then asks the service to record the share. UPLOAD_COMPLETE
 * drives the sequence: uploaded() runs after a transfer and reads uploadThumb as its state, where
 * a non-empty name means the thumbnail is still to go. The share call comes last, and its reply
 * ends the run as SHARE_CREATED or PLOTLET_ERROR_SAVE.
 */
#include "app/uploader/UploadVantrel.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/DrawingData.h"
#include "app/dataStore/PlotletManagerEvent.h"
#include "app/database/LoginManager.h"
#include "app/database/ServerData.h"
#include "app/database/ServerDataEvent.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/Digest.h"

std::string UploadVantrel::VANTREL_URL;

namespace {
LogSource source() { return LogSource::ofClass("uploader::UploadVantrel"); }
} // namespace

std::string UploadVantrel::vantrelURL() {
    return VANTREL_URL.empty() ? ServerDataBase::SERVICE_HOST + UPLOAD_PATH : VANTREL_URL;
}

UploadVantrel::UploadVantrel() : serverData(std::make_unique<ServerData>()) {
    // After every outside listener, so that they hear "upload_complete"
    // before the next step's events.
    own_ += addEventListener(UPLOAD_COMPLETE, [this](pv::Event&) { uploaded(); }, -1);
}

UploadVantrel::~UploadVantrel() = default;

// The title enters only as a digest, so its length and characters do not reach the file name. User
// 7, code 2 and id 15 give "7-2-15-" followed by the digest.
std::string UploadVantrel::makeUploadName(int userId, int code, uint32_t id, const std::string& title) {
    return std::to_string(userId) + "-" + std::to_string(code) + "-" + std::to_string(id) + "-" +
           pv::Digest::md5(title);
}

void UploadVantrel::upload(const Bytes& bytes, const std::string& title, uint32_t id, int code,
                           const std::optional<Bytes>& thumbnailSnapshot) {
    saveTitle = title;
    uniqueID = id;
    PNCode = code;
    uploadName = makeUploadName(LoginManager::UID, code, id, title);
    try {
        // uploadName has no extension yet, so both files share one stem. The empty name matters
        // when the object is used again: a name left from an earlier run would send that run's
        // thumbnail.
        if (thumbnailSnapshot) {
            uploadThumb = uploadName + ".thumb";
            DrawingData::writeFile(uploadThumb, *thumbnailSnapshot, true);
        } else {
            uploadThumb = "";
        }
        uploadName += ".zip";
        DrawingData::writeFile(uploadName, bytes, true);
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("upload: ") + e.what(), 4);
        dispatchEvent(PlotletManagerEvent(PlotletManagerEvent::PLOTLET_ERROR_SAVE));
        dispatchEvent(pv::Event(UPLOAD_FAIL));
        return;
    }
    FilePro archive = DrawGlobals::cachePath(uploadName);
    uploadSize = double(archive.size());
    sendingArchive_ = true;
    startUpload(archive, vantrelURL());
}

void UploadVantrel::onTransportError(const std::string& text) {
    // A lost archive is a failed save. A lost thumbnail gets only the base class's handling, since
    // the archive has already gone through.
    if (sendingArchive_) dispatchEvent(PlotletManagerEvent(PlotletManagerEvent::PLOTLET_ERROR_SAVE));
    UploadBase::onTransportError(text);
}

void UploadVantrel::uploaded() {
    if (file) {
        try {
            file->deleteFile();
        } catch (const std::exception& e) {
            // A failed delete is only logged, so a leftover cache file does not hold up the
            // thumbnail or the share record.
            SupportLog::report(source(), std::string("uploaded: ") + e.what(), 4);
        }
    }
    sendingArchive_ = false;
    if (uploadThumb.empty()) {
        thumbnailDone();
        return;
    }
    FilePro thumb = DrawGlobals::cachePath(uploadThumb);
    // Cleared before the second transfer starts, so that its completion goes to thumbnailDone()
    // instead of sending the thumbnail again.
    uploadThumb = "";
    startUpload(thumb, vantrelURL());
}

void UploadVantrel::thumbnailDone() {
    dispatchEvent(pv::Event(CREATING_SHARE));
    shareListeners_.clear();
    shareListeners_ += serverData->addEventListener(ServerDataEvent::EVENT_GOT_DATA, [this](pv::Event&) {
        shareListeners_.clear();
        dispatchEvent(pv::Event(SHARE_CREATED));
    });
    // Without a share record the project is not listed online: a call that
    // fails is a failed save, not a wait for ever.
    shareListeners_ += serverData->addEventListener(ServerDataEvent::EVENT_CALL_FAILED, [this](pv::Event&) {
        shareListeners_.clear();
        dispatchEvent(PlotletManagerEvent(PlotletManagerEvent::PLOTLET_ERROR_SAVE));
    });
    // uploadSize is in bytes and is passed on divided by 1024 twice: 5242880 becomes 5.0.
    serverData->createPNShare(LoginManager::UID, saveTitle, false, false, false, uploadName, DrawGlobals::getEnv(),
                              uploadSize / 1024.0 / 1024.0, PNCode);
}

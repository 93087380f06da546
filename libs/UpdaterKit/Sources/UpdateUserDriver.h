#pragma once

#include "UpdateItem.h"
#include "UpdateReply.h"
#include "UpdaterError.h"

#include <QByteArray>

#include <cstdint>
#include <functional>

namespace UpdaterKit {

// The user's answer to a found or downloaded update.
enum class UpdateChoice { skip, install, dismiss };

// How far the framework has taken an update when it tells the driver about it. The values are
// stable numbers; a driver must cope with a number it does not know, which a newer framework
// may send (it dismisses the update).
enum class UpdateStage : int { notDownloaded = 0, downloaded = 1, installing = 2 };

// The answer to the framework's first-launch question about automatic checks.
struct UpdatePermissionResponse {
    bool automaticUpdateChecks = false;
    bool sendSystemProfile = false;

    bool operator==(const UpdatePermissionResponse&) const = default;
};

// What the update framework shows the user, as one operation per step of an update cycle. The
// framework calls these on the GUI thread. A reply handed in must be answered for the cycle to
// go on; a driver may hold it and answer later, or drop it, which leaves that question open
// until the framework asks again. A cancellation or retry action may be run any number of times.
class UpdateUserDriver {
public:
    using Action = std::function<void()>;

    virtual ~UpdateUserDriver() = default;

    // Whether to check automatically, asked once.
    virtual void showUpdatePermissionRequest(UpdateReply<UpdatePermissionResponse> reply) = 0;
    // A check the user asked for began; `cancellation` stops it.
    virtual void showUserInitiatedUpdateCheck(Action cancellation) = 0;
    // The user asked again while an update is on screen.
    virtual void showUpdateInFocus() = 0;
    // A newer update exists, at `stage`.
    virtual void showUpdateFound(const UpdateItem& item, UpdateStage stage, UpdateReply<UpdateChoice> reply) = 0;
    virtual void showUpdateReleaseNotes(const QByteArray& notes) = 0;
    virtual void showUpdateReleaseNotesFailedToDownload(const UpdaterError& error) = 0;
    // The check found nothing; `error` carries the reason (code UpdaterError::noUpdateFoundCode).
    virtual void showUpdateNotFound(const UpdaterError& error, UpdateReply<> acknowledgement) = 0;
    // The cycle failed.
    virtual void showUpdaterError(const UpdaterError& error, UpdateReply<> acknowledgement) = 0;
    // The archive download began; `cancellation` stops it.
    virtual void showDownloadInitiated(Action cancellation) = 0;
    // The announced size of the archive in bytes (0 when the server gave none).
    virtual void showDownloadDidReceiveExpectedContentLength(std::uint64_t expectedContentLength) = 0;
    // `length` more bytes of the archive arrived.
    virtual void showDownloadDidReceiveData(std::uint64_t length) = 0;
    virtual void showDownloadDidStartExtractingUpdate() = 0;
    // Extraction progress as a fraction; the framework may send values outside 0 to 1.
    virtual void showExtractionReceivedProgress(double progress) = 0;
    // The update is unpacked and verified; install answers to quit, install and relaunch.
    virtual void showReadyToInstallAndRelaunch(UpdateReply<UpdateChoice> reply) = 0;
    // Installing began. When the application has not quit yet, `retryTerminatingApplication`
    // asks it to quit again.
    virtual void showInstallingUpdate(bool applicationTerminated, Action retryTerminatingApplication) = 0;
    virtual void showUpdateInstalledAndRelaunched(bool relaunched, UpdateReply<> acknowledgement) = 0;
    // The framework abandoned the update; whatever the driver shows for it goes away.
    virtual void dismissUpdateInstallation() = 0;
};

} // namespace UpdaterKit

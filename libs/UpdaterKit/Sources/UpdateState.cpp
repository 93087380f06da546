/*
 * Runs the update indicator's state machine. Each public transition chooses the next phase,
 * version and actions and passes them to apply. apply stores all of them, then emits one signal
 * for each observable value that changed. Only updateDownloadProgress filters its input: it drops
 * calls outside downloading and steps too small to see.
 */
#include "UpdateState.h"

#include <cmath>

namespace UpdaterKit {

namespace {

// Progress steps smaller than this are not worth a redraw.
constexpr double noticeableProgressStep = 0.005;

} // namespace

UpdateState::UpdateState(QObject* parent)
    : QObject(parent)
{
}

UpdateState& UpdateState::shared()
{
    static UpdateState state;
    return state;
}

void UpdateState::transitionToDownloading(const std::optional<QString>& version)
{
    // The empty actions clear any install or retry action left from an earlier phase.
    apply(Downloading {}, version, {}, {});
}

void UpdateState::updateDownloadProgress(std::optional<double> progress)
{
    const auto* downloading = std::get_if<Downloading>(&m_phase);
    if (!downloading)
        return;
    const std::optional<double>& current = downloading->progress;
    // A change to none applies only when there was a fraction; none followed by none is dropped.
    if (!progress) {
        if (!current)
            return;
    } else if (current && (*current == *progress || std::abs(*current - *progress) < noticeableProgressStep)) {
        return;
    }
    apply(Downloading { progress }, m_pendingVersion, {}, {});
}

void UpdateState::transitionToReadyToInstall(const std::optional<QString>& version, Action installAction)
{
    apply(ReadyToInstall {}, version ? version : m_pendingVersion, std::move(installAction), {});
}

void UpdateState::transitionToInstalling(Action retryTerminationAction)
{
    // The version carries over, and the empty install action clears the one that ready-to-install
    // set.
    apply(Installing {}, m_pendingVersion, {}, std::move(retryTerminationAction));
}

void UpdateState::transitionToIdle()
{
    apply(Idle {}, std::nullopt, {}, {});
}

void UpdateState::apply(
    Phase phase, std::optional<QString> pendingVersion, Action installAction, Action retryTerminationAction)
{
    // The retry flag depends only on whether the action is empty. Replacing one retry action with
    // another therefore emits no retry signal.
    const bool canRetry = bool(retryTerminationAction);
    const bool phaseChanges = phase != m_phase;
    const bool versionChanges = pendingVersion != m_pendingVersion;
    const bool retryChanges = canRetry != m_canRetryTermination;
    m_phase = std::move(phase);
    m_pendingVersion = std::move(pendingVersion);
    m_installAction = std::move(installAction);
    m_retryTerminationAction = std::move(retryTerminationAction);
    m_canRetryTermination = canRetry;
    // Signals go out once the whole transition is in place, so an observer reading another field
    // never sees half of it.
    if (phaseChanges)
        emit phaseChanged();
    if (versionChanges)
        emit pendingVersionChanged();
    if (retryChanges)
        emit canRetryTerminationChanged();
}

} // namespace UpdaterKit

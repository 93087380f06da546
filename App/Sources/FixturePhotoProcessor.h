#pragma once

#include "PhotoImageProcessing.h"

#include <memory>
#include <optional>

namespace corvia {

// The image processor of interface-test mode. It hands every call to the live processor, but a
// test can make background removal fail once after a number of calls, or stop the next one
// half-way until it is released or its operation is cancelled, so the interface can be looked
// at while an operation runs. The other calls are never counted or held.
//
// The controls may be used from any thread; the processor's state sits under one lock, and a
// held call blocks no thread while it waits.
class FixturePhotoProcessor final : public PhotoImageProcessing {
public:
    explicit FixturePhotoProcessor(std::shared_ptr<PhotoImageProcessing> live);
    // A call still held is released, so nothing waits for ever.
    ~FixturePhotoProcessor() override;

    FixturePhotoProcessor(const FixturePhotoProcessor&) = delete;
    FixturePhotoProcessor& operator=(const FixturePhotoProcessor&) = delete;

    QFuture<QByteArray> normalize(const QByteArray& data, std::stop_token stop) override;
    qint64 normalizingBytes(const QByteArray& data) const override;
    // In order: the countdown (the call that brings it from 1 to none fails with
    // PhotoError::noSubject without being held or reaching the live processor), the hold, a
    // cancellation check (a held call ended by its token fails as cancelled), then the live call.
    QFuture<QByteArray> removeBackground(const QByteArray& photo, std::stop_token stop) override;
    QFuture<QByteArray> removePlainBackground(const QByteArray& photo, std::stop_token stop) override;
    QFuture<QByteArray> brush(
        const QByteArray& image, const QByteArray& original, const BrushStroke& stroke, std::stop_token stop) override;
    QFuture<QByteArray> render(const QByteArray& subject, const std::optional<QByteArray>& background,
        const std::optional<QByteArray>& logo, const EditRecipe& recipe, PhotoExportFormat format,
        std::optional<int> maximumDimension, std::stop_token stop) override;
    QFuture<QImage> renderLayer(PreviewLayer layer, const QByteArray& subject, const std::optional<QByteArray>& logo,
        const EditRecipe& recipe, int maximumDimension, std::stop_token stop) override;

    // The number of background removals up to and including the one that fails; none stops
    // the countdown. A value below 1 is cleared by the next removal without failing it.
    void setFailureCountdown(std::optional<qint64> countdown);
    std::optional<qint64> failureCountdown() const;
    // The next background removal that gets past the countdown waits. Only one held call is
    // tracked: holding a second one lets the first go on.
    void holdNext();
    bool holdsNext() const;
    // Lets the held call go on, if there is one.
    void release();
    // A background removal is waiting right now.
    bool isHeld() const;

private:
    struct Controls;
    struct Hold;

    std::shared_ptr<PhotoImageProcessing> m_live;
    std::shared_ptr<Controls> m_controls;
};

} // namespace corvia

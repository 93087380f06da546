#pragma once

#include "PhotoImageProcessing.h"
#include "SerialQueue.h"

#include <QHash>
#include <QStringList>

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

namespace corvia {

// An image processor for tests that makes no pixels: each call returns its input tagged with
// what was done ("normalized:", "cutout:", "plain:", "brush:<mode>:", "render:<format>:" or
// "render:<format>@<max>:"), so a test can follow bytes through the store. Empty input is an
// unreadable image. renderLayer gives a real bitmap of the recipe's canvas limited to the
// requested size (opaque white for the subject layer, transparent for the overlay).
//
// Like the real processor it runs one call at a time on its own thread and checks the stop
// token before working. A test can make a call kind fail, or hold every call until released
// (a held call still ends with Platform::CancellationError as soon as its token stops).
class InMemoryPhotoProcessor : public PhotoImageProcessing {
public:
    enum class Call { normalize, removeBackground, removePlainBackground, brush, render, renderLayer };

    InMemoryPhotoProcessor() = default;
    ~InMemoryPhotoProcessor() override;

    QFuture<QByteArray> normalize(const QByteArray& data, std::stop_token stop) override;
    qint64 normalizingBytes(const QByteArray& data) const override;
    QFuture<QByteArray> removeBackground(const QByteArray& photo, std::stop_token stop) override;
    QFuture<QByteArray> removePlainBackground(const QByteArray& photo, std::stop_token stop) override;
    QFuture<QByteArray> brush(
        const QByteArray& image, const QByteArray& original, const BrushStroke& stroke, std::stop_token stop) override;
    QFuture<QByteArray> render(const QByteArray& subject, const std::optional<QByteArray>& background,
        const std::optional<QByteArray>& logo, const EditRecipe& recipe, PhotoExportFormat format,
        std::optional<int> maximumDimension, std::stop_token stop) override;
    QFuture<QImage> renderLayer(PreviewLayer layer, const QByteArray& subject, const std::optional<QByteArray>& logo,
        const EditRecipe& recipe, int maximumDimension, std::stop_token stop) override;

    // Test controls; all thread-safe.

    // Every call of that kind fails with `error` until it is cleared with nullptr.
    void setFailure(Call call, std::exception_ptr error);
    // While held, calls wait before doing anything; releasing lets them continue in order.
    void setHeld(bool held);
    // The kinds of calls that started, in order.
    QList<Call> calls() const;
    // What normalizingBytes() answers for each photo's bytes; 0 (no answer) until set.
    void setNormalizingBytes(std::function<qint64(const QByteArray&)> weigh);

private:
    template <typename F> auto perform(Call call, std::stop_token stop, F&& work);

    mutable std::mutex m_mutex;
    std::condition_variable_any m_released;
    bool m_held = false;
    QHash<Call, std::exception_ptr> m_failures;
    QList<Call> m_calls;
    std::function<qint64(const QByteArray&)> m_weigh;
    Platform::SerialQueue m_queue { QStringLiteral("com.vexlo.corvia.processor.test") };
};

} // namespace corvia

#pragma once

// Scripted stand-ins for what the background controls ask of the desktop (the photo picker's
// chooser, the picked items and the scene playground, each answering when the test says so),
// and a store whose photos' images are all in storage, so that edits needing a cut-out succeed.

#include "PhotoError.h"
#include "PhotoPicker.h"
#include "ScenePlayground.h"
#include "StoreTestSupport.h"

#include <QAbstractButton>
#include <QTest>

#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace corvia::testing {

// A picked item that gives fixed bytes, or throws, and can be made to wait in its read until
// the test opens it (the read runs on the picker's queue).
class ScriptedPick final : public PickedPhoto {
public:
    explicit ScriptedPick(QByteArray bytes, std::optional<QString> failure = std::nullopt, bool waits = false)
        : m_bytes(std::move(bytes))
        , m_failure(std::move(failure))
        , m_open(!waits)
    {
    }
    QByteArray data() const override
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
        if (m_failure)
            throw PhotoError::processing(*m_failure);
        return m_bytes;
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    QByteArray m_bytes;
    std::optional<QString> m_failure;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_open;
};

// A chooser that shows nothing; the test answers it.
class ScriptedChooser final : public PhotoPickerPresenter {
public:
    void present(QWidget*, const PhotoPickerRequest& request, std::function<void(PickedPhotos)> chosen) override
    {
        requests.append(request);
        m_pending = std::move(chosen);
    }
    bool isShowing() const { return bool(m_pending); }
    void answer(PickedPhotos items) { std::exchange(m_pending, {})(std::move(items)); }

    QList<PhotoPickerRequest> requests;

private:
    std::function<void(PickedPhotos)> m_pending;
};

// A playground that records the prompts it is given; the test completes or cancels it.
class ScriptedPlayground final : public ScenePlayground {
public:
    explicit ScriptedPlayground(bool available = true)
        : m_available(available)
    {
    }
    bool isAvailable() const override { return m_available; }
    void present(QWidget*, const QString& prompt, std::function<void(std::optional<QString>)> closed) override
    {
        prompts.append(prompt);
        m_pending = std::move(closed);
    }
    bool isShowing() const { return bool(m_pending); }
    void complete(std::optional<QString> path) { std::exchange(m_pending, {})(std::move(path)); }

    QStringList prompts;

private:
    bool m_available;
    std::function<void(std::optional<QString>)> m_pending;
};

// The store over the in-memory workers, with the working image of every photo of `stored` and
// the picture "backdrop.png" in storage.
class BackgroundStoreTest : public StoreTest {
protected:
    void openStoreWithImages()
    {
        makeStore();
        for (const PhotoProject& photo : stored.projects)
            storage->inner().putAsset(photo.edit.workingAsset, "working");
        storage->inner().putAsset(QStringLiteral("backdrop.png"), "backdrop");
        drive(store->load());
        ASSERT_TRUE(store->isReady());
    }
    // Background imports started: each normalizes its picture once.
    qsizetype imports() const { return processor->calls().count(InMemoryPhotoProcessor::Call::normalize); }
    static void click(QAbstractButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
};

} // namespace corvia::testing

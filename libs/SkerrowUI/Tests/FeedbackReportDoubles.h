#pragma once

#include "FeedbackReport.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QtConcurrent>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

// Test doubles of the report's two collaborators, shared by the report's tests and the views'.
namespace SkerrowUI {

// Stands in for attachment preparation. Each pick's file name says what becomes of it: a
// latency in milliseconds, an outcome ("unreadable", "tooLarge") and a size to claim; a gate
// holds chosen picks until the test opens it. It counts the preparations running at once.
struct PreparationScript {
    int latencyMs = 0;
    std::optional<FeedbackMedia::Failure> failure {};
    std::int64_t size = 0; // 0: the real size of the file written
    bool gated = false;
    bool badName = false;
};

class FakePreparer {
public:
    using Script = PreparationScript;

    // Preparations held at the gate keep threads of the global pool, where the report's other
    // preparations and the service's hand-over run too. The pool has a thread per core, only two
    // on a machine of two cores: held there, they would leave nothing to run what the test waits for.
    FakePreparer()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->setMaxThreadCount(std::max(pool->maxThreadCount(), 8));
    }

    FeedbackMedia::Preparer preparer()
    {
        return [this](const FeedbackPick& pick, const FeedbackFiles::Directory& into) { return prepare(pick, into); };
    }

    FeedbackPick pick(Script script, bool owned = true)
    {
        const QString path = QDir(m_picks.path()).filePath(QStringLiteral("pick%1.png").arg(m_next++));
        Platform::testing::writeFile(path, "pick");
        std::lock_guard lock(m_mutex);
        m_scripts[path] = script;
        return FeedbackPick { path, owned };
    }
    std::vector<FeedbackPick> picks(int count, Script script = {})
    {
        std::vector<FeedbackPick> made;
        for (int i = 0; i < count; ++i)
            made.push_back(pick(script));
        return made;
    }

    void open() { m_gate.set_value(); }
    int mostAtOnce() const { return m_mostAtOnce; }
    // The pick a prepared attachment file came from.
    QString pickOf(const QUrl& file) const
    {
        std::lock_guard lock(m_mutex);
        return m_origins.at(file.toLocalFile());
    }

private:
    FeedbackMedia::Result prepare(const FeedbackPick& pick, const FeedbackFiles::Directory& into)
    {
        Script script;
        {
            std::lock_guard lock(m_mutex);
            script = m_scripts.at(pick.path);
        }
        const int now = ++m_running;
        for (int seen = m_mostAtOnce; now > seen && !m_mostAtOnce.compare_exchange_weak(seen, now);) { }
        if (script.gated)
            m_opened.wait();
        QThread::msleep(script.latencyMs);
        FeedbackMedia::Result result = FeedbackMedia::Failure::unreadable;
        if (script.failure) {
            result = *script.failure;
        } else {
            const QString file = into.file(QStringLiteral("png"));
            FeedbackFiles::prepareParent(file);
            Platform::testing::writeFile(file, QByteArray("\x89PNG\r\n\x1a\n", 8) + "body");
            SkerrowKit::SkerrowFeedback::Attachment attachment(
                QStringLiteral("image"), QStringLiteral("image/png"), QUrl::fromLocalFile(file));
            if (script.size > 0)
                attachment.size = script.size;
            if (script.badName)
                attachment.name = QStringLiteral("Not Valid");
            {
                std::lock_guard lock(m_mutex);
                m_origins[file] = pick.path;
            }
            result = FeedbackMedia::Prepared { attachment, FeedbackMedia::Kind::image, QImage(), QSizeF(4, 3), {} };
        }
        if (pick.isOwned)
            QFile::remove(pick.path);
        --m_running;
        return result;
    }

    QTemporaryDir m_picks;
    int m_next = 0;
    mutable std::mutex m_mutex;
    std::map<QString, Script> m_scripts;
    std::map<QString, QString> m_origins;
    std::atomic<int> m_running { 0 };
    std::atomic<int> m_mostAtOnce { 0 };
    std::promise<void> m_gate;
    std::shared_future<void> m_opened = m_gate.get_future().share();
};

// The diagnostics service's hand-over: records what it was given and answers as told.
struct FakeSubmit {
    std::vector<std::pair<SkerrowKit::SkerrowFeedback, bool>> calls;
    std::optional<FeedbackNotice::Problem> refusal;
    bool throwsOther = false;
    std::optional<QPromise<QString>> held;

    FeedbackReport::Submit submit()
    {
        return [this](const SkerrowKit::SkerrowFeedback& feedback, bool include) -> QFuture<QString> {
            calls.emplace_back(feedback, include);
            if (held) {
                held->start();
                return held->future();
            }
            // Off the GUI thread, as the service works; a throw crosses QtConcurrent wrapped.
            return QtConcurrent::run([refusal = refusal, other = throwsOther]() -> QString {
                if (refusal)
                    throw SkerrowKit::SkerrowFeedback::Problem(*refusal);
                if (other)
                    throw std::runtime_error("disk on fire");
                return QStringLiteral("0190a4b2-0000-7000-8000-000000000000");
            });
        };
    }
};

} // namespace SkerrowUI

/*
 * Records, for as long as an instance lives, every Qt log line whose category starts with
 * "dev.trevik.UpdaterKit". It does this by installing a plain message-handler function. That
 * function cannot carry an instance, so the lines and their mutex are function-local statics
 * shared by every capture. Construction clears earlier lines and installs the handler. Destruction
 * reinstates the handler that was active before. Lines from other categories are dropped rather
 * than passed on.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>

namespace UpdaterTestSupport {

// Collects the lines the updater's logging categories write while it lives.
class UpdaterLogCapture {
public:
    struct Line {
        QString category;
        QtMsgType type;
        QString message;
    };

    UpdaterLogCapture()
    {
        std::lock_guard lock(mutex());
        lines().clear();
        // Keeps the handler this replaced, so the destructor can put it back.
        m_previous = qInstallMessageHandler(capture);
    }
    ~UpdaterLogCapture() { qInstallMessageHandler(m_previous); }

    // The messages of `category` ("dev.trevik.UpdaterKit.<name>").
    QStringList messages(const QString& category) const
    {
        std::lock_guard lock(mutex());
        QStringList found;
        for (const Line& line : lines())
            if (line.category == category)
                found.append(line.message);
        return found;
    }
    QList<Line> all() const
    {
        std::lock_guard lock(mutex());
        return lines();
    }
    void clear()
    {
        std::lock_guard lock(mutex());
        lines().clear();
    }

private:
    static void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // The category is a C string in the log context; the prefix check drops every other
        // category.
        const QString category = QString::fromLatin1(context.category);
        if (!category.startsWith(QStringLiteral("dev.trevik.UpdaterKit")))
            return;
        std::lock_guard lock(mutex());
        lines().append({ category, type, message });
    }
    static std::mutex& mutex()
    {
        static std::mutex shared;
        return shared;
    }
    static QList<Line>& lines()
    {
        static QList<Line> shared;
        return shared;
    }

    QtMessageHandler m_previous = nullptr;
};

} // namespace UpdaterTestSupport

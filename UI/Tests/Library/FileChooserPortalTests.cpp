// The portal request of the photo picker, spoken to a stand-in portal on the session bus: the
// options it sends in the portal's wire format, how it reads the answer, and what the desktop
// photo picker asks of it.

#include "DesktopPhotoPresenter.h"
#include "FileChooserPortal.h"
#include "PhotoFileTypes.h"
#include "StoreTestSupport.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QTimer>

using corvia::FileChooserPortal;
using corvia::testing::waitUntil;

namespace {

const QString portalService = "org.freedesktop.portal.Desktop";

// Answers OpenFile the way the desktop portal does: with the request object's path at once,
// and the outcome later as that object's Response signal.
class StandInPortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")

public:
    explicit StandInPortal(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }

    // The answer to the next request: 0 chosen, 1 cancelled.
    uint code = 0;
    QStringList uris;

    QString parentWindow;
    QString title;
    QVariantMap options;

public slots:
    QDBusObjectPath OpenFile(const QString& parent, const QString& dialogTitle, const QVariantMap& dialogOptions,
        const QDBusMessage& message)
    {
        parentWindow = parent;
        title = dialogTitle;
        options = dialogOptions;
        QString sender = message.service().mid(1);
        sender.replace('.', '_');
        const QString request = QString("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(sender, dialogOptions.value("handle_token").toString());
        QTimer::singleShot(0, this, [this, request] {
            QDBusMessage response = QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
            QVariantMap results;
            results.insert("uris", uris);
            response << code << results;
            m_bus.send(response);
        });
        return QDBusObjectPath(request);
    }

private:
    QDBusConnection m_bus;
};

// Requests against a stand-in portal. The portal's name is one per bus, so every case runs in
// one test: tests running side by side would take it from each other.
class FileChooserPortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
    }
    void TearDown() override
    {
        if (m_bus) {
            m_bus->unregisterObject("/org/freedesktop/portal/desktop");
            m_bus->unregisterService(portalService);
            QDBusConnection::disconnectFromBus("corvia-stand-in-portal");
        }
    }
    // False when a real portal owns the name on this bus.
    bool serve()
    {
        m_bus.emplace(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "corvia-stand-in-portal"));
        portal = std::make_unique<StandInPortal>(*m_bus);
        if (!m_bus->registerService(portalService))
            return false;
        return m_bus->registerObject("/org/freedesktop/portal/desktop", portal.get(), QDBusConnection::ExportAllSlots);
    }
    std::optional<QStringList> request(const FileChooserPortal::Options& options)
    {
        FileChooserPortal chooser;
        std::optional<QStringList> chosen;
        bool unavailable = false;
        QObject::connect(&chooser, &FileChooserPortal::chosen, [&](const QStringList& paths) { chosen = paths; });
        QObject::connect(&chooser, &FileChooserPortal::unavailable, [&] { unavailable = true; });
        chooser.open(options);
        waitUntil([&] { return chosen || unavailable; });
        return chosen;
    }

    std::unique_ptr<StandInPortal> portal;

private:
    std::optional<QDBusConnection> m_bus;
};

TEST_F(FileChooserPortalTest, AsksForImagesInTheFolderAndKeepsOnlyLocalFiles)
{
    if (!serve())
        GTEST_SKIP() << "a desktop portal runs on this bus";
    EXPECT_TRUE(FileChooserPortal::isAvailable());

    portal->uris = QStringList { "file:///tmp/Blue%20mug.png", "https://example.com/x.png", "file:///tmp/shoe.jpg" };
    const auto chosen = request({ "Choose Photos", true, "/home/someone/Pictures", "Images", { "image/*" }, "x11:2a" });
    EXPECT_EQ(chosen, QStringList({ "/tmp/Blue mug.png", "/tmp/shoe.jpg" }));

    EXPECT_EQ(portal->parentWindow, "x11:2a");
    EXPECT_EQ(portal->title, "Choose Photos");
    EXPECT_EQ(portal->options.value("multiple"), QVariant(true));
    EXPECT_EQ(portal->options.value("modal"), QVariant(true));
    EXPECT_EQ(portal->options.value("current_folder").toByteArray(), QByteArray("/home/someone/Pictures\0", 23))
        << "a NUL-terminated byte string";
    EXPECT_EQ(portal->options.value("filters").value<QDBusArgument>().currentSignature(), "a(sa(us))");
    using Filter = FileChooserPortal::Filter;
    EXPECT_EQ(qdbus_cast<QList<Filter>>(portal->options.value("filters")),
        QList<Filter>({ Filter { "Images", { { 1u, QString("image/*") } } } }))
        << "one filter of MIME type patterns";

    // Cancelled: nothing is chosen, whatever the answer carries.
    portal->code = 1;
    portal->uris = QStringList { "file:///tmp/ignored.png" };
    EXPECT_EQ(request({ "Choose Photos", false, {}, "Images", { "image/*" }, {} }), QStringList());
    EXPECT_EQ(portal->options.value("multiple"), QVariant(false));
    EXPECT_FALSE(portal->options.contains("current_folder"));

    // The photo picker asks under its request's title for the photo files the decoder reads.
    portal->code = 0;
    portal->uris = QStringList { "file:///tmp/logo.png" };
    std::optional<qsizetype> picked;
    corvia::DesktopPhotoPresenter().present(nullptr,
        { corvia::PhotoPickerRequest::Selection::single, 1, "Choose a Logo" },
        [&](const corvia::PickedPhotos& items) { picked = items.size(); });
    waitUntil([&] { return picked.has_value(); });
    EXPECT_EQ(picked, 1);
    EXPECT_EQ(portal->title, "Choose a Logo");
    EXPECT_EQ(portal->options.value("multiple"), QVariant(false));
    QList<QPair<uint, QString>> photoTypes;
    for (const QString& type : corvia::PhotoFileTypes::mimeTypes())
        photoTypes.append({ 1u, type });
    EXPECT_EQ(qdbus_cast<QList<Filter>>(portal->options.value("filters")),
        QList<Filter>({ Filter { "Images", photoTypes } }));
}

} // namespace

#include "FileChooserPortalTests.moc"

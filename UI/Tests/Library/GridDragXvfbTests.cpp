// A drag from the grid to another window on a real X display (Xvfb), through Qt's platform drag:
// the receiving window gets a file URL it can read as a PNG. The test starts Xvfb on display
// :88 and runs its drag in a child process of this test program on that display, since this
// process already runs on the offscreen platform.

#include "LibraryContent.h"
#include "LibraryGridPage.h"
#include "PhotoGrid.h"
#include "PhotoWindowBinding.h"
#include "RealStoreSupport.h"
#include "StoreTestSupport.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

using namespace corvia;
using namespace corvia::testing;

namespace {

const QString childVariable = QStringLiteral("CORVIA_GRID_DRAG_CHILD");
const QString display = QStringLiteral(":88");

// A window that takes any drop of files and keeps their URLs, and where the drag was last seen.
class FileReceiver : public QWidget {
public:
    FileReceiver() { setAcceptDrops(true); }
    QList<QUrl> received;
    bool dropped = false;
    std::optional<QPoint> dragAt;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        dragAt = event->position().toPoint();
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        dragAt = event->position().toPoint();
        event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        received = event->mimeData()->urls();
        dropped = true;
        event->acceptProposedAction();
    }
};

} // namespace

TEST(GridDragUnderXvfb, ChildDragsACardToAnotherWindow)
{
    if (qEnvironmentVariable(childVariable.toLatin1().constData()) != QLatin1String("1"))
        GTEST_SKIP() << "runs only in the child process of ADragToAnotherWindowCarriesAReadablePngFile";

    auto storage = std::make_shared<InMemoryPhotoLibraryStorage>();
    storage->putAsset("product", productPhoto("PNG", QSize(320, 240)));
    PhotoLibrary library;
    library.projects.append(PhotoProject(QUuid::createUuid(), "Blue mug", "product", QDateTime::currentDateTimeUtc()));
    storage->setStored(library);
    std::unique_ptr<PhotoStore> store = openStoreWithProcessor(storage);
    PhotoWindowBinding window;
    LibraryGridPage page(*store, window, SamplePhotoLoader());
    page.setGeometry(0, 0, 600, 500);
    page.show();
    FileReceiver target;
    target.setGeometry(700, 0, 400, 400);
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page, hangCeilingMilliseconds));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target, hangCeilingMilliseconds));

    PhotoGrid* grid = page.content()->grid();
    const QPoint card = grid->cardRect(0).center().toPoint();
    // Qt runs the drag in a nested event loop; these steps carry it to the other window and drop it,
    // each once the window has seen the step before: into the window, a move within it, the drop.
    const QPoint inside = target.rect().center();
    const QPoint dropAt = inside + QPoint(4, 4);
    int step = 0;
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, &target, [&] {
        if (step == 0) {
            QTest::mouseMove(&target, inside);
            step = 1;
        } else if (step == 1 && target.dragAt) {
            QTest::mouseMove(&target, dropAt);
            step = 2;
        } else if (step == 2 && target.dragAt == dropAt) {
            QTest::mouseRelease(&target, Qt::LeftButton, {}, dropAt);
            step = 3;
            steps.stop();
        }
    });
    steps.start(50);
    QTest::mousePress(grid, Qt::LeftButton, {}, card);
    QTest::mouseMove(grid, card + QPoint(40, 0));
    waitUntil([&] { return target.dropped; });

    ASSERT_EQ(target.received.size(), 1);
    const QString file = target.received.first().toLocalFile();
    ASSERT_FALSE(file.isEmpty()) << target.received.first().toString().toStdString();
    QImageReader reader(file);
    EXPECT_EQ(reader.format(), "png");
    const QImage image = reader.read();
    EXPECT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_TRUE(file.endsWith("Blue mug.png")) << file.toStdString();
}

TEST(GridDragUnderXvfb, ADragToAnotherWindowCarriesAReadablePngFile)
{
    if (qEnvironmentVariable(childVariable.toLatin1().constData()) == QLatin1String("1"))
        GTEST_SKIP() << "the child runs only the drag";
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "no Xvfb binary on this machine";
    if (QFile::exists(QStringLiteral("/tmp/.X88-lock")))
        GTEST_SKIP() << "display :88 is taken by another X server";

    QProcess server;
    server.start(xvfb, { display, "-screen", "0", "1280x900x24", "-nolisten", "tcp" });
    ASSERT_TRUE(server.waitForStarted(hangCeilingMilliseconds));
    // The server is ready once its socket exists.
    QDeadlineTimer ready(hangCeilingMilliseconds);
    while (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X88")) && !ready.hasExpired()
        && server.state() == QProcess::Running)
        QTest::qWait(50);
    ASSERT_EQ(server.state(), QProcess::Running) << server.readAllStandardError().toStdString();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(childVariable, QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=GridDragUnderXvfb.ChildDragsACardToAnotherWindow") });
    // The child's own waits end at the hang ceiling; it gets time to report one.
    const bool finished = child.waitForFinished(2 * hangCeilingMilliseconds);
    if (!finished)
        child.kill();
    const QByteArray output = child.readAll();
    server.terminate();
    server.waitForFinished(5000);

    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

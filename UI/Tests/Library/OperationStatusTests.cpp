// The operation capsule: what it shows for the store's state and the picker import, its delayed
// fade, and Cancel reaching the store's running operation only while it may be cancelled.

#include "OperationStatus.h"
#include "PhotoImport.h"
#include "StoreTestSupport.h"

#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace corvia;
using namespace corvia::testing;
using Indicator = OperationStatusContent::Indicator;

TEST(OperationStatusContentTests, FollowsTheStoreAndThePickerImport)
{
    struct Case {
        const char* name;
        bool busy;
        bool importing;
        std::optional<double> fraction;
        bool canCancel;
        std::optional<OperationStatusContent> expected;
    };
    const QString progress = "Removing backgrounds";
    const Case cases[] = {
        { "idle", false, false, 0.5, true, std::nullopt },
        { "half done", true, false, 0.5, false, OperationStatusContent { Indicator::bar, 0.5, progress, false } },
        { "no fraction", true, false, std::nullopt, true,
            OperationStatusContent { Indicator::spinner, 0, progress, true } },
        { "cancellable bar", true, false, 0.25, true, OperationStatusContent { Indicator::bar, 0.25, progress, true } },
        { "picker while idle", false, true, std::nullopt, false,
            OperationStatusContent { Indicator::spinner, 0, "Loading photos", false } },
        { "picker wins over a cancellable operation", true, true, 0.5, true,
            OperationStatusContent { Indicator::spinner, 0, "Loading photos", false } },
    };
    for (const Case& test : cases)
        EXPECT_EQ(
            operationStatusContent(test.busy, test.importing, test.fraction, progress, test.canCancel), test.expected)
            << test.name;
}

class OperationStatusTest : public StoreTest {
protected:
    void SetUp() override
    {
        openStore();
        page.resize(800, 500);
        status = new OperationStatus(*store, &page);
        page.show();
    }
    void TearDown() override
    {
        processor->setHeld(false);
        settle();
        StoreTest::TearDown();
    }
    qreal opacity() const { return static_cast<QGraphicsOpacityEffect*>(status->graphicsEffect())->opacity(); }
    QPushButton* cancelButton() const { return status->findChild<QPushButton*>("corvia.operation.cancel"); }

    QWidget page;
    OperationStatus* status = nullptr;
};

TEST_F(OperationStatusTest, ShowsABarForARunningImportAndCancelStopsIt)
{
    EXPECT_FALSE(status->isVisible());
    processor->setHeld(true);
    QElapsedTimer busy;
    busy.start();
    const auto handle = store->importPhotos(
        { PhotoImport::data("a", "one"), PhotoImport::data("b", "two"), PhotoImport::data("c", "three") });
    ASSERT_TRUE(handle);
    waitUntil([&] { return store->progress() == "Importing photo 1 of 3"; });

    ASSERT_TRUE(status->content());
    EXPECT_EQ(status->content()->indicator, Indicator::bar);
    auto* indicator = status->findChild<QStackedWidget*>("corvia.progress");
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->currentWidget()->width(), OperationStatus::barWidth);
    EXPECT_EQ(status->findChild<QLabel*>("corvia.operation.text")->text(), "Importing photo 1 of 3");
    EXPECT_TRUE(status->isVisible());
    // Kept at the page's bottom edge, centred, with room below it.
    EXPECT_EQ(status->geometry().bottom() + 1, page.height());
    EXPECT_NEAR(status->geometry().center().x(), page.width() / 2, 1);
    EXPECT_GE(status->height(), OperationStatus::minimumHeight + OperationStatus::bottomSpacing);

    // Only just busy: still fully transparent, then faded in after the delay. The delay runs from
    // the start of the import, so the transparency is checked only while it has not passed (a
    // loaded machine may get here later than that).
    const auto stillTransparent = [&] {
        if (busy.elapsed() < OperationStatus::fadeInDelay)
            EXPECT_EQ(opacity(), 0);
    };
    stillTransparent();
    QTest::qWait(OperationStatus::fadeInDelay / 2);
    stillTransparent();
    waitUntil([&] { return opacity() == 1; });

    ASSERT_TRUE(cancelButton()->isVisible());
    cancelButton()->click();
    processor->setHeld(false);
    waitUntil([&] { return !store->isBusy(); });
    EXPECT_EQ(store->notice(), PhotoStore::cancelledNotice());
    EXPECT_FALSE(status->content());
    waitUntil([&] { return !status->isVisible(); });
}

TEST_F(OperationStatusTest, ThePickerImportOffersNoCancelAndAStaleCancelDoesNothing)
{
    status->setImporting(true);
    ASSERT_TRUE(status->content());
    EXPECT_EQ(status->content()->text, "Loading photos");
    EXPECT_FALSE(cancelButton()->isVisibleTo(status));

    processor->setHeld(true);
    ASSERT_TRUE(store->importPhotos({ PhotoImport::data("a", "one") }));
    waitUntil([&] { return store->isBusy() && store->canCancel(); });
    EXPECT_EQ(status->content()->text, "Loading photos");
    EXPECT_FALSE(cancelButton()->isVisibleTo(status));
    // Even pressed by other means, Cancel does not stop the store's operation meanwhile.
    cancelButton()->click();
    processor->setHeld(false);
    waitUntil([&] { return !store->isBusy(); });
    EXPECT_NE(store->notice(), PhotoStore::cancelledNotice());

    status->setImporting(false);
    EXPECT_FALSE(status->content());
}

TEST_F(OperationStatusTest, TheCapsuleFollowsItsContentsSize)
{
    // The page is on screen before the operation starts; the text arrives once it runs and is
    // longer than anything shown before. The capsule must grow to the bar, the text and Cancel
    // rather than squeeze them into the size it had.
    QWidget window;
    auto* page = new QWidget;
    page->setFixedSize(600, 300);
    auto* capsule = new OperationStatus(*store, page);
    (new QHBoxLayout(&window))->addWidget(page);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    processor->setHeld(true);
    ASSERT_TRUE(store->importPhotos({ PhotoImport::data("a", "one"), PhotoImport::data("b", "two") }));
    waitUntil([&] { return store->progress() == "Importing photo 1 of 2"; });
    QCoreApplication::processEvents();

    auto* text = capsule->findChild<QLabel*>("corvia.operation.text");
    auto* indicator = capsule->findChild<QStackedWidget*>("corvia.progress");
    EXPECT_GE(text->width(), text->sizeHint().width());
    EXPECT_EQ(indicator->width(), OperationStatus::barWidth);
    EXPECT_LE(indicator->geometry().right(), text->geometry().left());
}

/*
 * Builds the intro page from the host's intro data. The hero is a square icon label, and the
 * heading is "Welcome to" the app name over its tagline. The content column holds the feature
 * rows, followed by Continue, which calls `next`. No back action and no bar items are passed to
 * HalcyraPageLayout, so the page has no back button and an empty bar.
 */
#include "IntroPage.h"

#include "HalcyraFirstRunMetrics.h"
#include "HalcyraPageLayout.h"
#include "OnboardingFeatureRow.h"
#include "OnboardingPrimaryButton.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace HalcyraUI {

namespace {

QWidget* iconHero(const QIcon& icon)
{
    using namespace HalcyraFirstRunMetrics;
    auto* hero = new QLabel;
    // The label is sized to match the pixmap requested below, so the icon fills it.
    hero->setFixedSize(introIconSize, introIconSize);
    hero->setAlignment(Qt::AlignCenter);
    hero->setPixmap(icon.pixmap(QSize(introIconSize, introIconSize)));
    return hero;
}

QWidget* introContent(const HalcyraFirstRunIntro& intro, std::function<void()> next)
{
    using namespace HalcyraFirstRunMetrics;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* features = new QWidget(content);
    // Caps the list's width; centredRow then keeps the narrower list in the middle of the page.
    features->setMaximumWidth(featureListMaxWidth);
    auto* rows = new QVBoxLayout(features);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(featureSpacing);
    for (qsizetype index = 0; index < intro.features.size(); ++index) {
        const HalcyraFirstRunIntro::Feature& feature = intro.features[index];
        auto* row = new InterfaceComponents::OnboardingFeatureRow(
            feature.systemImage, feature.title, feature.detail, features);
        // Rows are named by their position from 0, so the third feature is
        // "halcyra.firstRun.feature.2".
        row->setObjectName(QStringLiteral("halcyra.firstRun.feature.%1").arg(index));
        rows->addWidget(row);
    }
    layout->addSpacing(introContentTopPadding);
    layout->addLayout(centredRow(features));

    auto* proceed
        = new InterfaceComponents::OnboardingPrimaryButton(QCoreApplication::translate("IntroPage", "Continue"),
            QStringLiteral("halcyra.firstRun.next"), std::move(next), content);
    // This layout's spacing is 0, so every gap is explicit. The gap above the list is the page
    // column's pageSpacing plus introContentTopPadding, and this one matches it.
    layout->addSpacing(introContentTopPadding + HalcyraFirstRunMetrics::pageSpacing);
    layout->addWidget(proceed, 0, Qt::AlignHCenter);
    return content;
}

} // namespace

// iconHero and introContent return unparented widgets; HalcyraPageLayout adds them to its own
// column, which takes them in.
IntroPage::IntroPage(const HalcyraFirstRunIntro& intro, std::function<void()> next, QWidget* parent)
    : QWidget(parent)
    , m_layout(new HalcyraPageLayout(QStringLiteral("halcyra.firstRun.intro"),
          QCoreApplication::translate("IntroPage", "Welcome to %1").arg(intro.appName), intro.tagline, std::nullopt, {},
          iconHero(intro.icon), introContent(intro, std::move(next)), nullptr, nullptr, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_layout);
}

} // namespace HalcyraUI

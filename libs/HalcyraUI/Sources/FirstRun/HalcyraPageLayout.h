#pragma once

#include "OnboardingPage.h"

#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;

namespace HalcyraUI {

class PageHeading;

// A page of the first-run window: hero, heading and the page's content in a scroll view that
// keeps them centred while they fit, with an optional back button over its top leading corner,
// and the onboarding bar with the page's leading and trailing items below. The page is one
// accessibility container named `identifier`. Any of hero, content, leading and trailing may be
// null; without `back` there is no back button.
class HalcyraPageLayout final : public QWidget {
    Q_OBJECT

public:
    HalcyraPageLayout(const QString& identifier, const QString& title, const QString& subtitle,
        const std::optional<QString>& subtitleIdentifier, std::function<void()> back, QWidget* hero, QWidget* content,
        QWidget* leading, QWidget* trailing, QWidget* parent = nullptr);

    PageHeading* heading() const { return m_heading; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    PageHeading* m_heading;
    QScrollArea* m_scroll;
};

// The first-run pages centre their rows as the onboarding pages do.
using InterfaceComponents::centredRow;

} // namespace HalcyraUI

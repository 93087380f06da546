#pragma once

#include "HalcyraFirstRunIntro.h"

#include <QWidget>

#include <functional>

namespace HalcyraUI {

class HalcyraPageLayout;

// The first run's introduction of the host app: its icon, "Welcome to" its name, its tagline,
// its features and Continue.
class IntroPage final : public QWidget {
    Q_OBJECT

public:
    IntroPage(const HalcyraFirstRunIntro& intro, std::function<void()> next, QWidget* parent = nullptr);

    HalcyraPageLayout* pageLayout() const { return m_layout; }

private:
    HalcyraPageLayout* m_layout;
};

} // namespace HalcyraUI

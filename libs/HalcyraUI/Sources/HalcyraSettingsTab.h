#pragma once

#include <QString>
#include <QWidget>

namespace HalcyraKit {
class Halcyra;
}

namespace HalcyraUI {

class HalcyraPane;

// The account service's page in a host's settings window. The host labels its tab with
// `title` and the symbol `systemImage` and gives the page `width`; the page holds the pane,
// reachable by assistive technology as "halcyra.settings" with everything inside it.
class HalcyraSettingsTab final : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 480;
    static QString title();
    static QString systemImage();

    // `halcyra` is handed to every account screen in the tab.
    HalcyraSettingsTab(HalcyraKit::Halcyra* halcyra, int width = HalcyraSettingsTab::width, QWidget* parent = nullptr);

    HalcyraPane* pane() const { return m_pane; }

private:
    HalcyraPane* m_pane = nullptr;
};

} // namespace HalcyraUI

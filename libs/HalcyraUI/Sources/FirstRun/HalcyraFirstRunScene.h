#pragma once

#include "HalcyraFirstRunFlow.h"
#include "HalcyraFirstRunIntro.h"
#include "HalcyraFirstRunModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace HalcyraKit {
class Halcyra;
}

namespace HalcyraUI {

class HalcyraFirstRunPresentation;

// The first-run window the host app opens at launch in place of its main window when the first
// run is due. Its content is always 560 by 680 and it can be closed but not resized, minimised
// or made full screen; nothing restores it at a later launch. Each time it comes on screen it
// starts the flow over with a new model, and when it goes away an unfinished flow finishes.
// Finishing tells the presentation, opens the host's main window, runs the host's own action
// and closes this window, in that order.
class HalcyraFirstRunScene final : public QWidget {
    Q_OBJECT

public:
    // Opens the host's window with the given identifier.
    using OpenWindow = std::function<void(const QString& identifier)>;
    // Applied once to the window's content, as the host's start-up hooks.
    using Modifier = std::function<void(QWidget* content)>;

    // `halcyra` and `presentation` outlive the window. `opening` names the window to open when
    // the flow finishes ("library" in this application); none opens nothing.
    HalcyraFirstRunScene(HalcyraKit::Halcyra& halcyra, HalcyraFirstRunIntro intro,
        HalcyraFirstRunPresentation& presentation, std::optional<QString> opening, OpenWindow openWindow,
        Modifier modifier = {}, std::function<void()> onFinish = {}, QWidget* parent = nullptr);

    // Shows the window when the presentation says it belongs to this launch; true when it did.
    bool presentAtLaunch();

    // The content's model and flow while the window is on screen.
    HalcyraFirstRunModel* model() const { return m_model; }
    HalcyraFirstRunFlow* flow() const { return m_flow; }
    QWidget* content() const { return m_content; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void finish();

    HalcyraKit::Halcyra& m_halcyra;
    HalcyraFirstRunIntro m_intro;
    HalcyraFirstRunPresentation& m_presentation;
    std::optional<QString> m_opening;
    OpenWindow m_openWindow;
    std::function<void()> m_onFinish;
    QWidget* m_content;
    QPointer<HalcyraFirstRunModel> m_model;
    QPointer<HalcyraFirstRunFlow> m_flow;
    bool m_leaving = false;
};

} // namespace HalcyraUI

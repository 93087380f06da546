#pragma once

#include "HalcyraFirstRunIntro.h"
#include "HalcyraFirstRunRecord.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace HalcyraKit {
class Halcyra;
}

namespace HalcyraUI {

class HalcyraFirstRunModel;

// A second host for the first-run flow, for apps that manage their windows themselves: it
// makes its own window of the first run's size with the flow in it. Escape and closing the
// window finish an unfinished flow; a finished flow closes the window, then runs `onFinish`.
// The window is kept when closed, so it may be shown again, but the flow does not start over.
class HalcyraFirstRunWindowController final : public QObject {
    Q_OBJECT

public:
    HalcyraFirstRunWindowController(HalcyraKit::Halcyra& halcyra, HalcyraFirstRunIntro intro,
        std::optional<HalcyraFirstRunRecord> record, std::function<void()> onFinish, QObject* parent = nullptr);
    ~HalcyraFirstRunWindowController() override;

    QWidget* window() const;
    HalcyraFirstRunModel* model() const { return m_model; }
    // Shows the window centred on the screen.
    void showWindow();

private:
    class FirstRunWindow;

    HalcyraFirstRunModel* m_model;
    std::unique_ptr<FirstRunWindow> m_window;
};

} // namespace HalcyraUI

#pragma once

#include "HalcyraFirstRunIntro.h"
#include "HalcyraFirstRunPages.h"
#include "IntroPage.h"

#include <QPointer>
#include <QWidget>

class QShortcut;

namespace HalcyraKit {
class Halcyra;
}

namespace HalcyraUI {

class HalcyraFirstRunModel;

// The first run as one view: the intro while the model is on it, the pages after it otherwise.
// Escape finishes the flow on every page.
class HalcyraFirstRunFlow final : public QWidget {
    Q_OBJECT

public:
    HalcyraFirstRunFlow(HalcyraKit::Halcyra& halcyra, HalcyraFirstRunModel& model, HalcyraFirstRunIntro intro,
        QWidget* parent = nullptr);

    QSize sizeHint() const override;

    IntroPage* introPage() const { return m_intro; }
    HalcyraFirstRunPages* pages() const { return m_pages; }

private:
    void showPage();

    HalcyraKit::Halcyra& m_halcyra;
    QPointer<HalcyraFirstRunModel> m_model;
    HalcyraFirstRunIntro m_introContent;
    QShortcut* m_escape;
    QPointer<IntroPage> m_intro;
    QPointer<HalcyraFirstRunPages> m_pages;
};

} // namespace HalcyraUI

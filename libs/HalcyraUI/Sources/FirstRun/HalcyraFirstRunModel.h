#pragma once

#include "Halcyra.h"
#include "HalcyraFirstRunRecord.h"
#include "RawValueEnum.h"

#include <QObject>

#include <functional>
#include <optional>

namespace HalcyraUI {

// Which page of the first-run flow is shown and how the flow moves on: forward as the user acts,
// to its end once the account is signed in, never back on a sign-out. Finishing writes the
// record's flag and tells the host once. Used on the GUI thread only.
class HalcyraFirstRunModel final : public QObject {
    Q_OBJECT

public:
    enum class Page { intro, signUp };
    Q_ENUM(Page)

    // Where the model reads the account's phase from.
    using PhaseSource = std::function<HalcyraKit::Halcyra::Phase()>;

    // `halcyra` outlives the model; only its phase is read. Without a record nothing is written
    // when the flow finishes. The flow starts on the intro page when it has one; otherwise on
    // the sign-in offer, or finished at once when the account is signed in already.
    HalcyraFirstRunModel(const HalcyraKit::Halcyra& halcyra, std::optional<HalcyraFirstRunRecord> record,
        bool showsIntro, QObject* parent = nullptr);
    HalcyraFirstRunModel(
        PhaseSource phase, std::optional<HalcyraFirstRunRecord> record, bool showsIntro, QObject* parent = nullptr);

    // None once the flow has finished.
    std::optional<Page> page() const { return m_page; }
    bool showsIntro() const { return m_showsIntro; }

    // What the host does when the flow finishes; it is taken out of the model before it runs, so
    // it runs at most once.
    const std::function<void()>& onFinish() const { return m_onFinish; }
    void setOnFinish(std::function<void()> onFinish) { m_onFinish = std::move(onFinish); }

    // The intro page's continue: to the sign-in offer, or straight to the end when the account
    // is signed in. Nothing on any other page.
    void next();
    // Follows a change of the account's phase: a sign-in on the sign-in offer ends the flow.
    void sync();
    // Makes `page` current; none finishes the flow.
    void move(std::optional<Page> page);
    // Where back leads: the intro from the sign-in offer, when the flow has one.
    std::optional<Page> previousPage() const;
    // The sign-in offer's back action.
    void back();

Q_SIGNALS:
    void pageChanged();

private:
    void setPage(std::optional<Page> page);

    PhaseSource m_phase;
    std::optional<HalcyraFirstRunRecord> m_record;
    bool m_showsIntro;
    std::optional<Page> m_page;
    std::function<void()> m_onFinish;
};

} // namespace HalcyraUI

template <> struct Platform::RawValues<HalcyraUI::HalcyraFirstRunModel::Page> {
    static constexpr Platform::RawValueTable<HalcyraUI::HalcyraFirstRunModel::Page, 2> table { {
        { HalcyraUI::HalcyraFirstRunModel::Page::intro, "intro" },
        { HalcyraUI::HalcyraFirstRunModel::Page::signUp, "signUp" },
    } };
};

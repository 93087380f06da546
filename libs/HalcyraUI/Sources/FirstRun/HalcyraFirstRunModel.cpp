/*
 * Holds the first run's current page and moves it forward. The phase source decides whether the
 * sign-in offer is skipped, the record's flag is written on finish, and the host's finish callback
 * runs once. Views call next, back and move, and sync follows the account; each page change emits
 * pageChanged once.
 */
#include "HalcyraFirstRunModel.h"

namespace HalcyraUI {

using Phase = HalcyraKit::Halcyra::Phase;

// The lambda keeps a pointer to halcyra and reads its phase on each call.
HalcyraFirstRunModel::HalcyraFirstRunModel(
    const HalcyraKit::Halcyra& halcyra, std::optional<HalcyraFirstRunRecord> record, bool showsIntro, QObject* parent)
    : HalcyraFirstRunModel([account = &halcyra] { return account->phase(); }, std::move(record), showsIntro, parent)
{
}

HalcyraFirstRunModel::HalcyraFirstRunModel(
    PhaseSource phase, std::optional<HalcyraFirstRunRecord> record, bool showsIntro, QObject* parent)
    : QObject(parent)
    , m_phase(std::move(phase))
    , m_record(std::move(record))
    , m_showsIntro(showsIntro)
{
    // When the account is already signed in, the page stays none; the flow starts finished and
    // pageChanged is not emitted.
    if (m_showsIntro)
        m_page = Page::intro;
    else if (m_phase() != Phase::signedIn)
        m_page = Page::signUp;
    else if (m_record)
        // Nobody can have asked to be told yet, so finishing here only writes the flag.
        m_record->markFinished();
}

void HalcyraFirstRunModel::next()
{
    if (m_page != Page::intro)
        return;
    move(m_phase() == Phase::signedIn ? std::nullopt : std::optional(Page::signUp));
}

void HalcyraFirstRunModel::sync()
{
    if (m_page == Page::signUp && m_phase() == Phase::signedIn)
        move(std::nullopt);
}

void HalcyraFirstRunModel::move(std::optional<Page> page)
{
    // The page is set first so views react before the record is written and the host is told. A
    // second finish only rewrites the flag, since the callback was already taken.
    setPage(page);
    if (page)
        return;
    if (m_record)
        m_record->markFinished();
    if (const std::function<void()> finish = std::exchange(m_onFinish, nullptr))
        finish();
}

std::optional<HalcyraFirstRunModel::Page> HalcyraFirstRunModel::previousPage() const
{
    if (m_page == Page::signUp && m_showsIntro)
        return Page::intro;
    return std::nullopt;
}

void HalcyraFirstRunModel::back()
{
    if (const auto previous = previousPage())
        setPage(previous);
}

void HalcyraFirstRunModel::setPage(std::optional<Page> page)
{
    // Setting the same page again emits nothing.
    if (m_page == page)
        return;
    m_page = page;
    Q_EMIT pageChanged();
}

} // namespace HalcyraUI

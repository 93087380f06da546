#pragma once

#include "Halcyra.h"

#include <QPointer>
#include <QWidget>

namespace HalcyraUI {

namespace HalcyraPaneMetrics {
inline constexpr int loadingHeight = 120;
// The notice shown while the keychain does not answer.
inline constexpr int noticeMargin = 24;
inline constexpr int noticeSpacing = 8;
inline constexpr int noticeSymbolSize = 28;
inline constexpr int accountHeight = 560;
} // namespace HalcyraPaneMetrics

// The account page of a settings window: a spinner while the account object is loading (a
// notice instead while the keychain does not answer), the sign-in form when signed out and the
// account view when signed in, switched whenever the phase changes, in a column exactly
// `width` wide. Screens inside it never close it (signing
// out shows the form through the phase) and carry no title of their own. The account object
// is the one of the host's values when the pane is made.
class HalcyraPane final : public QWidget {
    Q_OBJECT

public:
    HalcyraPane(int width, QWidget* parent);

    // The view for the current phase.
    QWidget* current() const { return m_current; }
    std::optional<HalcyraKit::Halcyra::Phase> shownPhase() const { return m_shown; }

private:
    void follow();

    QPointer<HalcyraKit::Halcyra> m_halcyra;
    int m_width;
    QWidget* m_current = nullptr;
    std::optional<HalcyraKit::Halcyra::Phase> m_shown;
    bool m_shownKeychainUnresponsive = false;
};

} // namespace HalcyraUI

#pragma once

#include "HalcyraIdentity.h"

#include <QWidget>

class QLabel;

namespace HalcyraUI {

namespace HalcyraAccountHeaderMetrics {
inline constexpr int avatarSide = 64;
inline constexpr int spacing = 4;
inline constexpr int belowAvatar = 8;
// The avatar letter grows with the text size up to this many pixels.
inline constexpr int largestInitial = 30;
} // namespace HalcyraAccountHeaderMetrics

// Who is signed in: a grey initial avatar, the title and, under a name, the e-mail address, all
// centred. Addresses wrap only at their seams. For assistive technology it is one header
// element: the title as its name, the address (details) as its value.
class HalcyraAccountHeader final : public QWidget {
    Q_OBJECT

public:
    explicit HalcyraAccountHeader(const HalcyraIdentity& identity, QWidget* parent = nullptr);

    const HalcyraIdentity& identity() const { return m_identity; }
    QLabel* titleLabel() const { return m_title; }
    // The e-mail line; none when the title is the address.
    QLabel* emailLabel() const { return m_email; }

private:
    HalcyraIdentity m_identity;
    QLabel* m_title;
    QLabel* m_email = nullptr;
};

} // namespace HalcyraUI

#pragma once

#include <QObject>

namespace HalcyraKit {
class Halcyra;
}

namespace HalcyraUI {

// Refreshes the account object each time the application becomes active: one refresh task per
// activation, neither awaited nor cancelled by the next. The application makes one at start-up,
// after the account object, and keeps it for the whole run; activations stop reaching the
// account object when either is destroyed.
class HalcyraActivationRefresh final : public QObject {
public:
    explicit HalcyraActivationRefresh(HalcyraKit::Halcyra& halcyra, QObject* parent = nullptr);
};

} // namespace HalcyraUI

#pragma once

#include <QMetaObject>

namespace HalcyraKit {
class Halcyra;
}

namespace HalcyraUI {

// Refreshes the account object each time the application becomes active: one refresh task per
// activation, neither awaited nor cancelled by the next. The application makes one at start-up,
// after the account object, and keeps it for the whole run.
class HalcyraActivationRefresh final {
public:
    explicit HalcyraActivationRefresh(HalcyraKit::Halcyra& halcyra);
    ~HalcyraActivationRefresh();
    HalcyraActivationRefresh(const HalcyraActivationRefresh&) = delete;
    HalcyraActivationRefresh& operator=(const HalcyraActivationRefresh&) = delete;

private:
    QMetaObject::Connection m_observer;
};

} // namespace HalcyraUI

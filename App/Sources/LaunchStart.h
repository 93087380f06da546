#pragma once

#include <QObject>

namespace corvia {

class PhotoStore;
class ShellFixtureBridge;

// The launch task of the windows that load the library: every time the window it is applied to
// is shown, it starts the fixture bridge in interface-test mode (which loads the store itself),
// else loads the store, which opens the library only when Documents access is already granted
// and ignores the call while the library is open or opening. It reports nothing.
class LaunchStart final : public QObject {
    Q_OBJECT
public:
    // Applies the task to `window`, which owns it from then on.
    static void apply(QWidget* window, PhotoStore& store, ShellFixtureBridge* fixtures);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LaunchStart(QWidget* window, PhotoStore& store, ShellFixtureBridge* fixtures);

    PhotoStore& m_store;
    ShellFixtureBridge* m_fixtures;
};

} // namespace corvia

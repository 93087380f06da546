#pragma once

#include "PhotoWindowState.h"

#include <QObject>

#include <functional>

namespace corvia {

// The one holder of a window's state. The window owns it; the grid, sidebar, inspector, editor
// and menu commands read and write the state through it, so they always see one value.
// `stateChanged` fires once per write that leaves a different value, never for an equal one.
// GUI thread only.
class PhotoWindowBinding final : public QObject {
    Q_OBJECT

public:
    explicit PhotoWindowBinding(PhotoWindowState initial = {}, QObject* parent = nullptr);

    const PhotoWindowState& state() const { return m_state; }
    void setState(const PhotoWindowState& state);
    // Applies `change` to a copy of the state and writes the copy back, as one write. The usual
    // way to call the state's operations: `binding.update([&](auto& s) { s.click(id, m, order); })`.
    void update(const std::function<void(PhotoWindowState&)>& change);

signals:
    void stateChanged();

private:
    PhotoWindowState m_state;
};

} // namespace corvia

/*
 * Holds one window's state. update edits a copy and passes it to setState, which stores it and
 * signals only when it differs under the state's defaulted ==.
 */
#include "PhotoWindowBinding.h"

namespace corvia {

PhotoWindowBinding::PhotoWindowBinding(PhotoWindowState initial, QObject* parent)
    : QObject(parent)
    , m_state(std::move(initial))
{
}

void PhotoWindowBinding::setState(const PhotoWindowState& state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void PhotoWindowBinding::update(const std::function<void(PhotoWindowState&)>& change)
{
    // Editing a copy means an update that changes nothing emits no signal.
    PhotoWindowState changed = m_state;
    change(changed);
    setState(changed);
}

} // namespace corvia

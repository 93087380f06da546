#pragma once

#include "SystemSymbol.h"

#include <QString>

namespace corvia {

// `name` when the symbol set draws it, else a drawn symbol close to it, so that a view never
// shows an empty space where its symbol belongs.
inline QString drawnSymbol(const QString& name, const QString& standIn)
{
    return InterfaceComponents::SystemSymbol::exists(name) ? name : standIn;
}

} // namespace corvia

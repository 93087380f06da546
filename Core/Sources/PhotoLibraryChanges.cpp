/*
 * Builds change streams through a factory, since the constructor is private.
 */
#include "PhotoLibraryChanges.h"

namespace corvia {

std::shared_ptr<PhotoLibraryChanges> PhotoLibraryChanges::create()
{
    return share(new PhotoLibraryChanges);
}

} // namespace corvia

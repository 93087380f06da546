#include "Updater.h"

namespace UpdaterKit {

Updater::~Updater() = default;

} // namespace UpdaterKit

/*
 * makeFirstRun returns NoFirstRun, which is never pending and makes no window.
 */
#include "ShellFirstRun.h"

namespace corvia {

namespace {

class NoFirstRun final : public ShellFirstRun {
public:
    bool isPending() override { return false; }
    // Returns null without calling launchStart or finished.
    QWidget* makeWindow(QObject*, const std::function<void(QWidget*)>&, std::function<void()>) override
    {
        return nullptr;
    }
};

} // namespace

std::unique_ptr<ShellFirstRun> makeFirstRun(const QProcessEnvironment&)
{
    return std::make_unique<NoFirstRun>();
}

} // namespace corvia

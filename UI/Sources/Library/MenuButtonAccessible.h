#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QToolButton>

#include <mutex>

namespace corvia {

// A tool button that pops up its menu, for assistive technology: a menu button with its pop-up
// menu, and so the menu's items, as its one child, and an action that shows the menu. Qt lists a
// tool button's menu only for a split button, and pop-up windows are not among the application's
// windows, so a screen reader walking the window would never find the items otherwise.
class MenuButtonAccessible final : public QAccessibleWidget {
public:
    explicit MenuButtonAccessible(QToolButton* button);

    // Gives every `Button`, a QToolButton with a pop-up menu, this interface; once per process.
    template <typename Button> static void install()
    {
        static std::once_flag installed;
        std::call_once(installed, [] {
            QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
                if (auto* button = qobject_cast<Button*>(object))
                    return new MenuButtonAccessible(button);
                return nullptr;
            });
        });
    }

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& name) override;

private:
    QToolButton* button() const;
};

} // namespace corvia

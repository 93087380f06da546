#pragma once

#include <QDialogButtonBox>
#include <QPushButton>

#include <functional>

namespace corvia {

// The button that closes a sheet without doing anything else: the standard "Close" label in the
// user's language, placed where the platform puts a dialog's rejecting button.
class CloseButton : public QPushButton {
    Q_OBJECT

public:
    static constexpr QDialogButtonBox::ButtonRole role = QDialogButtonBox::RejectRole;

    explicit CloseButton(std::function<void()> action, QWidget* parent = nullptr);
};

// The button that confirms a sheet, titled with what it does, placed where the platform puts a
// dialog's accepting button.
class ConfirmButton : public QPushButton {
    Q_OBJECT

public:
    static constexpr QDialogButtonBox::ButtonRole role = QDialogButtonBox::AcceptRole;

    ConfirmButton(const QString& title, std::function<void()> action, QWidget* parent = nullptr);
};

} // namespace corvia

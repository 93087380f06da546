#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace HalcyraUI {

// Why the sign-in form is shown, which chooses the line it shows above the methods.
class HalcyraSignInPrompt {
public:
    // The account's own screens: the settings pane and the sign-in sheet. No prompt line.
    static HalcyraSignInPrompt account() { return HalcyraSignInPrompt(Account {}); }
    // The first run's sign-up page.
    static HalcyraSignInPrompt firstRun() { return HalcyraSignInPrompt(FirstRun {}); }
    // A feature that needs the account; `name` is its display name.
    static HalcyraSignInPrompt feature(QString name) { return HalcyraSignInPrompt(Feature { std::move(name) }); }

    bool operator==(const HalcyraSignInPrompt&) const = default;

    // The prompt line, shown verbatim; none for the account's own screens.
    std::optional<QString> line() const;
    // The accessibility identifier of the prompt line; none when there is no line.
    std::optional<QString> identifier() const;

private:
    struct Account {
        bool operator==(const Account&) const = default;
    };
    struct FirstRun {
        bool operator==(const FirstRun&) const = default;
    };
    struct Feature {
        QString name;
        bool operator==(const Feature&) const = default;
    };

    explicit HalcyraSignInPrompt(std::variant<Account, FirstRun, Feature> value)
        : m_value(std::move(value))
    {
    }

    std::variant<Account, FirstRun, Feature> m_value;
};

} // namespace HalcyraUI

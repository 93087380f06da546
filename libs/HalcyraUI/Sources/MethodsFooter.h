#pragma once

#include <QLabel>

namespace HalcyraKit {
class Halcyra;
}

namespace HalcyraUI {

// The sentence under the web sign-in button: what the browser offers, or that only existing
// accounts can sign in. It follows the offered methods.
class MethodsFooter final : public QLabel {
    Q_OBJECT

public:
    explicit MethodsFooter(HalcyraKit::Halcyra& halcyra, QWidget* parent = nullptr);

    // Takes the sentence anew from the account object.
    void refresh();

private:
    HalcyraKit::Halcyra& m_halcyra;
};

} // namespace HalcyraUI

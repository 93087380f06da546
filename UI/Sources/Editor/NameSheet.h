#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;

namespace corvia {

class ConfirmButton;

// A window-modal sheet asking for one name, for saving a template or renaming a photo. Confirming
// passes the name exactly as typed to `save` (the store cleans names when it keeps them) and
// closes the sheet; a name that is blank once trimmed cannot be confirmed. The field is named
// identifier + ".name" and the confirm button identifier + ".save".
class NameSheet : public QDialog {
    Q_OBJECT

public:
    NameSheet(const QString& title, const QString& action, const QString& identifier,
        std::function<void(const QString&)> save, const QString& initialName, QWidget* parent = nullptr);

    static constexpr int sheetHeight = 220;

    QLineEdit* field() const { return m_field; }
    ConfirmButton* confirmButton() const { return m_confirm; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void finish();
    bool canFinish() const;

    std::function<void(const QString&)> m_save;
    QLineEdit* m_field;
    ConfirmButton* m_confirm;
};

} // namespace corvia

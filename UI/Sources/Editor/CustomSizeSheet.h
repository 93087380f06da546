#pragma once

#include "PixelSize.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace corvia {

class CloseButton;
class ConfirmButton;

// The form of the custom canvas size sheet: a Width and a Height field in pixels, starting from
// the canvas shown when the sheet opened. "Set size" reads both fields strictly (text that is not
// a whole number counts as 0) and passes the size on as typed, unchecked; the store's validation
// is what refuses a side outside 64 ... 4096. It is never disabled.
class CustomSizeForm : public QWidget {
    Q_OBJECT

public:
    enum class Field { width, height };

    CustomSizeForm(PixelSize canvas, std::function<void(PixelSize)> apply, std::function<void()> dismiss,
        QWidget* parent = nullptr);

    QLineEdit* widthField() const { return m_width; }
    QLineEdit* heightField() const { return m_height; }
    CloseButton* closeButton() const { return m_close; }
    ConfirmButton* setSizeButton() const { return m_setSize; }
    // The field holding the keyboard focus, if either does.
    std::optional<Field> field() const;

    // Reads the fields, passes the size to `apply` and dismisses the sheet.
    void setSize();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<void(PixelSize)> m_apply;
    std::function<void()> m_dismiss;
    QLineEdit* m_width;
    QLineEdit* m_height;
    CloseButton* m_close;
    ConfirmButton* m_setSize;
};

// The window-modal sheet in which the user types a custom canvas size, over the window of
// `host`. A confirmed size is held until the sheet has gone, in whatever way it went, and only
// then handed to `apply`; so whatever `apply` changes lands after the sheet, never under it.
// Closing without "Set size" hands over nothing.
class CustomSizeSheet : public QObject {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 340;

    // `canvas` is read each time the sheet opens, for the size the form starts from.
    CustomSizeSheet(QWidget* host, std::function<PixelSize()> canvas, std::function<void(PixelSize)> apply);
    ~CustomSizeSheet() override;

    bool isPresented() const { return m_dialog != nullptr; }
    // Opens the sheet with a new form (a sheet already open stays as it is), or closes it as its
    // Close button would.
    void setPresented(bool presented);

    // The open sheet and its form, or null.
    QDialog* dialog() const { return m_dialog; }
    CustomSizeForm* form() const { return m_form; }

signals:
    // The sheet opened or went; when it went, before the held size (if any) is applied.
    void presentedChanged(bool presented);

private:
    void dismissed();

    QWidget* m_host;
    std::function<PixelSize()> m_canvas;
    std::function<void(PixelSize)> m_apply;
    QPointer<QDialog> m_dialog;
    QPointer<CustomSizeForm> m_form;
    // The size confirmed in the form, waiting for the sheet to go.
    std::optional<PixelSize> m_chosen;
};

} // namespace corvia

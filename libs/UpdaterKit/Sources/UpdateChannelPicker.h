#pragma once

#include "UpdaterController.h"

#include <QPointer>
#include <QWidget>

class QComboBox;

namespace UpdaterKit {

// A picker labelled "Channel" over the controller's channel: Stable, Latest and Nightly in that
// order. A choice assigns the controller's channel; a channel changed elsewhere shows here.
// The picker's objectName is the accessibility identifier.
class UpdateChannelPicker final : public QWidget {
    Q_OBJECT
public:
    UpdateChannelPicker(
        UpdaterController& controller, const QString& accessibilityIdentifier, QWidget* parent = nullptr);

    QComboBox* picker() const { return m_picker; }

private:
    void showChannel();

    QPointer<UpdaterController> m_controller;
    QComboBox* m_picker;
};

} // namespace UpdaterKit

#pragma once

#include "PhotoPicker.h"

#include <QString>
#include <QStringList>

namespace corvia {

// The photo picker's chooser on this desktop: the desktop portal's file chooser where a portal
// runs (or can be started), else Qt's file dialog. Both carry the request's title, offer only the
// photo files the decoder reads (PhotoFileTypes) and open in the user's Pictures folder (XDG),
// window-modal to `parent`.
class DesktopPhotoPresenter final : public PhotoPickerPresenter {
public:
    void present(QWidget* parent, const PhotoPickerRequest& request, std::function<void(PickedPhotos)> chosen) override;

    // The folder the chooser opens in: the Pictures folder, or the home folder where there is
    // none.
    static QString picturesFolder();

private:
    static void presentDialog(
        QWidget* parent, const PhotoPickerRequest& request, std::function<void(PickedPhotos)> chosen);
};

} // namespace corvia

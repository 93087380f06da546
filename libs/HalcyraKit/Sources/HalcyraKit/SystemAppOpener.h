#pragma once

#include "HalcyraAppOpening.h"

namespace HalcyraKit {

// Opens the maker's apps through their desktop entries: an app with bundle identifier B is
// installed when the XDG application folders hold "B.desktop", and it is started, detached and
// without a shell, with the URL as one argument of its Exec line. Links go to the browser
// through the desktop's default handler.
class SystemAppOpener final : public HalcyraAppOpening {
public:
    // True once the process of the app has started with `url`. False, with nothing started,
    // when `bundleID` is not a bundle identifier (it comes from the service, and becomes part of
    // a file name only after this check), when no visible entry has that name, or when its
    // Exec is missing, malformed, takes no URL or names a program that is not there.
    QCoro::Task<bool> openInstalled(QUrl url, QString bundleID) override;
    QCoro::Task<> openInBrowser(QUrl url) override;

    // Letters and digits of ASCII, "." and "-", not empty, and no "..": what a bundle identifier
    // is made of, and nothing that could leave the applications folder.
    static bool isBundleIdentifier(const QString& text);
};

} // namespace HalcyraKit

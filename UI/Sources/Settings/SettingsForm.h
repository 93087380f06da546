#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace corvia {

class PhotoStore;
class SheetSection;

// The general tab's form: the library-wide defaults, the library's location, the diagnostics
// section the application hands in and a contact link over the version. The defaults change
// only through the store's settings operation, and every value is read live from the store, so
// a change made in another window shows at once and a refused change snaps back.
class SettingsForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 480;
    static constexpr int margin = 20;
    static constexpr int sectionSpacing = 18;
    static constexpr int locationLines = 2;

    struct Services {
        // Shows the library selected in the file manager; the desktop's by default.
        std::function<void(const QString&)> reveal;
        // Opens the contact link; the desktop's handler by default.
        std::function<void(const QUrl&)> openUrl;
        // The settings section with the diagnostics-sharing switch; none leaves it out.
        std::function<QWidget*(QWidget* parent)> diagnosticsSection;
        // The home folder shown as "~" in the location; the user's by default.
        QString home;
        // The version in the footer, as the build states it (may be empty).
        QString version;
    };

    static QString defaultsHeader() { return QStringLiteral("Defaults"); }
    static QString exportFormatLabel() { return QStringLiteral("Export format"); }
    static QString templateLabel() { return QStringLiteral("Template for new photos"); }
    static QString noTemplate() { return QStringLiteral("None"); }
    static QString templatesFooter() { return QStringLiteral("These are saved with your library."); }
    static QString noTemplatesFooter()
    {
        return QStringLiteral("Save a look as a template to give every new photo that look.");
    }
    static QString libraryHeader() { return QStringLiteral("Library"); }
    static QString locationLabel() { return QStringLiteral("Location"); }
    static QString showLibraryTitle() { return QStringLiteral("Show in File Manager"); }
    static QString deviceFooter()
    {
        return QStringLiteral("To use it on your other computers, keep your Documents folder in a synced folder.");
    }
    static QString syncedFooter() { return QStringLiteral("The synced folder syncs it to your other computers."); }
    static QString contactTitle() { return QStringLiteral("Email the Team\u2026"); }
    static QUrl contactLink();
    // "Corvia <version> · Linux beta"; an empty version leaves two spaces before the dot.
    static QString versionFooter(const QString& version);

    SettingsForm(PhotoStore& store, Services services, QWidget* parent = nullptr);

    QComboBox* exportFormatPicker() const { return m_exportFormat; }
    QComboBox* templatePicker() const { return m_template; }
    SheetSection* defaultsSection() const { return m_defaults; }
    SheetSection* librarySection() const { return m_library; }
    QLabel* locationPath() const { return m_location; }
    // The whole location shown, before it is shortened to fit; empty without a display path.
    const QString& locationText() const { return m_locationText; }
    QPushButton* showLibraryButton() const { return m_showLibrary; }
    QWidget* diagnostics() const { return m_diagnostics; }
    QPushButton* contactButton() const { return m_contact; }
    SheetSection* contactSection() const { return m_contactSection; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showDefaults();
    void showLibrary();
    void showLocationText();
    void exportFormatPicked(int index);
    void templatePicked(int index);

    PhotoStore& m_store;
    Services m_services;
    QString m_locationText;

    SheetSection* m_defaults;
    QComboBox* m_exportFormat;
    QComboBox* m_template;
    SheetSection* m_library;
    QLabel* m_location;
    QPushButton* m_showLibrary;
    QWidget* m_diagnostics = nullptr;
    SheetSection* m_contactSection;
    QPushButton* m_contact;
};

} // namespace corvia

/*
 * Builds the share dialog over either photos to render or existing files, and runs its two ways of
 * handing them on. Clicks go through sendByEmail and copyToClipboard, which do nothing while
 * working. email and copy run as coroutines: they set the working state, await the rendering or
 * the clipboard copy, then either accept the dialog or show the error through fail, which
 * re-enables the buttons.
 */
#include "ShareLayer.h"

#include "PhotoItem.h"
#include "PhotoPasteboard.h"
#include "ToolbarSymbol.h"
#include "WarningColor.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace corvia {

namespace {

constexpr int layerWidth = 320;
constexpr int listedNames = 6;

bool startDetached(const QString& program, const QStringList& arguments)
{
    // Wrapped in a plain function so it can be stored as the default ProgramStarter.
    return QProcess::startDetached(program, arguments);
}

} // namespace

ShareLayer::ShareLayer(QList<SharedPhoto> photos, QWidget* parent, ProgramStarter start)
    : QDialog(parent)
    , m_photos(std::move(photos))
    , m_start(start ? std::move(start) : ProgramStarter(startDetached))
{
    QStringList names;
    for (const SharedPhoto& photo : m_photos)
        names << photo.name;
    build(names);
}

ShareLayer::ShareLayer(const QStringList& files, QWidget* parent, ProgramStarter start)
    : QDialog(parent)
    , m_files(files)
    , m_start(start ? std::move(start) : ProgramStarter(startDetached))
{
    QStringList names;
    for (const QString& file : m_files)
        names << QFileInfo(file).fileName();
    build(names);
}

void ShareLayer::build(const QStringList& allNames)
{
    setObjectName(QStringLiteral("corvia.share.layer"));
    setWindowTitle(QStringLiteral("Share"));
    setFixedWidth(layerWidth);
    auto* column = new QVBoxLayout(this);

    // Like a share preview: each photo by its name alone.
    QStringList names = allNames.mid(0, listedNames);
    // Only the first six names are listed, so nine photos show six names and "and 3 more".
    if (allNames.size() > listedNames)
        names << QStringLiteral("and %1 more").arg(allNames.size() - listedNames);
    auto* list = new QLabel(names.join(QLatin1Char('\n')), this);
    list->setObjectName(QStringLiteral("corvia.share.items"));
    list->setWordWrap(true);
    // Plain text, so a name is never read as markup.
    list->setTextFormat(Qt::PlainText);
    column->addWidget(list);

    m_email = new QPushButton(toolbarSymbolIcon(*this, QStringLiteral("envelope")), QStringLiteral("Email"), this);
    m_email->setObjectName(QStringLiteral("corvia.share.email"));
    m_copy = new QPushButton(toolbarSymbolIcon(*this, QStringLiteral("doc.on.doc")), QStringLiteral("Copy"), this);
    m_copy->setObjectName(QStringLiteral("corvia.share.copy"));
    column->addWidget(m_email);
    column->addWidget(m_copy);

    m_failure = new QLabel(this);
    m_failure->setObjectName(QStringLiteral("corvia.share.failure"));
    m_failure->setWordWrap(true);
    m_failure->setTextFormat(Qt::PlainText);
    QPalette warning = m_failure->palette();
    warning.setColor(QPalette::WindowText, warningColor());
    m_failure->setPalette(warning);
    m_failure->hide();
    column->addWidget(m_failure);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_email, &QPushButton::clicked, this, &ShareLayer::sendByEmail);
    connect(m_copy, &QPushButton::clicked, this, &ShareLayer::copyToClipboard);
    // With nothing to share, both buttons stay disabled from the start.
    setWorking(false);
}

std::optional<QString> ShareLayer::failure() const
{
    if (m_failure->isHidden())
        return std::nullopt;
    return m_failure->text();
}

void ShareLayer::sendByEmail()
{
    if (!m_working)
        email();
}

void ShareLayer::copyToClipboard()
{
    if (m_working)
        return;
    // A layer over existing files has no photos, so it copies the files' addresses instead of
    // rendering anything.
    if (m_photos.isEmpty())
        copyFiles();
    else
        copy();
}

void ShareLayer::copyFiles()
{
    QList<QUrl> urls;
    for (const QString& file : m_files)
        urls << QUrl::fromLocalFile(file);
    auto* data = new QMimeData;
    data->setUrls(urls);
    // The clipboard takes ownership of the mime data.
    QGuiApplication::clipboard()->setMimeData(data);
    accept();
}

QCoro::Task<QStringList> ShareLayer::files() const
{
    if (m_photos.isEmpty())
        co_return m_files;
    // A copy: the layer may close while the files are rendered.
    const QList<SharedPhoto> photos = m_photos;
    QStringList paths;
    for (const SharedPhoto& photo : photos) {
        // Rendered one at a time, in order. An exception from any render leaves this coroutine and
        // reaches email.
        QCoro::Task<QString> rendering = photo.file();
        QString path = co_await rendering;
        paths << path;
    }
    co_return paths;
}

QCoro::Task<> ShareLayer::email()
{
    // Checked after each await, because the dialog can be deleted while files render.
    QPointer<ShareLayer> self(this);
    setWorking(true);
    QStringList paths;
    try {
        QCoro::Task<QStringList> rendering = files();
        paths = co_await rendering;
    } catch (const std::exception& error) {
        if (self)
            fail(QString::fromUtf8(error.what()));
        co_return;
    }
    if (!self)
        co_return;
    QStringList arguments;
    for (const QString& path : paths)
        arguments << QStringLiteral("--attach") << path;
    if (!m_start(emailProgram(), arguments)) {
        // fail shows the message and re-enables the buttons so the user can try again.
        fail(startFailure());
        co_return;
    }
    accept();
}

QCoro::Task<> ShareLayer::copy()
{
    QPointer<ShareLayer> self(this);
    setWorking(true);
    QList<PhotoItem> items;
    for (const SharedPhoto& photo : m_photos)
        items.append(PhotoItem { PhotoReference {}, photo.name, photo.edit, photo.renderer });
    try {
        QCoro::Task<> copying = PhotoPasteboard::copy(items);
        co_await copying;
    } catch (const std::exception& error) {
        if (self)
            fail(QString::fromUtf8(error.what()));
        co_return;
    }
    if (self)
        accept();
}

void ShareLayer::setWorking(bool working)
{
    m_working = working;
    m_email->setEnabled(!working && count() > 0);
    m_copy->setEnabled(!working && count() > 0);
}

void ShareLayer::fail(const QString& message)
{
    m_failure->setText(message);
    m_failure->show();
    setWorking(false);
}

} // namespace corvia

/*
 * Renders the program's SVG pictures from the compiled-in resources into pixmaps and icons. Each
 * public getter checks its index against the enum's count and then goes through cached(). cached()
 * renders a picture on its first use and keeps the result in one process-wide hash, keyed by file,
 * size and device pixel ratio. Icons combine the 1x and 2x renderings. The resources are
 * registered once, on the first render.
 */
#include "widgets/icons.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// The resources of a static library are kept only if something refers to them, and
// Q_INIT_RESOURCE must be used outside any namespace.
static void loadIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace qb {

namespace {

// The SVG files, without ".svg", in the order of the enums.
constexpr const char* toolbarFiles[ToolbarImageCount] = {
    "toolbar-setup", "toolbar-extract", "toolbar-sfx",    "toolbar-add",
    "toolbar-abort", "toolbar-delete",  "toolbar-repair", "toolbar-new",
};
// Each enum value indexes its table directly, and the range checks in the getters keep lookups
// inside the tables.
constexpr const char* listFiles[ListImageCount] = {
    "list-file",         "list-hidden-folder", "list-folder",  "list-network-drive", "list-hard-disk",
    "list-cd-drive",     "list-floppy-drive",  "list-program", "list-web-page",
};
constexpr const char* driveFile = "drive";
constexpr const char* applicationFile = "quillbark";

qreal devicePixelRatio() {
    return qApp ? qApp->devicePixelRatio() : 1.0;
}

// The picture `file` at `size` device-independent pixels; a null pixmap if the file is missing.
QPixmap render(const char* file, int size, qreal ratio) {
    // The static initialiser calls loadIconResources exactly once, before the first resource path
    // is opened.
    static const bool loaded = (loadIconResources(), true);
    Q_UNUSED(loaded);
    QSvgRenderer svg(QStringLiteral(":/icons/%1.svg").arg(QLatin1StringView(file)));
    if (!svg.isValid())
        return {};
    // The pixmap holds size times ratio device pixels, rounded up, so 16 at ratio 1.3 gives 21.
    // With the ratio set on it, it still paints as size device-independent pixels, and the SVG is
    // drawn over size by size logical units.
    const int pixels = static_cast<int>(std::ceil(size * ratio));
    QPixmap pixmap(pixels, pixels);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    svg.render(&painter, QRectF(0, 0, size, size));
    return pixmap;
}

QPixmap cached(const char* file, int size, qreal ratio = devicePixelRatio()) {
    // Never destroyed: pixmaps must not outlive the application object's teardown.
    static auto* const cache = new QHash<QString, QPixmap>;
    // Each file, size and ratio gets its own entry, for example "list-file@16x1" and
    // "list-file@16x2". A failed render is not cached, so a missing file is tried again on every
    // call.
    const QString key = QStringLiteral("%1@%2x%3").arg(QLatin1StringView(file)).arg(size).arg(ratio);
    const auto found = cache->constFind(key);
    if (found != cache->constEnd())
        return *found;
    QPixmap pixmap = render(file, size, ratio);
    if (!pixmap.isNull())
        cache->insert(key, pixmap);
    return pixmap;
}

QIcon iconAtRatios(const char* file, int size) {
    QIcon icon;
    // Both the 1x and the 2x pixmaps go through the cache, so an icon costs two renders only the
    // first time.
    for (const qreal ratio : {1.0, 2.0})
        icon.addPixmap(cached(file, size, ratio));
    return icon;
}

} // namespace

QPixmap toolbarImage(int index) {
    if (index < 0 || index >= ToolbarImageCount)
        return {};
    return cached(toolbarFiles[index], 32);
}

QIcon toolbarIcon(int index) {
    if (index < 0 || index >= ToolbarImageCount)
        return {};
    return iconAtRatios(toolbarFiles[index], 32);
}

QList<QPixmap> toolbarImages() {
    QList<QPixmap> images;
    for (int i = 0; i < ToolbarImageCount; ++i)
        images << toolbarImage(i);
    return images;
}

QPixmap listImage(int index) {
    if (index < 0 || index >= ListImageCount)
        return {};
    return cached(listFiles[index], 16);
}

QIcon listIcon(int index) {
    if (index < 0 || index >= ListImageCount)
        return {};
    return iconAtRatios(listFiles[index], 16);
}

QList<QPixmap> listImages() {
    QList<QPixmap> images;
    for (int i = 0; i < ListImageCount; ++i)
        images << listImage(i);
    return images;
}

QPixmap driveImage() {
    return cached(driveFile, 16);
}

QIcon applicationIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(render(applicationFile, size, 1.0));
    return icon;
}

} // namespace qb

// export-icons write DIR    writes every picture to DIR/<name>.svg as QSvgGenerator draws it
// export-icons compare DIR  renders DIR/<name>.svg with QSvgRenderer and today's painting code
//                           side by side and prints the largest difference per picture
#include "drawings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSvgGenerator>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// For each picture, paints into an in-memory SVG generator whose size and view box both equal the
// picture's own square size, so one SVG unit is one device-independent pixel. The SVG-only drawing
// is used when it exists, otherwise the regular one. Stops with false at the first file that
// cannot be written, and files already written stay.
bool write(const QDir& out) {
    for (const Picture& picture : pictures()) {
        QBuffer buffer;
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(QSize(picture.size, picture.size));
        generator.setViewBox(QRect(0, 0, picture.size, picture.size));
        {
            // The painter lives in its own block so it is destroyed, which ends painting and lets
            // the generator finish the document in the buffer before the buffer is read below.
            QPainter painter(&generator);
            (picture.svgDraw ? picture.svgDraw : picture.draw)(painter);
        }
        QFile file(out.filePath(picture.name + QStringLiteral(".svg")));
        // A short write fails as well as a failed open.
        if (!file.open(QIODevice::WriteOnly) || file.write(buffer.data()) != buffer.size())
            return false;
    }
    return true;
}

// Rounds the physical pixel count up: 24 at ratio 1.25 gives 30, and 22 at 1.25 gives 27.5, so 28.
// The device pixel ratio lets painters keep drawing in device-independent units. The transparent
// fill is needed because a new QImage holds uninitialized data.
QImage canvas(qreal size, qreal ratio) {
    const int pixels = static_cast<int>(std::ceil(size * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// As the program painted it.
QImage painted(const Picture& picture, int size, qreal ratio, bool forSvg = false) {
    // Scales the picture's own coordinates to the requested size, so a 24 px picture drawn at 48
    // is scaled by 2. With forSvg, the SVG-only drawing is chosen when one exists, so it can be
    // checked against the regular one.
    QImage image = canvas(size, ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(qreal(size) / picture.size, qreal(size) / picture.size);
    (forSvg && picture.svgDraw ? picture.svgDraw : picture.draw)(painter);
    return image;
}

// As the program renders the SVG.
QImage rendered(QSvgRenderer& svg, int size, qreal ratio) {
    // The renderer maps the SVG's view box onto this rectangle in device-independent units. Unlike
    // painted, no render hints are set here.
    QImage image = canvas(size, ratio);
    QPainter painter(&image);
    svg.render(&painter, QRectF(0, 0, size, size));
    return image;
}

// Holds the result of comparing two images. where stays at 0,0 when the images are identical.
struct Difference {
    int largest = 0;  // largest difference of one channel of one pixel, 0 to 255
    int pixels = 0;   // pixels differing by more than 8 in some channel
    QPoint where;     // the pixel of the largest difference
};

// Walks only a's dimensions, so b must be at least as large. Both images come from canvas with the
// same size and ratio, so they match. Only a strictly larger difference moves where, so the first
// pixel in row order with the top value is kept. A difference of 9 counts toward pixels, but 8
// does not.
Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (most > d.largest) {
                d.largest = most;
                d.where = QPoint(x, y);
            }
            d.pixels += most > 8 ? 1 : 0;
        }
    }
    return d;
}

// Returns false at the first picture whose SVG is missing or invalid. Otherwise it prints every
// case and returns true, however large the differences are. Each picture is checked at its own
// size at five pixel ratios. The picture named quillbark is also checked at six more sizes, all at
// ratio 1.
bool compareAll(const QDir& in, const QDir& diffs) {
    int worst = 0;
    for (const Picture& picture : pictures()) {
        QSvgRenderer svg(in.filePath(picture.name + QStringLiteral(".svg")));
        if (!svg.isValid()) {
            std::printf("%s: not a valid SVG\n", qPrintable(picture.name));
            return false;
        }
        QList<std::pair<int, qreal>> cases;
        for (const qreal ratio : {1.0, 1.25, 1.5, 2.0, 3.0})
            cases.append({picture.size, ratio});
        if (picture.name == QStringLiteral("quillbark")) {
            for (const int size : {16, 24, 48, 64, 128, 256})
                cases.append({size, 1.0});
        }
        for (const auto& [size, ratio] : cases) {
            const QImage a = painted(picture, size, ratio);
            const QImage b = rendered(svg, size, ratio);
            const Difference d = compare(a, b);
            std::printf("%-20s %3d px x%.2f  largest %3d at %2d,%2d  pixels over 8: %d\n",
                        qPrintable(picture.name), size, ratio, d.largest, d.where.x(), d.where.y(), d.pixels);
            worst = std::max(worst, d.largest);
            // This second line measures how far the SVG-only drawing departs from the regular
            // painting. That separates its share of the difference from what the SVG round trip
            // itself loses.
            if (picture.svgDraw) {
                const Difference e = compare(a, painted(picture, size, ratio, true));
                std::printf("%-20s %3d px x%.2f  largest %3d  pixels over 8: %d  (painted as for SVG)\n",
                            qPrintable(picture.name), size, ratio, e.largest, e.pixels);
            }
            // Both PNGs are saved only for cases that differ at all, and only into a folder that
            // already exists, since it is not created. The stem joins name, size and ratio, for
            // example name-24-1.25.
            if (d.largest > 0 && diffs.exists()) {
                const QString stem = QStringLiteral("%1-%2-%3").arg(picture.name).arg(size).arg(ratio);
                a.save(diffs.filePath(stem + QStringLiteral("-painted.png")));
                b.save(diffs.filePath(stem + QStringLiteral("-svg.png")));
            }
        }
    }
    std::printf("largest difference over all: %d\n", worst);
    return true;
}

} // namespace

// Returns 0 on success, 1 on failure and 2 for a usage error. Arguments beyond the ones read are
// ignored.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QStringLiteral("write"))
        return write(QDir(args[2])) ? 0 : 1;
    if (args.size() >= 3 && args[1] == QStringLiteral("compare"))
        return compareAll(QDir(args[2]), QDir(args.value(3))) ? 0 : 1;
    std::fprintf(stderr, "usage: export-icons write DIR | compare DIR [DIFF-DIR]\n");
    return 2;
}

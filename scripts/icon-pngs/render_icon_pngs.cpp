// render-icon-pngs ICON.svg THEME-DIR: writes THEME-DIR/<n>x<n>/apps/<icon>.png at the sizes of
// the hicolor theme, rendered with QSvgRenderer as the program renders its own icon.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Returns 2 on a wrong argument count, and 1 on an invalid SVG or at the first size that cannot be
// written. Sizes already written stay.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: render-icon-pngs ICON.svg THEME-DIR\n");
        return 2;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "%s: not a valid SVG file\n", qPrintable(args[1]));
        return 1;
    }
    // completeBaseName keeps everything before the last dot, so a.b.svg gives a.b.
    const QString name = QFileInfo(args[1]).completeBaseName();
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        // No device pixel ratio is set, so each PNG is exactly size pixels square. The transparent
        // fill replaces the uninitialized contents.
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            svg.render(&painter, QRectF(0, 0, size, size));
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(folder, name);
        // mkpath also succeeds when the folder already exists. The image is converted from
        // premultiplied to plain ARGB before it is saved as PNG.
        if (!QDir().mkpath(folder) || !image.convertToFormat(QImage::Format_ARGB32).save(file, "PNG")) {
            std::fprintf(stderr, "%s: cannot write\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}

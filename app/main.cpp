// Quillbark: a desktop archive utility.
#include "app/main_window.h"
#include "app/startup.h"
#include "platform/qt_platform_services.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // No display name: the platform would append it to every caption ("... — Quillbark").
    QApplication::setApplicationName(QStringLiteral("Quillbark"));
    QApplication::setApplicationVersion(QStringLiteral(QB_VERSION));

    qb::QtPlatformServices platform;
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    auto window = qb::createWindows(platform, arguments);
    platform.setParentWindow(window.get());
    window->show();
    return app.exec();
}

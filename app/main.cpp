// Quillbark: a desktop archive utility.
#include "app/command_line.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "platform/qt_platform_services.h"

#include <QApplication>

// Informational options are answered first, before a QApplication exists, so they need no display.
int main(int argc, char** argv) {
    if (const std::optional<int> status = qb::answerWithoutWindow(argc, argv))
        return *status;

    // Creating the QApplication removes Qt's own options from the arguments that windowArguments
    // then reads.
    QApplication app(argc, argv);
    qb::nameApplication();
    const std::optional<QStringList> arguments = qb::windowArguments(QApplication::arguments());
    // Status 2 matches the usage-error status of the command-line code.
    if (!arguments)
        return 2;

    qb::QtPlatformServices platform;
    auto window = qb::createWindows(platform, *arguments);
    // The window becomes the parent of the platform's messages and dialogs once it exists.
    platform.setParentWindow(window.get());
    window->show();
    return app.exec();
}

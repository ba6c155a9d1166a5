// rux: the desktop program. One main window; the emulation runs inside its
// event handling on this one thread.
#include <QApplication>
#include <QIcon>
#include <QSurfaceFormat>
#include <memory>

#include "platform/qt/mainwindow/fgb.h"
#include "platform/qt/mainwindow/signalclose.h"

int main(int argc, char** argv)
{
    // Swapping waits for the display, so an OpenGL picture can pace the
    // frame loop by vsync. Must be set before the first window exists.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(1);
    QSurfaceFormat::setDefaultFormat(format);

    QApplication app(argc, argv);
    QApplication::setApplicationName("rux");
    QApplication::setApplicationVersion(RUX_VERSION);
    // Installed, the desktop entry and the icon theme name the window.
    QApplication::setDesktopFileName("rux");
    QApplication::setWindowIcon(QIcon::fromTheme("rux"));

    // Qt has taken its own options out of argv; the first one left is the
    // ROM (or save state) to start with.
    const QStringList args = QApplication::arguments();
    auto window = std::make_unique<Tfgb>();
    // kill, Ctrl+C and a closed terminal close the window as the user would.
    // A close refused while the frame loop runs is finished when it returns.
    tsignalclose closeonsignal([&window] {
        if (window->close())
            QApplication::quit();
    });
    window->startup(args.size() > 1 ? args[1].toStdString() : std::string());
    return app.exec();
}

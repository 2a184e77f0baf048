// The yardstick for the window's start-up: a bare Qt Widgets window of the
// main window's size and place, with nothing in it.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    QWidget Window;
    Window.setWindowTitle(QStringLiteral("Bare"));
    Window.setFixedSize(310, 361);
    Window.move(224, 114);
    Window.show();
    return App.exec();
}

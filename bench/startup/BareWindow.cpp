// The yardsticks for the window's start-up: a bare Qt Widgets window of the
// main window's size and place, with nothing in it; with --gamma-box, the
// same window holding only a line edit like the main form's gamma box. Qt
// lays out a line edit's text as it builds it, so that window reads the
// system's fonts and opens one before it can map: the least any window with
// the gamma box costs.
#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    QWidget Window;
    Window.setWindowTitle(QStringLiteral("Bare"));
    Window.setFixedSize(310, 361);
    Window.move(224, 114);
    if (argc > 1 && std::strcmp(argv[1], "--gamma-box") == 0) {
        auto* Box = new QLineEdit(QStringLiteral("1"), &Window);
        Box->setGeometry(208, 24, 33, 21);
    }
    Window.show();
    return App.exec();
}

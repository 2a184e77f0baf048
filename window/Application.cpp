#include "window/Application.h"

#include "window/Dialogs.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

TApplication* Application = nullptr;

namespace {

// Qt's messages while an application object opens its platform: they are
// held, and shown through the handler that was there before once the
// platform has opened. When no platform plugin opens (no display, no X or
// Wayland server at the name given), Qt ends with a fatal message (qFatal:
// "This application failed to start because no Qt platform plugin could be
// initialized. Reinstalling the application may fix this problem." and the
// list of plugins), which would abort the process after its handler returns.
// That message becomes one line instead, "ostrival: no display could be
// opened: " and Qt's reasons (the warnings of the plugins tried, such as
// "could not connect to display :99"), and the process exits with status 1.
struct HeldMessage {
    QtMsgType Type;
    QByteArray File;
    int Line;
    QByteArray Function;
    QByteArray Category;
    QString Text;
};

struct PlatformOpening {
    std::mutex Lock;
    QtMessageHandler Previous = nullptr;
    std::vector<HeldMessage> Held;
};

PlatformOpening Opening;

void HoldOrRefuse(QtMsgType Type, const QMessageLogContext& Context, const QString& Text)
{
    std::unique_lock Hold(Opening.Lock);
    if (Type == QtFatalMsg && Text.contains(QLatin1String("platform plugin"))) {
        // The plugins' own warnings (each plugin tried says why it failed);
        // else the loader's (a plugin that is not there); else the first
        // line of the fatal message.
        QStringList Reasons[2];
        for (const HeldMessage& m : Opening.Held)
            if (m.Type == QtWarningMsg || m.Type == QtCriticalMsg)
                Reasons[m.Category == "qt.qpa.plugin" ? 1 : 0].append(m.Text.simplified());
        const QString Reason = !Reasons[0].isEmpty()   ? Reasons[0].join(QLatin1String("; "))
                               : !Reasons[1].isEmpty() ? Reasons[1].join(QLatin1String("; "))
                                                       : Text.section(QLatin1Char('\n'), 0, 0).simplified();
        std::fprintf(stderr, "ostrival: no display could be opened: %s\n", Reason.toLocal8Bit().constData());
        std::fflush(stderr);
        // Still inside QApplication's constructor: the process ends without
        // running the destructors of a half-made application or of Qt's
        // statics, as the abort would have.
        std::_Exit(1);
    }
    if (Type == QtFatalMsg) {
        // Any other fatal message as Qt shows it, which then aborts.
        const QtMessageHandler Previous = Opening.Previous;
        Hold.unlock();
        Previous(Type, Context, Text);
        return;
    }
    Opening.Held.push_back({Type, Context.file, Context.line, Context.function, Context.category, Text});
}

} // namespace

int& TApplication::OpenPlatform(int& argc)
{
    const std::lock_guard Hold(Opening.Lock);
    Opening.Held.clear();
    Opening.Previous = qInstallMessageHandler(&HoldOrRefuse);
    return argc;
}

void TApplication::PlatformOpened()
{
    std::vector<HeldMessage> Held;
    QtMessageHandler Previous;
    {
        const std::lock_guard Hold(Opening.Lock);
        qInstallMessageHandler(Opening.Previous);
        Previous = std::exchange(Opening.Previous, nullptr);
        Held = std::exchange(Opening.Held, {});
    }
    for (const HeldMessage& m : Held) {
        const QMessageLogContext Context(m.File.isNull() ? nullptr : m.File.constData(), m.Line,
                                         m.Function.isNull() ? nullptr : m.Function.constData(),
                                         m.Category.isNull() ? nullptr : m.Category.constData());
        Previous(m.Type, Context, m.Text);
    }
}

QString TitleFromFileName(const QString& FileName)
{
    QString Title = FileName.section(QLatin1Char('.'), 0, 0);
    if (Title.size() > 1)
        Title = Title.left(1) + Title.mid(1).toLower();
    return Title;
}

QString WithFullStop(const QString& Text)
{
    if (!Text.isEmpty() && Text.back().unicode() > u'.')
        return Text + QLatin1Char('.');
    return Text;
}

QString ApplicationTitle()
{
    if (Application)
        return Application->Title();
    if (QCoreApplication::instance())
        return TitleFromFileName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    return QString();
}

TApplication::TApplication(int& argc, char** argv) : QApplication(OpenPlatform(argc), argv)
{
    PlatformOpened();
    Application = this;
    setQuitOnLastWindowClosed(true);
    // Forms name the classic Windows interface font; Liberation Sans has the
    // metrics of Arial, which is what that font's 8 and 10 point sizes match.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
}

TApplication::~TApplication()
{
    while (!FForms.empty()) {
        TForm* Form = FForms.back();
        FForms.pop_back();
        if (Form == FMainForm)
            FMainForm = nullptr;
        Form->DoDestroy();
        delete Form;
    }
    Application = nullptr;
}

void TApplication::Initialize()
{
}

void TApplication::AdoptForm(TForm* Form)
{
    FForms.push_back(Form);
    if (!FMainForm)
        FMainForm = Form;
}

int TApplication::Run()
{
    if (!FMainForm)
        return 0;
    FMainForm->show();
    return exec();
}

void TApplication::Terminate()
{
    quit();
}

void TApplication::ProcessMessages()
{
    processEvents();
}

bool TApplication::notify(QObject* Receiver, QEvent* Event)
{
    struct Delivery {
        int& Depth;
        explicit Delivery(int& d) : Depth(d) { ++Depth; }
        ~Delivery() { --Depth; }
    };
    try {
        bool Handled;
        {
            Delivery Scope(FDeliveryDepth);
            Handled = QApplication::notify(Receiver, Event);
        }
        if (FDeferredException)
            std::rethrow_exception(std::exchange(FDeferredException, nullptr));
        return Handled;
    } catch (...) {
        HandleException(Receiver);
        return false;
    }
}

bool TApplication::DeferException(std::exception_ptr Error)
{
    if (FDeliveryDepth == 0)
        return false;
    if (!FDeferredException)
        FDeferredException = std::move(Error);
    return true;
}

void TApplication::HandleException(QObject* /*Sender*/)
{
    const std::exception_ptr Current = std::current_exception();
    if (!Current)
        return;
    try {
        std::rethrow_exception(Current);
    } catch (const Exception& E) {
        ShowException(&E);
    } catch (...) {
        ShowException(nullptr);
    }
}

void TApplication::ShowException(const Exception* E)
{
    const QString Text = E ? WithFullStop(QString::fromStdString(E->Message())) : QString();
    ShowModalBox(Title(), Text, QMessageBox::Critical);
}

QString TApplication::Title() const
{
    if (!FTitle.isEmpty())
        return FTitle;
    return TitleFromFileName(QFileInfo(applicationFilePath()).fileName());
}

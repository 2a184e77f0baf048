#include "window/Application.h"

#include "window/Dialogs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>

#include <exception>
#include <utility>

TApplication* Application = nullptr;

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

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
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

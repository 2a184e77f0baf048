// The application object: owns the forms, runs the event loop and reports
// the exceptions that reach it.
#pragma once

#include "window/Forms.h"
#include "base/SysUtils.h"

#include <QApplication>
#include <QString>

#include <exception>
#include <new>
#include <type_traits>
#include <vector>

// The title from an executable's file name (no folders): the name up to its
// first full stop, every character after the first in lower case.
QString TitleFromFileName(const QString& FileName);

// Text with a full stop appended when it is not empty and the code of its
// last character is greater than that of '.'.
QString WithFullStop(const QString& Text);

// The title of the running application, also when there is no TApplication.
QString ApplicationTitle();

class TApplication : public QApplication {
    Q_OBJECT

public:
    // Opens Qt's platform. Where none can be opened (no display), prints one
    // line, "ostrival: no display could be opened: " and Qt's reason, on
    // standard error and ends the process with exit status 1, in place of
    // Qt's abort; Qt's other messages meanwhile are shown once it has opened.
    TApplication(int& argc, char** argv);
    // Runs DoDestroy on every form it owns, last created first, and deletes it.
    ~TApplication() override;

    void Initialize();

    // Creates a form of class TFormClass owned by the application. Reference
    // holds the form from the moment its storage exists, so that code run by
    // the constructor can reach the form through it. When the constructor
    // throws, Reference becomes nullptr and the exception propagates. The
    // first form created is the main form. OnCreate runs once the form is
    // constructed.
    template <class TFormClass>
    void CreateForm(TFormClass*& Reference);

    TForm* MainForm() const { return FMainForm; }

    // Shows the main form and runs the event loop until it closes.
    int Run();
    void Terminate();
    void ProcessMessages();

    // Delivers the event; an exception that leaves its handling, or that a
    // handler deferred while the event was delivered, goes to HandleException
    // and the loop goes on.
    bool notify(QObject* Receiver, QEvent* Event) override;

    // Called by an event handler's wrapper with the exception that left the
    // handler. While an event is being delivered the exception is kept and
    // rethrown when notify regains control, so it never unwinds through Qt's
    // own frames; returns false when no event is being delivered (the caller
    // then lets the exception propagate).
    bool DeferException(std::exception_ptr Error);

    // Call only inside a catch handler: reports the exception being handled.
    void HandleException(QObject* Sender = nullptr);
    // The error box for E; nullptr for an exception that is not an Exception.
    void ShowException(const Exception* E);

    QString Title() const;
    void SetTitle(const QString& Value) { FTitle = Value; }

private:
    // Around QApplication's constructor: holds Qt's messages and turns its
    // fatal message for a platform that does not open into the one line;
    // then shows the held messages through the handler that was there.
    static int& OpenPlatform(int& argc);
    static void PlatformOpened();

    int FDeliveryDepth = 0;
    std::exception_ptr FDeferredException;
    void AdoptForm(TForm* Form);

    std::vector<TForm*> FForms;
    TForm* FMainForm = nullptr;
    QString FTitle;
};

extern TApplication* Application;

template <class TFormClass>
void TApplication::CreateForm(TFormClass*& Reference)
{
    static_assert(std::is_base_of_v<TForm, TFormClass>, "CreateForm makes forms only");
    static_assert(alignof(TFormClass) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    void* Storage = ::operator new(sizeof(TFormClass));
    Reference = static_cast<TFormClass*>(Storage);
    TFormClass* Form = nullptr;
    try {
        Form = ::new (Storage) TFormClass(this);
    } catch (...) {
        ::operator delete(Storage);
        Reference = nullptr;
        throw;
    }
    Reference = Form;
    AdoptForm(Form);
    Form->DoCreate();
}

/*
 * Turns property writes on a form into Qt geometry and window flags, and runs its event code
 * behind two exception barriers. Both size setters go through one path that depends on the border
 * style. Create and destroy events pass an exception to the application at once, while handlers
 * bound to signals offer theirs to DeferException().
 */
#include "window/Forms.h"

#include "window/Application.h"

TForm::TForm(TComponent* Owner) : QWidget(nullptr), FOwner(Owner)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

TForm::~TForm() = default;

void TForm::setLeft(int Value)
{
    move(Value, pos().y());
}

void TForm::setTop(int Value)
{
    move(pos().x(), Value);
}

void TForm::setClientWidth(int Value)
{
    SetClientSize(QSize(Value, height()));
}

void TForm::setClientHeight(int Value)
{
    SetClientSize(QSize(width(), Value));
}

void TForm::SetClientSize(QSize Size)
{
    // A fixed size bounds resize(), so a dialog moves its bounds instead.
    if (FBorderStyle == bsDialog)
        setFixedSize(Size);
    else
        resize(Size);
}

void TForm::setBorderStyle(TBorderStyle Value)
{
    FBorderStyle = Value;
    ApplyBorderStyle();
}

void TForm::ApplyBorderStyle()
{
    const bool WasVisible = isVisible();
    const QPoint Position = pos();
    if (FBorderStyle == bsDialog) {
        // Pins the minimum and maximum to the current size, so a 400x300 window stays 400x300.
        setFixedSize(size());
        const Qt::WindowFlags Flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                      Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (windowFlags() != Flags)
            setWindowFlags(Flags);
    } else {
        // Lifts the bounds setFixedSize() left behind; otherwise the window could not be resized
        // after leaving bsDialog.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (windowFlags() != Qt::Window)
            setWindowFlags(Qt::Window);
    }
    // Changing the flags hides the window and may lose its position.
    move(Position);
    if (WasVisible && !isVisible())
        show();
}

void TForm::RunEvent(const std::function<void(TObject*)>& Event)
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (!Event)
        return;
    try {
        Event(this);
    } catch (...) {
        if (!Application)
            throw;
        Application->HandleException(this);
    }
}

void TForm::RunHandler(const std::function<void()>& Handler)
{
    try {
        Handler();
    } catch (...) {
        // Rethrows when there is no application or it declines the exception.
        if (!Application || !Application->DeferException(std::current_exception()))
            throw;
    }
}

void TForm::DoCreate()
{
    RunEvent(OnCreate);
}

void TForm::DoDestroy()
{
    RunEvent(OnDestroy);
}

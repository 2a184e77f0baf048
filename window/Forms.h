// The form: a top-level window whose settings come from a Qt Designer file.
//
// Left, Top, ClientWidth, ClientHeight and BorderStyle are properties with
// ordinary setters (setLeft, ...), so uic sets them either way, with or
// without stdset="0".
#pragma once

#include <QObject>
#include <QWidget>

#include <functional>

using TObject = QObject;
using TComponent = QObject;

class TForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE setLeft)
    Q_PROPERTY(int Top READ Top WRITE setTop)
    Q_PROPERTY(int ClientWidth READ ClientWidth WRITE setClientWidth)
    Q_PROPERTY(int ClientHeight READ ClientHeight WRITE setClientHeight)
    Q_PROPERTY(TBorderStyle BorderStyle READ BorderStyle WRITE setBorderStyle)

public:
    enum TBorderStyle { bsSizeable, bsDialog };
    Q_ENUM(TBorderStyle)

    explicit TForm(TComponent* Owner);
    ~TForm() override;

    TComponent* Owner() const { return FOwner; }

    // Position of the window frame on the screen.
    int Left() const { return pos().x(); }
    int Top() const { return pos().y(); }
    void setLeft(int Value);
    void setTop(int Value);

    // Size of the client area.
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    void setClientWidth(int Value);
    void setClientHeight(int Value);

    // bsDialog: fixed size, title bar with a close button only.
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void setBorderStyle(TBorderStyle Value);

    std::function<void(TObject* Sender)> OnCreate;
    std::function<void(TObject* Sender)> OnDestroy;

    // Run the events. An exception leaving an event goes to
    // Application->HandleException() and the work goes on; with no
    // application it propagates.
    void DoCreate();
    void DoDestroy();

    // Binds Signal of Sender to Handler, a method of this form taking the
    // sender. An exception leaving the handler is reported by the application
    // as one leaving any event handler, without passing through Qt's frames.
    template <class TSender, class TSignal, class TFormClass>
    void BindEvent(TSender* Sender, TSignal Signal, void (TFormClass::*Handler)(TObject*))
    {
        connect(Sender, Signal, this, [this, Sender, Handler] {
            RunHandler([&] { (static_cast<TFormClass*>(this)->*Handler)(Sender); });
        });
    }

private:
    void ApplyBorderStyle();
    void SetClientSize(QSize Size);
    void RunEvent(const std::function<void(TObject*)>& Event);
    void RunHandler(const std::function<void()>& Handler);

    TComponent* FOwner;
    TBorderStyle FBorderStyle = bsSizeable;
};

using TBorderStyle = TForm::TBorderStyle;
inline constexpr TBorderStyle bsSizeable = TForm::bsSizeable;
inline constexpr TBorderStyle bsDialog = TForm::bsDialog;

// The application object and the forms it owns: titles and error boxes, the
// report of exceptions that leave event handlers, form creation and teardown,
// and a form file's settings of a form.
#include "window/Application.h"
#include "window/Chart.h"
#include "window/Dialogs.h"
#include "window/Forms.h"

#include "FormFile.h"
#include "ui_SampleForm.h"

#include <QApplication>
#include <QEvent>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The string rules

struct StringCase {
    // Both strings are UTF-8, and the tests convert them with fromUtf8, so that a letter such as É
    // counts as one character.
    const char* In;
    const char* Out;
};

void PrintTo(const StringCase& C, std::ostream* Os) { *Os << '"' << C.In << "\" -> \"" << C.Out << '"'; }

class TitleFromFileNameTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(TitleFromFileNameTest, CutsAtTheFirstStopAndLowersAllButTheFirst)
{
    EXPECT_EQ(TitleFromFileName(QString::fromUtf8(GetParam().In)), QString::fromUtf8(GetParam().Out));
}

// The cut comes first and the lowering after it: "OSTRIVAL.EXE" is cut to "OSTRIVAL" and becomes
// "Ostrival". The first letter keeps its case either way, so "ostrival" stays as it is. A name
// that starts with a stop leaves nothing, and so does an empty one.
INSTANTIATE_TEST_SUITE_P(Names, TitleFromFileNameTest,
                         ::testing::Values(StringCase{"ostrival", "ostrival"}, StringCase{"OSTRIVAL.EXE", "Ostrival"},
                                           StringCase{"Ost.rival", "Ost"}, StringCase{"OStRiVaL", "Ostrival"},
                                           StringCase{"A.B.C", "A"}, StringCase{".hidden", ""}, StringCase{"", ""},
                                           StringCase{"X", "X"}, StringCase{"ÉCRAN.bin", "Écran"}));

class WithFullStopTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(WithFullStopTest, AppendsAStopAfterCharactersAboveIt)
{
    EXPECT_EQ(WithFullStop(QString::fromUtf8(GetParam().In)), QString::fromUtf8(GetParam().Out));
}

// The rule compares the last character with '.', which is 0x2E. '!' (0x21), ')' (0x29) and '-'
// (0x2D) lie below it and get no stop, '/' (0x2F) lies just above and does. A text that already
// ends in a stop is unchanged, and an empty one stays empty.
INSTANTIATE_TEST_SUITE_P(Messages, WithFullStopTest,
                         ::testing::Values(StringCase{"Floating point overflow", "Floating point overflow."},
                                           StringCase{"abc.", "abc."}, StringCase{"x!", "x!"},
                                           StringCase{"a)", "a)"}, StringCase{"ab", "ab."}, StringCase{"", ""},
                                           StringCase{"a-", "a-"}, StringCase{"a/", "a/."},
                                           StringCase{"value 1", "value 1."}, StringCase{"fini é", "fini é."}));

// ---------------------------------------------------------------------------
// The application object

struct ShownBox {
    QString Caption;
    QString Text;
    QMessageBox::Icon Icon;
};

// Runs each test with its own TApplication and a sink recording the boxes.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt requires argc and argv to stay valid as long as the application object lives, so they
        // are members declared before App and not locals of this function.
        App = std::make_unique<TApplication>(Argc, Argv);
        // The sink captures this fixture, so it must not stay installed once the test is over;
        // TearDown puts back the one returned here.
        Previous = SetMessageSink(
            [this](const QString& Caption, const QString& Text, QMessageBox::Icon Icon) {
                Boxes.push_back({Caption, Text, Icon});
            });
    }
    void TearDown() override
    {
        // The application goes first, while the sink is still in place, so that boxes shown during
        // teardown are recorded too. In a test that has already reset App this does nothing.
        App.reset();
        SetMessageSink(Previous);
    }

    int Argc = 1;
    // A writable array, because argv holds pointers to char, not const char. The expected window
    // title comes from this text.
    char Name[32] = "window_application_tests";
    char* Argv[2] = {Name, nullptr};
    std::unique_ptr<TApplication> App;
    MessageSink Previous;
    std::vector<ShownBox> Boxes;
};

// An object whose event handler runs the given action.
class Receiver : public QObject {
public:
    std::function<void()> Action;
    int Handled = 0;
    // Only User events run the action; all others go to QObject, which needs them for its own
    // work.
    bool event(QEvent* E) override
    {
        if (E->type() != QEvent::User)
            return QObject::event(E);
        // Counted before the action, which may throw and so skip the rest, including the return of
        // true.
        ++Handled;
        Action();
        return true;
    }
};

TEST_F(ApplicationTest, TitleComesFromTheExecutableName)
{
    EXPECT_EQ(Application, App.get());
    // The name has no stop and no capitals, so the title rule leaves it unchanged.
    EXPECT_EQ(App->Title(), QStringLiteral("window_application_tests"));
    // A message takes the application's title as its caption, while a stop box brings its own
    // caption and the critical icon.
    ShowMessage(QStringLiteral("Hello"));
    ShowStopBox(QStringLiteral("Stop"), QStringLiteral("Assertion failed"));
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral("window_application_tests"));
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Hello"));
    EXPECT_EQ(Boxes[1].Caption, QStringLiteral("Stop"));
    EXPECT_EQ(Boxes[1].Icon, QMessageBox::Critical);
}

struct Thrown {
    // A function and not a stored exception, since the cases throw unrelated types, one of them a
    // plain int.
    std::function<void()> Throw;
    // The expected text of the box, empty where the thrown object is not one of the application's
    // own exceptions.
    const char* Text;
    const char* Name;
};

void PrintTo(const Thrown& C, std::ostream* Os) { *Os << C.Name; }

class NotifyTest : public ApplicationTest, public ::testing::WithParamInterface<Thrown> {};

// Posts an event whose handler throws and then one that must still arrive, so the second shows
// that the loop survived the first.
TEST_P(NotifyTest, ExceptionsFromEventHandlersAreReportedAndTheLoopGoesOn)
{
    Receiver Failing, After;
    Failing.Action = GetParam().Throw;
    After.Action = [] {};
    // Posted events must be on the heap, because Qt's queue takes ownership and deletes them after
    // delivery.
    QCoreApplication::postEvent(&Failing, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&After, new QEvent(QEvent::User));
    // Ends the loop with a code of its own, so that exec returning 5 proves the timer ended it and
    // not the exception.
    QTimer::singleShot(0, App.get(), [this] { App->exit(5); });
    EXPECT_EQ(App->exec(), 5);

    EXPECT_EQ(After.Handled, 1) << "the loop stopped at the exception";
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral("window_application_tests"));
    EXPECT_EQ(Boxes[0].Text, QString::fromUtf8(GetParam().Text));
    EXPECT_EQ(Boxes[0].Icon, QMessageBox::Critical);

    // A sent event reports the same way and comes back unhandled.
    QEvent Sent(QEvent::User);
    // sendEvent calls the handler at once and does not take ownership, so this event can live on
    // the stack.
    EXPECT_FALSE(QCoreApplication::sendEvent(&Failing, &Sent));
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[1].Text, QString::fromUtf8(GetParam().Text));
}

// The box text goes through the full stop rule: the conversion error gains a stop, and "Done."
// does not get a second one. For std::runtime_error the box is still shown, but its text "hidden"
// is not.
INSTANTIATE_TEST_SUITE_P(
    Exceptions, NotifyTest,
    ::testing::Values(Thrown{[] { throw EZeroDivide(); }, "Floating point division by zero.", "ZeroDivide"},
                      Thrown{[] { throw EOverflow(); }, "Floating point overflow.", "Overflow"},
                      Thrown{[] { throw EConvertError("'x' is not a valid floating point value"); },
                             "'x' is not a valid floating point value.", "ConvertError"},
                      Thrown{[] { throw Exception("Done."); }, "Done.", "EndsWithStop"},
                      Thrown{[] { throw std::runtime_error("hidden"); }, "", "StdException"},
                      Thrown{[] { throw 42; }, "", "NotAnException"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Forms that record what happened to them.
struct Journal {
    // Shared by all forms and tests in the process, so a test clears it before it counts on its
    // contents.
    static inline std::vector<std::string> Lines;
};

class PlainForm : public TForm {
public:
    explicit PlainForm(TComponent* Owner) : TForm(Owner)
    {
        // The name is read when the handler runs, not when it is set. A form named only after
        // CreateForm therefore logs "create " with nothing behind it.
        OnCreate = [this](TObject* Sender) {
            EXPECT_EQ(Sender, this);
            Journal::Lines.push_back("create " + objectName().toStdString());
        };
        OnDestroy = [this](TObject*) { Journal::Lines.push_back("destroy " + objectName().toStdString()); };
    }
};

PlainForm* FormA = nullptr;
PlainForm* FormB = nullptr;

class FailingForm : public TForm {
public:
    static inline void* SeenDuringConstruction = nullptr;
    static FailingForm* Reference;
    explicit FailingForm(TComponent* Owner) : TForm(Owner)
    {
        // Copies what the caller's pointer holds while the constructor runs. This works only if
        // CreateForm is given this same Reference.
        SeenDuringConstruction = Reference;
        throw EInvalidOp();
    }
};
FailingForm* FailingForm::Reference = nullptr;

TEST_F(ApplicationTest, CreateFormOwnsTheFormsAndDestroysThemAtTeardown)
{
    Journal::Lines.clear();
    App->Initialize();
    App->CreateForm(FormA);
    FormA->setObjectName("A");
    App->CreateForm(FormB);
    FormB->setObjectName("B");
    // The form created first becomes the main form, and creating B does not change that.
    EXPECT_EQ(App->MainForm(), FormA);
    EXPECT_EQ(FormA->Owner(), App.get());
    // OnCreate ran from CreateForm, once, before the names were set.
    EXPECT_EQ(Journal::Lines, (std::vector<std::string>{"create ", "create "}));

    // Replaces the handler set by PlainForm with one that logs and then throws, to see whether A
    // is still destroyed afterwards.
    FormB->OnDestroy = [](TObject*) {
        Journal::Lines.push_back("destroy B");
        throw EOverflow();
    };
    Journal::Lines.clear();
    // Destroyed here and not in TearDown, so that the order can be checked: the forms go in the
    // reverse order of their creation, B before A.
    App.reset();
    EXPECT_EQ(Application, nullptr);
    EXPECT_EQ(Journal::Lines, (std::vector<std::string>{"destroy B", "destroy A"}));
    ASSERT_EQ(Boxes.size(), 1u) << "the failing OnDestroy is reported and teardown goes on";
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Floating point overflow."));
}

TEST_F(ApplicationTest, CreateFormFailureClearsTheReferenceAndRethrows)
{
    FailingForm::SeenDuringConstruction = nullptr;
    // Unlike an exception from OnCreate, one from the constructor leaves no form behind, so it has
    // to reach the caller. The pointer is then null again and no main form is set.
    EXPECT_THROW(App->CreateForm(FailingForm::Reference), EInvalidOp);
    EXPECT_EQ(FailingForm::Reference, nullptr);
    EXPECT_NE(FailingForm::SeenDuringConstruction, nullptr) << "the reference is set before construction";
    EXPECT_EQ(App->MainForm(), nullptr);
}

TEST_F(ApplicationTest, AnExceptionFromOnCreateIsReportedAndTheFormStays)
{
    class Raising : public TForm {
    public:
        explicit Raising(TComponent* Owner) : TForm(Owner)
        {
            // Set in the constructor, because CreateForm fires OnCreate before it returns and a
            // handler set by the caller would come too late.
            OnCreate = [](TObject*) { throw EZeroDivide(); };
        }
    };
    Raising* Form = nullptr;
    App->CreateForm(Form);
    ASSERT_NE(Form, nullptr);
    EXPECT_EQ(App->MainForm(), Form);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Floating point division by zero."));
}

TEST_F(ApplicationTest, RunShowsTheMainFormAtItsPlaceAndEndsWhenItCloses)
{
    PlainForm* Form = nullptr;
    App->CreateForm(Form);
    Form->setLeft(40);
    Form->setTop(60);
    Form->setClientWidth(200);
    Form->setClientHeight(100);
    bool WasShown = false;
    QPoint ShownAt;
    // Runs once the loop started by Run is turning. Visibility and place are noted before close,
    // since closing the main form is what ends Run.
    QTimer::singleShot(0, App.get(), [&] {
        WasShown = Form->isVisible();
        ShownAt = Form->pos();
        Form->close();
    });
    EXPECT_EQ(App->Run(), 0);
    EXPECT_TRUE(WasShown);
    EXPECT_EQ(ShownAt, QPoint(40, 60));
    // The form still exists after closing. Its size is that of the client area, as QWidget::size
    // leaves out the window frame.
    EXPECT_EQ(Form->size(), QSize(200, 100));
}

// Whatever place, client size and dialog border the form file gives (set by
// uic through the properties, stdset="0"), the form built from it shows there,
// at that size, which it keeps, with only a close button.
TEST_F(ApplicationTest, TheFormFilePlacesAndFixesTheForm)
{
    // Reads the expected values from the form file itself, so that changing the form there needs
    // no change here.
    const std::optional<FormFileProperties> File = ReadFormFile(QStringLiteral(OSTRIVAL_SAMPLE_FORM));
    ASSERT_TRUE(File.has_value()) << OSTRIVAL_SAMPLE_FORM;
    // The fixed size and the missing buttons checked below belong to the dialog border, so another
    // border would make those checks meaningless.
    ASSERT_TRUE(File->Dialog);
    class SampleWindow : public TForm, public Ui::SampleForm {
    public:
        explicit SampleWindow(TComponent* Owner) : TForm(Owner) { setupUi(this); }
    };
    SampleWindow* Window = nullptr;
    App->CreateForm(Window);
    EXPECT_EQ(Window->minimumSize(), File->ClientSize);
    EXPECT_EQ(Window->maximumSize(), File->ClientSize);
    const Qt::WindowFlags Flags = Window->windowFlags();
    EXPECT_TRUE(Flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(Flags & Qt::WindowTitleHint);
    EXPECT_FALSE(Flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(Flags & Qt::WindowMaximizeButtonHint);

    // With minimum and maximum both at the client size, the larger size asked for is cut back to
    // it.
    Window->resize(File->ClientSize + QSize(180, 190));
    EXPECT_EQ(Window->size(), File->ClientSize);

    Window->show();
    EXPECT_EQ(Window->pos(), File->Place);
    EXPECT_TRUE(Window->Chart1->isVisible());
    EXPECT_FALSE(Window->Series1->isVisible()) << "a series is never shown";
}

TEST_F(ApplicationTest, SizeableFormsCanBeResized)
{
    PlainForm* Form = nullptr;
    App->CreateForm(Form);
    Form->setBorderStyle(bsDialog);
    Form->setClientWidth(150);
    EXPECT_EQ(Form->maximumWidth(), 150);
    // Leaving the dialog border must lift the limit of 150 that it set, or the resize to 400 by
    // 300 would be cut.
    Form->setBorderStyle(bsSizeable);
    Form->resize(400, 300);
    EXPECT_EQ(Form->size(), QSize(400, 300));
    EXPECT_TRUE(Form->windowFlags() & Qt::Window);
}

// The messages a handler installed before the application object was made
// receives.
QStringList Recorded;

// Qt takes a plain function pointer as message handler, which can capture nothing, so the texts go
// to a variable outside the test.
void Record(QtMsgType, const QMessageLogContext&, const QString& Text) { Recorded.append(Text); }

// Making the application object holds Qt's messages only while the platform
// opens: the handler that was installed before is the one in place after.
TEST(ApplicationObject, LeavesTheMessageHandlerThatWasInstalled)
{
    Recorded.clear();
    const QtMessageHandler Before = qInstallMessageHandler(&Record);
    {
        int Argc = 1;
        char Name[] = "handler";
        char* Argv[] = {Name, nullptr};
        TApplication App(Argc, Argv);
        // Sent once the constructor is done, so it must reach Record and not a handler left over
        // from opening the platform.
        qWarning("after the platform opened");
    }
    // Installing a handler returns the one it replaces, so this one call both restores the earlier
    // handler and shows which was in place.
    EXPECT_EQ(qInstallMessageHandler(Before), &Record);
    EXPECT_TRUE(Recorded.contains(QStringLiteral("after the platform opened"))) << Recorded.join(u'|').toStdString();
}

TEST(FormWithoutApplication, EventExceptionsPropagate)
{
    int Argc = 1;
    char Name[] = "plain";
    char* Argv[] = {Name, nullptr};
    // A widget needs a QApplication, but this plain one leaves the global Application null. It is
    // declared before the form and so outlives it.
    QApplication Plain(Argc, Argv);
    ASSERT_EQ(Application, nullptr);
    TForm Form(nullptr);
    Form.OnCreate = [](TObject*) { throw EZeroDivide(); };
    // With no application object to report it, the exception reaches the caller of DoCreate.
    EXPECT_THROW(Form.DoCreate(), EZeroDivide);
    // A form without a handler is valid: DoDestroy then has nothing to call and must not throw.
    Form.OnDestroy = nullptr;
    EXPECT_NO_THROW(Form.DoDestroy());
}

} // namespace

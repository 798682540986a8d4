/*
 * Fixture helpers. Each test gets a newly shown main window, and teardown destroys it and fails if
 * any top-level window is still visible. Shown reads the text of whichever kind of widget the name
 * finds, SetMemoText and TypeCount change input as a user would, and Click presses a button while
 * recording and closing any boxes it opens.
 */
#include "WindowTesting.h"

#include "vcl/QtText.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

void WindowTest::SetUp()
{
    form = std::make_unique<TForm1>();
    form->Show();
    Settle();
}

void WindowTest::TearDown()
{
    form.reset();
    Settle();
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible()) << "left open: " << window->windowTitle().toStdString();
}

QString WindowTest::Shown(const char* name) const
{
    QObject* control = form->findChild<QObject*>(name);
    EXPECT_NE(control, nullptr) << name;
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* button = qobject_cast<QPushButton*>(control))
        return button->text();
    // The memo is matched with dynamic_cast, and its CR LF breaks become \n, so expected texts use
    // plain line breaks.
    if (auto* memo = dynamic_cast<TMemo*>(control))
        return ToQString(memo->Text()).replace("\r\n", "\n");
    ADD_FAILURE() << name << " shows no text";
    return {};
}

QStringList WindowTest::MemoLines() const
{
    QStringList lines = Shown("Memo1").split('\n');
    // A text ending in a line break splits into a trailing empty string; for example, "a\nb\n"
    // gives a and b.
    if (lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

void WindowTest::SetMemoText(const QString& text)
{
    form->Memo1->SelectAll();
    form->Memo1->SetSelText(text);
}

void WindowTest::TypeCount(const QString& text)
{
    auto* edit = form->findChild<QLineEdit*>("Edit1");
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

std::vector<BoxSeen> WindowTest::Click(const char* buttonName)
{
    auto* button = form->findChild<QPushButton*>(buttonName);
    EXPECT_NE(button, nullptr) << buttonName;
    const auto boxes = CloseBoxesDuring([&] { QTest::mouseClick(button, Qt::LeftButton); });
    Settle();
    return boxes;
}

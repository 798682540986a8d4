// The window's layout: every control at its place in pixels, as designed at 96 pixels per inch.

#include "ui/Unit1.h"

#include <QFont>
#include <QPalette>

namespace {

// The design's "MS Sans Serif", or the closest sans-serif face at the same pixel height.
QFont DesignFont(int pixelHeight, bool bold = false)
{
    QFont font;
    font.setFamilies({"MS Sans Serif", "Liberation Sans", "Arial", "DejaVu Sans"});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

template <class TControl, class... Arguments>
TControl* Place(QWidget* owner, const char* name, int left, int top, Arguments&&... arguments)
{
    auto* control = new TControl(owner, std::forward<Arguments>(arguments)...);
    control->setObjectName(name);
    control->move(left, top);
    return control;
}

template <class TControl>
TControl* Place(QWidget* owner, const char* name, int left, int top, int width, int height)
{
    auto* control = Place<TControl>(owner, name, left, top);
    control->resize(width, height);
    return control;
}

} // namespace

TForm1::TForm1()
{
    SetCaption("Quillfog ( anti Robot mail Finder )");
    Position = poDesktopCenter;
    AutoSize = true;
    setFont(DesignFont(11));

    Memo1 = Place<TMemo>(this, "Memo1", 0, 0, 425, 257);
    Memo1->SetSelText("Memo1");
    // For screen readers: the area is named for what it holds; the count field takes its name
    // and its labelled-by relation from its caption, whose buddy it is.
    Memo1->setAccessibleName("Addresses");

    Button1 = Place<TButton>(this, "Button1", 480, 72, 75, 25);
    Button1->SetCaption("Generate");
    Button1->OnClick = [this](TObject* sender) { Button1Click(sender); };

    Edit1 = Place<TEdit>(this, "Edit1", 456, 48, 121, 21);
    Edit1->SetText("5000");

    Button2 = Place<TButton>(this, "Button2", 488, 176, 75, 25);
    Button2->SetCaption("Save To File");
    Button2->OnClick = [this](TObject* sender) { Button2Click(sender); };

    Label1 = Place<TLabel>(this, "Label1", 456, 32, "Tedad :");
    Label1->setBuddy(Edit1);
    Label5 = Place<TLabel>(this, "Label5", 512, 104, "0");
    Label3 = Place<TLabel>(this, "Label3", 464, 128, "Save To :");

    Label2 = Place<TLabel>(this, "Label2", 480, 152, "email.htm");
    Label2->setFont(DesignFont(19, true));
    QPalette navy = Label2->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    Label2->setPalette(navy);
    Label2->adjustSize();

    Label4 = Place<TLabel>(this, "Label4", 472, 216, AuthorWebAddress);
    Label6 = Place<TLabel>(this, "Label6", 504, 240, AuthorHandle);

    setTabOrder(Memo1, Button1);
    setTabOrder(Button1, Edit1);
    setTabOrder(Edit1, Button2);

    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    DoCreate();
}

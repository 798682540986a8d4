#include "ui/Unit1.h"

#include "address/AddressMaker.h"
#include "address/RandomSource.h"
#include "page/AddressPage.h"
#include "rtl/Exceptions.h"
#include "rtl/IntConvert.h"
#include "vcl/Dialogs.h"

TForm1* Form1 = nullptr;

void TForm1::FormCreate(TObject*)
{
    RandomSource().SeedFromClock();
    Memo1->Clear();
    Memo1->AddLine("");
    Memo1->AddLine("");
    Memo1->AddLine(CreditLine);
}

void TForm1::Button1Click(TObject*)
{
    const auto clearList = [this] {
        Memo1->Clear();
        Label5->SetCaption("0");
    };
    // A count that does not convert empties the list first, as Generate always has. The upper
    // bound is this program's own rule, so a count above it is refused with the list untouched.
    int count = 0;
    try {
        count = StrToInt(Edit1->Text());
    } catch (const EConvertError&) {
        clearList();
        throw;
    }
    if (count > MaxAddressCount) {
        throw Exception(IntToStr(count) + " addresses are too many: Quillfog makes at most " +
                        IntToStr(MaxAddressCount) + " at a time");
    }
    clearList();
    for (int number = 1; number <= count; ++number) {
        Label5->SetCaption(IntToStr(number));
        Label5->Repaint();
        AddAddressLine(*Memo1);
    }
}

void TForm1::Button2Click(TObject*)
{
    Label4->SetCaption("Please wait...");
    Label4->Repaint();
    SaveAddressPage(
        Memo1->Lines(),
        [this](std::size_t i) {
            Label5->SetCaption(IntToStr(static_cast<std::int64_t>(i)));
            Label5->Repaint();
        },
        [] {
            TLabel::RepaintOwed(); // the last index is on the screen while the page is written
        });
    ShowMessage("Save ok");
    Label4->SetCaption(AuthorWebAddress);
    Label4->Repaint();
}

#pragma once

#include "vcl/Button.h"
#include "vcl/Edit.h"
#include "vcl/Form.h"
#include "vcl/Label.h"
#include "vcl/Memo.h"

// The main window: the address list on the left, the commands in a column on the right.
class TForm1 : public TForm {
public:
    TForm1();

    TMemo* Memo1;
    TButton* Button1;
    TEdit* Edit1;
    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label3;
    TLabel* Label4;
    TButton* Button2;
    TLabel* Label5;
    TLabel* Label6;

    // Seeds the random source and puts the start-up lines into the text area.
    void FormCreate(TObject* Sender);
    // Generate: fills the text area with as many fresh addresses as the count field asks for.
    void Button1Click(TObject* Sender);
    // Save To File: writes the text area's lines, each marked, to the address page.
    void Button2Click(TObject* Sender);

    // The most addresses one Generate makes; the list then takes some hundreds of megabytes.
    static constexpr int MaxAddressCount = 10'000'000;

    static constexpr const char* CreditLine = "Quillfog ( anti Robot mail Finder ) - quillfog.example";
    static constexpr const char* AuthorWebAddress = "quillfog.example";
    static constexpr const char* AuthorHandle = "Quillfog";
};

extern TForm1* Form1;

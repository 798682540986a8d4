/*
 * Starts the window program: sets its desktop entry, creates Form1, and exits with Run's result.
 */
#include "ui/Unit1.h"
#include "vcl/Application.h"

int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    Application->SetDesktopEntry("org.quillfog.Quillfog");
    Application->CreateForm(Form1);
    return Application->Run();
}

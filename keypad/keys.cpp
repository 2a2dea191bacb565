// The handlers of the on-screen keypad. The keys never take the focus, so
// each acts on the answer cell that holds it.

#include "keypad/keyrules.h"
#include "main/form1.h"
#include "platform/sanumedit.h"

int TForm1::activeCell() const
{
    for (int n = 1; n <= cellCount; ++n)
        if (E[n]->Focused())
            return n;
    return 0;
}

void TForm1::btnDigitClick(int digit)
{
    if (const int n = activeCell())
        if (const auto text = keypad::afterDigit(E[n]->Text(), digit))
            E[n]->SetText(*text);
}

void TForm1::btnkesuClick()
{
    if (const int n = activeCell())
        if (const auto text = keypad::afterDelete(E[n]->Text()))
            E[n]->SetText(*text);
}

void TForm1::btnOKClick()
{
    if (const int n = activeCell())
        judgeActiveCell(n);
}

/*
 * Builds the operation dialog with one coloured radio for each problems::Operation, addition
 * checked at start, and reports the checked one through selectedOperation.
 */
#include "main/kigoudlg.h"

#include "main/dialogkit.h"
#include "platform/look.h"

#include <QPushButton>
#include <QRadioButton>

#include <iterator>

Tkigoudlg::Tkigoudlg(QWidget* parent)
    : QDialog(parent)
{
    dialogkit::frame(this, "kigoudlg", QStringLiteral("どの計算にしますか？"), 392, 156);

    Bevel1 = dialogkit::bevel(this, "Bevel1", {8, 8, 281, 137});
    OKBtn = dialogkit::button(this, "OKBtn", QStringLiteral("OK"), {308, 8, 75, 25});
    CancelBtn = dialogkit::button(this, "CancelBtn", QStringLiteral("キャンセル"), {308, 38, 75, 25});
    dialogkit::okCancel(this, OKBtn, CancelBtn);

    QRadioButton** radios[] = {&tasu, &hiku, &kake};
    // Fails the build if the radios and problems::operations differ in count, since the loop below
    // turns each radio's index into an Operation.
    static_assert(std::size(radios) == problems::operations.size());
    const QFont radioFont = platform::font(QStringLiteral("ＭＳ Ｐゴシック"), 24);
    for (int op = 0; op < int(std::size(radios)); ++op) {
        const auto& look = dialogkit::look(problems::Operation(op));
        // Radios stack 40 pixels apart: op 0, 1 and 2 sit at y 24, 64 and 104, each taking its
        // name, caption and colour from dialogkit::look.
        QRadioButton* r = dialogkit::radio(this, look.name, look.heading, {32, 24 + 40 * op, 233, 25}, radioFont);
        dialogkit::paint(r, look.colour, platform::clWhite);
        *radios[op] = r;
    }
    tasu->setChecked(true);

    dialogkit::tabChain({OKBtn, CancelBtn, tasu, hiku, kake});
    OKBtn->setFocus();
}

problems::Operation Tkigoudlg::selectedOperation() const
{
    using enum problems::Operation;
    if (tasu->isChecked())
        return add;
    if (hiku->isChecked())
        return subtract;
    // With no radio checked, addition is returned.
    return kake->isChecked() ? multiply : add;
}

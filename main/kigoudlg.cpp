#include "main/kigoudlg.h"

#include "main/dialogkit.h"
#include "platform/look.h"

#include <QPushButton>
#include <QRadioButton>

Tkigoudlg::Tkigoudlg(QWidget* parent)
    : QDialog(parent)
{
    dialogkit::frame(this, "kigoudlg", QStringLiteral("どの計算にしますか？"), 392, 156);

    Bevel1 = dialogkit::bevel(this, "Bevel1", {8, 8, 281, 137});
    OKBtn = dialogkit::button(this, "OKBtn", QStringLiteral("OK"), {308, 8, 75, 25});
    CancelBtn = dialogkit::button(this, "CancelBtn", QStringLiteral("キャンセル"), {308, 38, 75, 25});
    dialogkit::okCancel(this, OKBtn, CancelBtn);

    QRadioButton** radios[] = {&tasu, &hiku, &kake};
    const QFont radioFont = platform::font(QStringLiteral("ＭＳ Ｐゴシック"), 24);
    for (int op = 0; op < 3; ++op) {
        const auto& look = dialogkit::look(dialogkit::Operation(op));
        QRadioButton* r = dialogkit::radio(this, look.name, look.heading, {32, 24 + 40 * op, 233, 25}, radioFont);
        dialogkit::paint(r, look.colour, platform::clWhite);
        *radios[op] = r;
    }
    tasu->setChecked(true);

    dialogkit::tabChain({OKBtn, CancelBtn, tasu, hiku, kake});
    OKBtn->setFocus();
}

int Tkigoudlg::selectedOperation() const
{
    if (tasu->isChecked())
        return 0;
    if (hiku->isChecked())
        return 1;
    return kake->isChecked() ? 2 : 0;
}

/*
 * Builds the size dialog with six radios for 25 to 100 cells and keeps them in m_radios, so a
 * radio's index is its size number. Each radio that becomes checked emits sizeClicked with that
 * number, and sizeNumber reads the choice back.
 */
#include "main/masudlg.h"

#include "main/dialogkit.h"
#include "platform/look.h"
#include "platform/messages.h"

#include <QPushButton>
#include <QRadioButton>

Tmasudlg::Tmasudlg(QWidget* parent)
    : QDialog(parent)
{
    dialogkit::frame(this, "masudlg", QStringLiteral("マスの数を決めましょう！"), 384, 277);

    Bevel1 = dialogkit::bevel(this, "Bevel1", {8, 8, 281, 257});
    OKBtn = dialogkit::button(this, "OKBtn", QStringLiteral("OK"), {300, 8, 75, 25});
    CancelBtn = dialogkit::button(this, "CancelBtn", QStringLiteral("キャンセル"), {300, 38, 75, 25});
    dialogkit::okCancel(this, OKBtn, CancelBtn);

    struct Size {
        QRadioButton** radio;
        const char* name;
        const char* caption;
    };
    const Size sizes[] = {
        {&masu25, "masu25", "２５マス計算"}, {&masu36, "masu36", "３６マス計算"},
        {&masu49, "masu49", "４９マス計算"}, {&masu64, "masu64", "６４マス計算"},
        {&masu81, "masu81", "８１マス計算"}, {&masu100, "masu100", "１００マス計算"},
    };
    const QFont sizeFont = platform::font(QStringLiteral("ＭＳ Ｐゴシック"), 21, true);
    // Each row sits 40 pixels below the one before: size 0 at y 24, size 5 at y 224, with the last
    // one 233 pixels wide instead of 145.
    for (int s = 0; s < 6; ++s) {
        const bool largest = s == 5;
        QRadioButton* r = dialogkit::radio(this, sizes[s].name, QString::fromUtf8(sizes[s].caption),
                                           {24, 24 + 40 * s, largest ? 233 : 145, 25}, sizeFont);
        *sizes[s].radio = r;
        m_radios.append(r);
        connect(r, &QRadioButton::toggled, this, [this, s](bool checked) {
            if (checked)
                platform::guarded([this, s] { emit sizeClicked(s); });
        });
    }
    masu100->setFont(platform::font(QStringLiteral("ＤＦ特太ゴシック体"), 27, true));
    platform::setTextColour(masu100, platform::clRed);
    // Checked after the connections are made, so sizeClicked(5) is emitted inside the constructor,
    // before anything outside can be connected to it.
    masu100->setChecked(true);

    dialogkit::tabChain({OKBtn, CancelBtn, masu25, masu36, masu49, masu64, masu81, masu100});
    OKBtn->setFocus();
}

int Tmasudlg::sizeNumber() const
{
    for (int s = 0; s < int(m_radios.size()); ++s)
        if (m_radios[s]->isChecked())
            return s;
    // With no radio checked, size 5 (100 cells) is returned.
    return 5;
}

void Tmasudlg::checkMasu100()
{
    masu100->setChecked(true);
}

#include "main/jyunbidlg.h"

#include "main/dialogkit.h"
#include "platform/look.h"

#include <QLabel>
#include <QPushButton>

TjyunbiDlg::TjyunbiDlg(QWidget* parent)
    : QDialog(parent)
{
    dialogkit::frame(this, "jyunbiDlg", QStringLiteral("Ａｒｅ　ｙｏｕ　ｒｅａｄｙ？"), 392, 109);
    // Only the window's own background is navy; the buttons keep their face.
    dialogkit::paint(this, platform::clNavy, platform::clWhite);

    const QString pgothic = QStringLiteral("ＭＳ Ｐゴシック");
    Label1 = dialogkit::label(this, "Label1", QStringLiteral("準備はいいですか？"), {40, 24, 324, 37},
                              platform::font(pgothic, 37));
    Label2 = dialogkit::label(this, "Label2", QStringLiteral("じゅん"), {44, 8, 31, 12}, platform::font(pgothic, 12));
    Label3 = dialogkit::label(this, "Label3", QStringLiteral("び"), {92, 8, 12, 12}, platform::font(pgothic, 12));
    for (QLabel* l : {Label1, Label2, Label3})
        platform::setTextColour(l, platform::clWhite);

    OKBtn = dialogkit::button(this, "OKBtn", QStringLiteral("１００マス計算スタート"), {32, 76, 162, 25});
    CancelBtn = dialogkit::button(this, "CancelBtn", QStringLiteral("やっぱりやめる"), {207, 76, 162, 25});
    dialogkit::okCancel(this, OKBtn, CancelBtn);
    dialogkit::tabChain({OKBtn, CancelBtn});
    // OK holds the focus at the first showing; platform::showModal opens
    // every later one on the button that held it when the dialog closed.
    OKBtn->setFocus();
}

/*
 * Builds the usage dialog: a read-only text box, filled once from usageLines, and a close button
 * that accepts the dialog. usageLines assembles the text line by line, indenting with full-width
 * ideographic spaces and splicing in the boxed table of recording choices that recordingFrame
 * draws. The constructor joins the list with line feeds and sets it as the box's whole text.
 */
#include "main/helpdlg.h"

#include "layouts/pictures.h"
#include "main/dialogkit.h"
#include "platform/look.h"

#include <QIcon>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

const QChar ideographicSpace(0x3000);

// Each indent step is one full-width ideographic space, put before the text.
QString indented(int indent, const char* text)
{
    return QString(indent, ideographicSpace) + QString::fromUtf8(text);
}

// The frame of the three recording choices: 26 full-width characters between
// the borders of each line.
QStringList recordingFrame()
{
    const auto filled = [](const char* text, int before) {
        QString inside = QString(before, ideographicSpace) + QString::fromUtf8(text);
        // Pads every inner line to exactly 26 characters, so both side borders land in the same
        // column; for example "個人のフロッピーなどに" is 11 characters after 14 spaces, 25 in all, and gets
        // one more space.
        return inside + QString(26 - inside.size(), ideographicSpace);
    };
    const QStringList inside = {
        filled("・成績を記録しない－－－－－タイムを記録しません", 0),
        filled("", 0),
        filled("・フロッピーに記録をする－－フロッピーに記録をします", 0),
        filled("個人のフロッピーなどに", 14),
        filled("記録をするなど。", 14),
        filled("", 0),
        filled("・成績表を選んで記録する－－下から成績表を選択します", 0),
        filled("", 0),
    };
    // The top and bottom rules are as wide as the padded inner lines, and every frame line starts
    // with one ideographic space, making 29 characters each.
    const QString rule = QString(26, QChar(0x2501));  // ━
    QStringList lines;
    lines << QString(ideographicSpace) + QChar(0x250F) + rule + QChar(0x2513);  // ┏ ┓
    for (const QString& text : inside)
        lines << QString(ideographicSpace) + QChar(0x2503) + text + QChar(0x2503);  // ┃
    lines << QString(ideographicSpace) + QChar(0x2517) + rule + QChar(0x251B);  // ┗ ┛
    return lines;
}

} // namespace

QStringList ThelpDlg::usageLines()
{
    QStringList lines;
    const auto add = [&lines](int indent, const char* text) { lines << indented(indent, text); };
    const auto blank = [&lines](int count) {
        for (int i = 0; i < count; ++i)
            lines << QString();
    };

    add(0, "【ポコタンさんの使い方】");
    blank(2);
    add(0, "Ⅰ．「１００マス計算」→「はじめる」をクリックします。");
    blank(1);
    add(0, "Ⅱ．記録をするかしないかを選択します。");
    // Splices in the whole frame, ten lines: top rule, eight inner lines, bottom rule.
    lines << recordingFrame();
    // Unlike blank(), this adds a line of two ideographic spaces rather than an empty one.
    add(2, "");
    add(2, "成績表がない場合は新しく作る必要があります。");
    add(2, "成績表の名前は特にきまりはありませんが、個人の名前など");
    add(2, "を入力するとよいでしょう。");
    blank(1);
    add(2, "フロッピーの場合は成績表の名前を作る必要がありませんが、");
    add(2, "１００マス計算をする人によってフロッピーを使い分けてく");
    add(2, "ださい");
    blank(1);
    add(0, "Ⅲ．「たし算」「ひき算」「かけ算」を選択します。");
    blank(1);
    add(0, "Ⅳ．好みのタイプを選択します。");
    blank(1);
    add(0, "Ⅴ．マスのサイズを選択します。");
    blank(1);
    add(0, "Ⅵ．これでよければ、深呼吸して「計算スタート」をクリックする。");
    blank(1);
    add(0, "Ⅶ．入力方法");
    blank(1);
    add(1, "［入力マスの選択］");
    add(2, "スタート直後は、一番左上のマスがオレンジになっています。");
    add(2, "オレンジのマスに答えを入力します。");
    add(2, "できるマスからうめていきたいという場合は、そのマスを、");
    add(2, "クリックするか、矢印キーで移動させてください。");
    blank(1);
    add(1, "［数値の入力］");
    add(2, "基本的にはキーボードで入力します。");
    add(2, "また画面右下のテンキーで数値を入力することもできます。");
    blank(1);
    add(1, "［正解判定］");
    add(2, "数値入力後は、Enterキーを押すか、画面のＯＫボタンを");
    add(2, "クリックします。");
    add(2, "正しければ、入力した数値が赤くなります。");
    add(2, "間違っている場合は、数値が消され入力し直します。");
    add(2, "正しかった場合、自動的にオレンジのマスが移動します。");
    add(2, "任意のマスに移動したいときは、数値入力後Enterキーや");
    add(2, "ＯＫボタンを押さずに、矢印キーやマウスで移動します。");
    blank(1);
    add(2, "一番最後のマスを入力した後は、必ずEnterキーかＯＫボタン");
    add(2, "を押します。");
    blank(1);
    add(0, "Ⅷ．成績の記録");
    blank(1);
    add(2, "「フロッピーに記録する」「成績表を選んで記録する」を");
    add(2, "選択した際は、自動的に記録されます。");
    add(2, "「記録しない」を選択した際は、記録されません。");
    blank(3);
    add(2, "★★★★★★★★★★ユーザーの方へ★★★★★★★★★★");
    blank(1);
    add(2, "まだまだ、「ポコタンさん」は改良の余地があります。");
    add(2, "バージョンアップを希望される方は、お知らせのE-mailを");
    add(2, "送信しますので、下記のアドレスまでご連絡ください。");
    add(2, "もちろん、バージョンアップのお知らせは無料です。");
    add(2, "また不具合等がありましたら、下記のアドレスまでお知らせ");
    add(2, "ください。");
    blank(1);
    add(2, "");
    add(2, "ご連絡先：ルミナード開発チーム　support@example.invalid");
    blank(1);
    // A rule of 58 ASCII hyphens separates the notice from the closing lines.
    lines << QString(58, u'-');
    blank(1);
    add(0, "作成：ルミナード開発チーム");
    add(0, "E-mail：support@example.invalid");
    blank(6);
    // The text ends on a line holding one space, after six empty lines.
    lines << QStringLiteral(" ");
    return lines;
}

ThelpDlg::ThelpDlg(QWidget* parent)
    : QDialog(parent)
{
    // Runs before the window icon is read from the ":/layouts" resource path two lines below.
    layouts::registerPictures();
    dialogkit::frame(this, "helpDlg", QStringLiteral("ポコタンさんの使い方"), 590, 545);
    setWindowIcon(QIcon(QStringLiteral(":/layouts/icon.png")));
    const QFont gothic = platform::font(QStringLiteral("ＭＳ ゴシック"), 12);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 8, 409, 529);
    Memo1->setFont(gothic);
    Memo1->setReadOnly(true);
    // Being read-only and without focus, the box cannot be typed in, and the close button takes
    // the focus at the end.
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With no horizontal bar, lines wider than the box wrap under the editor's default
    // widget-width wrapping.
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setPlainText(usageLines().join(u'\n'));

    OKBtn = dialogkit::button(this, "OKBtn", QStringLiteral("とじる"), {508, 512, 75, 25});
    OKBtn->setFont(gothic);
    // As the default button, the close button also answers Enter.
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    OKBtn->setFocus();
}

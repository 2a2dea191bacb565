/*
 * Builds the record dialog and keeps its controls in step with the three recording radios: only
 * the sheet radio enables the sheet list and the new-sheet button and shows the red hint, and it
 * disables OK while no sheet is selected. The new-sheet button asks for a name through
 * `createdlg`, refuses names that are not plain or that already exist, creates the empty sheet
 * through `memo1`, lists the folder again and selects the new entry. After the dialog closes,
 * recording and selectedSheet read the choice.
 */
#include "main/kirokudlg.h"

#include "main/createdlg.h"
#include "main/dialogkit.h"
#include "main/records.h"
#include "platform/dialogs.h"
#include "platform/look.h"
#include "platform/messages.h"
#include "platform/rtl.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

const QString Tkirokudlg::refusedNameText = QStringLiteral("この名前では成績表を作れませんでした");
const QString Tkirokudlg::existingNameText = QStringLiteral("同じ名前の成績表があるので作れませんでした");

Tkirokudlg::Tkirokudlg(records::RecordBuffer& memo1, Tcreatedlg* createdlg, const QString& sheetFolder,
                       QWidget* parent)
    : QDialog(parent), memo1(memo1), createdlg(createdlg), sheetFolder(sheetFolder)
{
    const QString pgothic = QStringLiteral("ＭＳ Ｐゴシック");
    dialogkit::frame(this, "kirokudlg", QStringLiteral("成績は記録はどうしますか？"), 392, 253);

    Bevel1 = dialogkit::bevel(this, "Bevel1", {8, 8, 305, 241});
    OKBtn = dialogkit::button(this, "OKBtn", QStringLiteral("OK"), {320, 8, 63, 25});
    CancelBtn = dialogkit::button(this, "CancelBtn", QStringLiteral("キャンセル"), {320, 38, 63, 25});
    dialogkit::okCancel(this, OKBtn, CancelBtn);

    const QFont radioFont = platform::font(pgothic, 19);
    kiroku0 = dialogkit::radio(this, "kiroku0", QStringLiteral("成績を記録しない"), {24, 40, 217, 17}, radioFont);
    kiroku1 = dialogkit::radio(this, "kiroku1", QStringLiteral("フロッピーに記録をする"), {24, 88, 233, 17}, radioFont);
    kiroku2 = dialogkit::radio(this, "kiroku2", QStringLiteral("下の成績表から選んで記録する"), {24, 136, 281, 17},
                               radioFont);
    // Checked before any handler is connected, so kiroku0Click does not run here; the disabled
    // list and button and the hidden hint set below give the same start state by hand.
    kiroku0->setChecked(true);

    kirokucombo = new QComboBox(this);
    kirokucombo->setObjectName(QStringLiteral("kirokucombo"));
    kirokucombo->setEditable(false);
    kirokucombo->setGeometry(40, 176, 241, 23);
    kirokucombo->setFont(platform::font(pgothic, 15));
    kirokucombo->setMaxVisibleItems(10);
    kirokucombo->setEnabled(false);

    newseiseki = dialogkit::button(this, "newseiseki", QStringLiteral("成績表がないので新しく成績表を作る"),
                                   {40, 208, 241, 25});
    newseiseki->setFont(platform::font(pgothic, 13));
    newseiseki->setEnabled(false);

    Label7 = dialogkit::label(this, "Label7", QStringLiteral("ここをおす！↓"), {195, 160, 85, 12},
                              platform::font(pgothic, 12, true));
    platform::setTextColour(Label7, platform::clRed);
    Label7->hide();

    // The readings set above the kanji of the radio captions.
    const QFont readingFont = platform::font(pgothic, 11);
    const QString kiroku = QStringLiteral("き　ろく");
    Label2 = dialogkit::label(this, "Label2", QStringLiteral("せいせき"), {44, 28, 41, 11}, readingFont);
    Label1 = dialogkit::label(this, "Label1", kiroku, {100, 28, 31, 11}, readingFont);
    Label4 = dialogkit::label(this, "Label4", kiroku, {148, 76, 31, 11}, readingFont);
    Label3 = dialogkit::label(this, "Label3", QStringLiteral("せいせきひょう"), {76, 124, 68, 11}, readingFont);
    Label5 = dialogkit::label(this, "Label5", QStringLiteral("えら"), {176, 124, 19, 11}, readingFont);
    Label6 = dialogkit::label(this, "Label6", kiroku, {232, 124, 31, 11}, readingFont);

    dialogkit::tabChain({OKBtn, CancelBtn, kiroku0, kiroku1, kiroku2, kirokucombo, newseiseki});
    OKBtn->setFocus();

    // Each radio runs its handler only on becoming checked; the radio losing its check also emits
    // toggled, with false, and that is ignored.
    const auto onChecked = [this](QRadioButton* radio, void (Tkirokudlg::*handler)()) {
        connect(radio, &QRadioButton::toggled, this, [this, handler](bool checked) {
            if (checked)
                platform::guarded([this, handler] { (this->*handler)(); });
        });
    };
    onChecked(kiroku0, &Tkirokudlg::kiroku0Click);
    onChecked(kiroku1, &Tkirokudlg::kiroku1Click);
    onChecked(kiroku2, &Tkirokudlg::kiroku2Click);
    connect(newseiseki, &QPushButton::clicked, this, [this] { platform::guarded([this] { newseisekiClick(); }); });

    // Runs last, once the list it fills exists.
    FormCreate();
}

void Tkirokudlg::FormCreate()
{
    listSheets();
}

void Tkirokudlg::listSheets()
{
    kirokucombo->clear();
    kirokucombo->addItems(records::listGradeSheets(sheetFolder));
    // A combo box selects its first entry when it gets one; the list starts
    // with none selected.
    kirokucombo->setCurrentIndex(-1);
}

void Tkirokudlg::kiroku0Click()
{
    kirokucombo->setEnabled(false);
    newseiseki->setEnabled(false);
    Label7->hide();
    OKBtn->setEnabled(true);
}

void Tkirokudlg::kiroku1Click()
{
    kiroku0Click();
}

void Tkirokudlg::kiroku2Click()
{
    kirokucombo->setEnabled(true);
    newseiseki->setEnabled(true);
    Label7->show();
    // OK stays enabled when an entry is already selected, for example after a new sheet was made
    // and selected.
    if (kirokucombo->currentIndex() < 0)
        OKBtn->setEnabled(false);
}

void Tkirokudlg::newseisekiClick()
{
    // Without a name dialog the button does nothing.
    if (!createdlg)
        return;
    // Resets the name field to the prompt text at each opening, so a name typed earlier is not
    // reused.
    createdlg->Edit1->setText(Tcreatedlg::prompt);
    if (platform::showModal(createdlg) != platform::mrOk)
        return;

    // The name is taken as typed; only a plain file name can name a sheet.
    const QString name = createdlg->Edit1->text();
    if (!records::isPlainSheetName(name)) {
        platform::inform(this, refusedNameText);
        return;
    }
    const QString path = records::sheetPath(sheetFolder, name);
    // An existing sheet is never overwritten with empty entries.
    if (rtl::FileExists(path)) {
        platform::inform(this, existingNameText);
        return;
    }

    kirokucombo->clear();
    // Without a sheet folder the sheet is reported by its file name.
    memo1.createEmpty(path, path.isEmpty() ? records::sheetFileName(name) : path);
    kirokucombo->setCurrentIndex(-1);
    // Lists the folder again so that the new sheet appears among the others.
    listSheets();
    // The name must match an entry exactly, letter case included; when the new sheet is not
    // listed, nothing is selected and OK keeps its state.
    const int found = kirokucombo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0) {
        kirokucombo->setCurrentIndex(found);
        OKBtn->setEnabled(true);
    }
}

void Tkirokudlg::preselect()
{
    // An entry with empty text, such as the one a file named ".txt" gives, is not preselected.
    const bool firstNamed = kirokucombo->count() > 0 && !kirokucombo->itemText(0).isEmpty();
    kirokucombo->setCurrentIndex(firstNamed ? 0 : -1);
}

Tkirokudlg::Recording Tkirokudlg::recording() const
{
    // The floppy radio is tested first; with neither kiroku1 nor kiroku2 checked, the answer is
    // none.
    if (kiroku1->isChecked())
        return Recording::floppy;
    return kiroku2->isChecked() ? Recording::sheet : Recording::none;
}

QString Tkirokudlg::selectedSheet() const
{
    return kirokucombo->currentIndex() < 0 ? QString() : kirokucombo->currentText();
}

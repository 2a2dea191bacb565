// The handlers of the answer cells, one rule over the cell number bound to
// every cell: the cross highlight on entry, the leave check on exit, the
// arrow moves on key-down and the judgement on Enter.

#include "grid/cellrules.h"
#include "main/form1.h"
#include "platform/keycodes.h"
#include "platform/look.h"
#include "platform/mediaplayer.h"
#include "platform/sanumedit.h"

#include <QLabel>

#include <optional>

using namespace platform;

namespace {

const QColor crossYellow = bgr(0x9BFFFF);
const QColor activeOrange = bgr(0x4080FF);

// The direction of an arrow key's code; none for any other key.
std::optional<grid::Direction> arrowDirection(int code)
{
    switch (code) {
    case vk::left: return grid::Direction::left;
    case vk::up: return grid::Direction::up;
    case vk::right: return grid::Direction::right;
    case vk::down: return grid::Direction::down;
    default: return std::nullopt;
    }
}

} // namespace

void TForm1::EEnter(int n)
{
    setBackground(lue[grid::columnOf(n)], clNavy);
    setBackground(lyoko[grid::rowOf(n)], clNavy);
    for (int m : grid::crossCells(n))
        E[m]->setColor(crossYellow);
    E[n]->setColor(activeOrange);
}

void TForm1::EExit(int n)
{
    TSaNumEdit* cell = E[n];
    const QString text = cell->Text();
    if (!text.isEmpty()) {
        if (grid::isRightAnswer(text, kotae[n])) {
            goodMP->Play();
            cell->SetEnabled(false);
        } else {
            badMP->Play();
            cell->SetText(QString());
        }
    }
    // Undo the cross highlight, whatever the outcome.
    setBackground(lue[grid::columnOf(n)], clBlack);
    setBackground(lyoko[grid::rowOf(n)], clBlack);
    for (int m : grid::crossCells(n))
        E[m]->setColor(clWindow());
    cell->setColor(clWindow());
}

void TForm1::EKeyDown(int n, int& key, Qt::KeyboardModifiers)
{
    const std::optional<grid::Direction> direction = arrowDirection(key);
    if (!direction)
        return;
    const int target = grid::arrowTarget(n, *direction, [this](int m) { return E[m]->Enabled(); });
    if (target)
        E[target]->SetFocus();
}

void TForm1::EKeyPress(int n, char& key)
{
    if (key != ascii::enter)
        return;
    judgeActiveCell(n);
    key = 0;
}

void TForm1::judgeActiveCell(int n)
{
    TSaNumEdit* cell = E[n];
    if (!grid::isRightAnswer(cell->Text(), kotae[n])) {
        badMP->Play();
        cell->SetText(QString());
        return;
    }
    // Disabling the focused cell moves the focus to the window and runs the
    // cell's leave check, which plays "good.wav" and undoes its cross.
    cell->SetEnabled(false);
    const int next = grid::nextOpenCell(n, [this](int m) { return E[m]->Enabled(); });
    if (next)
        E[next]->SetFocus();
    else
        goalbtnClick();
}

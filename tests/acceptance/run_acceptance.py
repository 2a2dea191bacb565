#!/usr/bin/env python3
"""Acceptance suite: the real drill program played as a pupil plays it, on a
private X screen, through real keys, typing and mouse clicks.

    run_acceptance.py --program build/hyakumasu --sounds sounds [--artifacts DIR] [--only 1,3] [--keep]

Prints one line per scenario and ends with "N passed, M failed". Exit status
0 when all passed, 1 when any failed, 77 when the X tools are missing.
Screenshots, program logs and the record files written are kept in the
artifacts folder (default: ./acceptance-artifacts).
"""

import argparse
from collections import Counter
import datetime
import os
import re
import shutil
import signal
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from xpupil import (CROSS_YELLOW, GREEN, MAIN_TITLE, ORANGE, WHITE, YELLOW, Display, Failure,  # noqa: E402
                    Program, Skip, check, near, required_tools)

RECORD_DIALOG = "成績は記録はどうしますか？"
NAME_DIALOG = "成績表の名前を入力してください"
OPERATION_DIALOG = "どの計算にしますか？"
TYPE_DIALOG = "タイプをきめましょう！"
SIZE_DIALOG = "マスの数を決めましょう！"
READY_DIALOG = "Ａｒｅ　ｙｏｕ　ｒｅａｄｙ？"
USAGE_DIALOG = "ポコタンさんの使い方"
CONFIRM_BOX = "確認"
INFO_BOX = "情報"

MARK = b"\x81\x9f"           # "◆" in Shift-JIS
EMPTY_ENTRY = MARK + MARK
FURTHER_LINES = [b"", b" ", b" "]

# The files a run writes in the artifacts folder: the X server's and the
# window manager's logs, and each scenario's (tag sN) program log,
# screenshots and record files.
ARTIFACT_NAME = re.compile(r"xvfb\.log|openbox\.log|s\d+-(program\.log|\d\d-.*\.png|taro\.txt|100dozi\.txt)")

# The on-screen keypad: the panel's place in the client area and each key's
# place and size inside the panel.
PANEL = (680, 8)
DIGIT_KEYS = {7: (16, 376), 8: (80, 376), 9: (144, 376), 4: (16, 440), 5: (80, 440), 6: (144, 440),
              1: (16, 504), 2: (80, 504), 3: (144, 504), 0: (16, 568)}
KEY_SIZE = 57
OK_KEY = (208, 376, 81, 249)


class Drill:
    """What a pupil knows of a problem type before the numbers show: the
    range of the top numbers, that of the left numbers (each side draws
    distinct numbers) and the operation."""

    def __init__(self, tops, lefts, subtract=False):
        self.tops, self.lefts = list(tops), list(lefts)
        self.apply = (lambda t, l: t - l) if subtract else (lambda t, l: t + l)

    def candidates(self, r, c, known):
        """Possible answers of cell (r, c) in the first row or column, the
        likeliest first, given the answers known so far ((r, c) -> answer):
        each top number of column 1 and left number of row 1 that explains
        every known answer with distinct numbers in range votes for the
        answers it leaves possible."""
        row1 = [v for (rr, _), v in known.items() if rr == 1]
        col1 = [v for (_, cc), v in known.items() if cc == 1]
        votes = Counter()
        for t1 in self.tops:
            for l1 in self.lefts:
                if (1, 1) in known and self.apply(t1, l1) != known[1, 1]:
                    continue
                tops = [t for t in self.tops if self.apply(t, l1) in row1]
                lefts = [l for l in self.lefts if self.apply(t1, l) in col1]
                if len(tops) != len(row1) or len(lefts) != len(col1):
                    continue
                if r == 1 and c == 1:
                    votes[self.apply(t1, l1)] += 1
                elif r == 1:
                    votes.update(self.apply(t, l1) for t in self.tops if t not in tops)
                else:
                    votes.update(self.apply(t1, l) for l in self.lefts if l not in lefts)
        return [v for v, _ in sorted(votes.items(), key=lambda kv: (-kv[1], kv[0]))]


ADDITION_1 = Drill(range(0, 10), range(0, 10))                  # １けた＋１けた
SUBTRACTION_1 = Drill(range(10, 20), range(0, 10), subtract=True)  # １□－１けた


class Pupil:
    """The suite's hands and eyes on one program start."""

    def __init__(self, display, args, workroot, artifacts, tag):
        self.d = display
        self.args, self.workroot = args, workroot
        self.artifacts = artifacts
        self.tag = tag
        self.shots = 0
        self.p = None
        self.start()

    def start(self, ignored_signals=()):
        """Starts the program afresh (ending the one running), with the given
        signals ignored from the start, as nohup or a shell leaves them."""
        if self.p is not None:
            self.p.stop()
        self.p = Program(self.d, self.args.program, self.args.sounds, self.workroot,
                         os.path.join(self.artifacts, f"{self.tag}-program.log"), ignored_signals)
        try:
            self.p.wait_ready()
        except BaseException:
            self.p.stop()
            raise

    # -- windows

    def alive(self):
        check(self.p.running(), f"the program ended unexpectedly (status {self.p.proc.returncode})")

    def wait(self, title, timeout=15):
        """The window of this title is up and has the focus."""
        self.alive()
        self.d.wait_active(title, timeout)
        self.alive()

    def wait_idle(self):
        """Only the main window is up, and it has the focus."""
        for title in (RECORD_DIALOG, OPERATION_DIALOG, TYPE_DIALOG, SIZE_DIALOG, READY_DIALOG,
                      CONFIRM_BOX, INFO_BOX):
            self.d.wait_gone(title, 5)
        self.wait(MAIN_TITLE)

    def key(self, *keys):
        self.alive()
        self.d.key(*keys)

    def shot(self, what):
        """A full screenshot kept as an artifact; returns it for checks."""
        self.shots += 1
        image = self.d.grab()
        image.save_png(os.path.join(self.artifacts, f"{self.tag}-{self.shots:02d}-{what}.png"))
        return image

    # -- the grid

    def cell_rect(self, n):
        r, c = (n - 1) // 10 + 1, (n - 1) % 10 + 1
        x, y = self.p.at(104 + 56 * (c - 1), 96 + 56 * (r - 1))
        return x, y, 49, 49

    def cell_look(self, n):
        """(background, text shown) of answer cell n: the background from the
        four inner corners, text when dark pixels stand in several columns
        inside the cell."""
        x, y, w, h = self.cell_rect(n)
        img = self.d.grab(x, y, w, h)
        corners = [img.at(x + dx, y + dy) for dx, dy in ((6, 6), (42, 6), (6, 42), (42, 42))]
        background = "other"
        for name, colour in (("orange", ORANGE), ("white", WHITE), ("cross", CROSS_YELLOW), ("green", GREEN)):
            if sum(near(c, colour) for c in corners) >= 3:
                background = name
                break
        dark_columns = sum(1 for xx in range(x + 5, x + 44)
                           if any(sum(img.at(xx, yy)) < 300 for yy in range(y + 5, y + 44)))
        return background, dark_columns >= 2

    def wait_cell(self, n, predicate, what, timeout=5):
        last = [None]

        def test():
            last[0] = self.cell_look(n)
            return predicate(*last[0])
        try:
            return self.d.poll(test, timeout, "")
        except Failure:
            raise Failure(f"cell {n}: {what} (it shows {last[0]})")

    # -- answers

    def enter_by_keys(self, value):
        self.d.type(str(value))

    def confirm_by_keys(self):
        self.d.xdotool("key", "Return")

    def key_centre(self, left, top, width, height, offset=0):
        return self.p.at(PANEL[0] + left + width // 2 + offset, PANEL[1] + top + height // 2 + offset)

    def enter_by_mouse(self, value):
        previous = None
        for i, ch in enumerate(str(value)):
            digit = int(ch)
            # Two clicks on one spot in quick succession would make a double
            # click; a repeated digit is clicked a little beside the first.
            offset = 12 if digit == previous else 0
            left, top = DIGIT_KEYS[digit]
            self.d.click(*self.key_centre(left, top, KEY_SIZE, KEY_SIZE, offset if i % 2 else -offset))
            previous = digit

    def confirm_by_mouse(self):
        self.d.click(*self.key_centre(*OK_KEY))

    def try_answer(self, n, value, next_cell, by_mouse):
        """Enter value into the focused cell n and confirm it; True when it
        was right (the focus left the cell for next_cell), False when the
        cell was wiped and kept the focus."""
        (self.enter_by_mouse if by_mouse else self.enter_by_keys)(value)
        self.wait_cell(n, lambda bg, text: bg == "orange" and text, f"the answer {value} did not show")
        (self.confirm_by_mouse if by_mouse else self.confirm_by_keys)()
        verdict = self.wait_cell(
            n, lambda bg, text: "right" if bg != "orange" else ("wrong" if not text else None),
            f"no judgement of {value}")
        if verdict == "right" and next_cell:
            self.wait_cell(next_cell, lambda bg, text: bg == "orange", "did not take the focus")
        return verdict == "right"

    def solve(self, side, drill, by_mouse=False, stop_after=None):
        """Solve the side x side grid cell by cell in the order the focus
        moves. Only the first row and column are found by trying; every
        other answer follows from them, since top and left numbers are
        added or subtracted: a(r,c) = a(1,c) + a(r,1) - a(1,1). Returns the
        number of tries."""
        order = [10 * (r - 1) + c for r in range(1, side + 1) for c in range(1, side + 1)]
        if stop_after:
            order = order[:stop_after]
        known = {}
        tries = 0
        for i, n in enumerate(order):
            self.alive()
            r, c = (n - 1) // 10 + 1, (n - 1) % 10 + 1
            self.wait_cell(n, lambda bg, text: bg == "orange", "does not have the focus")
            if r == 1 or c == 1:
                choices = drill.candidates(r, c, known)
            else:
                choices = [known[1, c] + known[r, 1] - known[1, 1]]
            next_cell = order[i + 1] if i + 1 < len(order) else None
            for value in choices:
                tries += 1
                if self.try_answer(n, value, next_cell, by_mouse):
                    known[r, c] = value
                    break
            else:
                raise Failure(f"cell {n}: none of {choices} was accepted")
        return tries

    # -- the finished screen

    def check_finished(self, shot):
        # The completion picture covers client (216,264)-(545,481).
        x0, y0 = self.p.at(216, 264)
        green, total = shot.count(x0, y0, 330, 218, lambda c: c == GREEN, step=3)
        plain, _ = shot.count(x0, y0, 330, 218, lambda c: c in (GREEN, WHITE), step=3)
        blue, _ = shot.count(x0, y0, 330, 218, lambda c: c[2] > 150 and c[0] < 100 and c[1] < 150, step=3)
        gold, _ = shot.count(x0, y0, 330, 218, lambda c: c[0] > 180 and c[1] > 110 and c[2] < 90, step=3)
        check(green < total * 0.02, f"completion picture missing: {green} of {total} sampled pixels are green")
        check(plain < total * 0.9, "completion picture missing: the area is plain green and white")
        check(blue > 50 and gold > 50, f"completion picture not recognised (blue {blue}, gold {gold} samples)")
        # The running time: yellow labels whose text blinks.
        check(shot.at(*self.p.at(690, 42)) == YELLOW, "the running-time label is not yellow")
        lx, ly = self.p.at(688, 40)
        states = set()
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline and len(states) < 2:
            img = self.d.grab(lx, ly, 290, 81)
            shown, _ = img.count(lx, ly, 290, 81, lambda c: not near(c, YELLOW, 40), step=2)
            states.add(shown > 40)
            time.sleep(0.12)
        check(states == {True, False}, "the final time does not blink")

    def close(self):
        self.p.stop()


# --------------------------------------------------------------------------
# Record files

def record_lines(path):
    check(os.path.isfile(path), f"{path} does not exist")
    with open(path, "rb") as f:
        data = f.read()
    check(data.endswith(b"\r\n"), f"{path} does not end with CR LF")
    lines = data[:-2].split(b"\r\n")
    check(not any(b"\r" in line or b"\n" in line for line in lines), f"{path} has a line end that is not CR LF")
    check(len(lines) == 203, f"{path} has {len(lines)} lines, not 203")
    check(lines[200:] == FURTHER_LINES, f"{path}: lines 200-202 are {lines[200:]!r}")
    return lines


def check_empty_record_file(path):
    lines = record_lines(path)
    bad = [i for i in range(200) if lines[i] != EMPTY_ENTRY]
    check(not bad, f"{path}: lines {bad[:5]} are not empty entries")


def check_run_line(line, wall_seconds, what):
    text = line.decode("cp932")
    parts = text.split("◆")
    check(len(parts) == 3 and parts[0] == "", f"{what} {text!r} is not ◆date◆seconds")
    date, secs = parts[1], parts[2]
    check(date != "", f"{what} has no date")
    today = datetime.date.today()
    numbers = {int(x) for x in re.findall(r"\d+", date)}
    # The short date format is the system's: its month may be a name.
    check(today.day in numbers and (today.year in numbers or today.year % 100 in numbers),
          f"{what}: date {date!r} is not today")
    check(re.fullmatch(r"0|[1-9][0-9]*", secs) is not None, f"{what}: time {secs!r} is not decimal seconds")
    check(int(secs) <= wall_seconds + 2, f"{what}: {secs} s for a run of {wall_seconds:.0f} s")
    return date, int(secs)


def files_in(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


# --------------------------------------------------------------------------
# Scenarios

def through_dialogs_to_size(u, operation_downs=0):
    """From the record dialog's OK to the size dialog: the operation (Down
    presses from addition) and type 1."""
    u.wait(OPERATION_DIALOG)
    if operation_downs:
        u.key("Tab", "Tab", *["Down"] * operation_downs)
    u.key("Return")
    u.wait(TYPE_DIALOG)
    u.key("Return")
    u.wait(SIZE_DIALOG)


def choose_size(u, ups):
    """In the size dialog (opening on 100 cells): Tab to the radio group,
    Up presses towards 25 cells, OK; the ready dialog comes up."""
    u.key("Tab", "Tab", *["Up"] * ups)
    u.key("Return")
    u.wait(READY_DIALOG)


def scenario_keyboard_run(u):
    """1: a run on 25 cells played with the keyboard, not recorded."""
    u.key("F5")
    u.wait(RECORD_DIALOG)
    u.key("Return")                       # 成績を記録しない
    through_dialogs_to_size(u)            # たし算, １けた＋１けた
    choose_size(u, 5)                     # ２５マス計算
    u.shot("ready")
    u.key("Return")
    u.wait_cell(1, lambda bg, text: bg == "orange", "does not have the focus when the run starts")
    u.shot("run-started")
    tries = u.solve(5, ADDITION_1)
    shot = u.shot("finished")
    u.check_finished(shot)
    check(os.path.isdir(u.p.sheet_folder), "no sheet folder \"date\" beside the program")
    check(files_in(u.p.sheet_folder) == [], f"a run not recorded wrote {files_in(u.p.sheet_folder)}")
    check(files_in(u.p.drive_a) == [], f"a run not recorded wrote {files_in(u.p.drive_a)} on drive A")
    return f"{tries} answers tried"


def scenario_recorded_run(u):
    """2: a new grade sheet, then a subtraction run on 25 cells played with
    the mouse on the on-screen keypad, recorded in the sheet."""
    u.key("F5")
    u.wait(RECORD_DIALOG)
    u.key("Tab", "Tab", "Down", "Down")   # 下の成績表から選んで記録する
    u.key("Tab", "Tab", "space")          # 成績表がないので新しく成績表を作る
    u.wait(NAME_DIALOG)
    u.d.type("taro")
    u.key("Return")
    u.wait(RECORD_DIALOG)
    sheet = os.path.join(u.p.sheet_folder, "taro.txt")
    check_empty_record_file(sheet)
    u.shot("new-sheet")
    # The new sheet's button keeps the focus (Enter would press it again):
    # Tab on to OK.
    u.key("Tab", "Return")
    through_dialogs_to_size(u, operation_downs=1)   # ひき算, １□－１けた
    choose_size(u, 5)
    u.key("Return")
    started = time.monotonic()
    u.wait_cell(1, lambda bg, text: bg == "orange", "does not have the focus when the run starts")
    tries = u.solve(5, SUBTRACTION_1, by_mouse=True)
    wall = time.monotonic() - started
    shot = u.shot("finished")
    u.check_finished(shot)
    lines = record_lines(sheet)
    shutil.copy2(sheet, os.path.join(u.artifacts, f"{u.tag}-taro.txt"))
    c = 6 * 7 + 0                          # subtraction type 1 at 25 cells
    others = [i for i in range(200) if i not in (c, 96 + c) and lines[i] != EMPTY_ENTRY]
    check(not others, f"lines {others[:5]} changed besides {c} and {96 + c}")
    date, secs = check_run_line(lines[c], wall, f"line {c}")
    check(lines[96 + c] == lines[c],
          f"best line {96 + c} {lines[96 + c]!r} differs from the first run's line {lines[c]!r}")
    check(files_in(u.p.drive_a) == [], "a grade-sheet run wrote on drive A")
    return f"{tries} clicks of OK, recorded {date} {secs} s"


def scenario_floppy(u):
    """3: floppy refused, then created at Start and left alone by Reset."""
    floppy = os.path.join(u.p.drive_a, "100dozi.txt")
    u.key("F5")
    u.wait(RECORD_DIALOG)
    u.key("Tab", "Tab", "Down")           # フロッピーに記録をする
    u.key("Return")
    u.wait(CONFIRM_BOX)
    u.shot("floppy-question")
    u.key("n")                            # いいえ(&N)
    u.wait(INFO_BOX)
    u.shot("insert-floppy")
    u.key("Return")
    u.wait_idle()
    check(files_in(u.p.drive_a) == [], f"refusing the floppy wrote {files_in(u.p.drive_a)}")

    u.key("F5")
    u.wait(RECORD_DIALOG)
    u.key("Return")                       # the floppy choice is kept
    u.wait(CONFIRM_BOX)
    u.key("y")                            # はい(&Y)
    u.wait(OPERATION_DIALOG)
    check_empty_record_file(floppy)
    before = (open(floppy, "rb").read(), os.stat(floppy).st_mtime_ns)
    u.key("Return")
    u.wait(TYPE_DIALOG)
    u.key("Return")
    u.wait(SIZE_DIALOG)
    choose_size(u, 4)                     # ３６マス計算
    u.key("Return")
    u.solve(6, ADDITION_1, stop_after=3)
    u.shot("three-cells-solved")
    u.key("F7")
    u.wait_cell(1, lambda bg, text: bg == "green", "still shown after Reset")
    u.shot("after-reset")
    after = (open(floppy, "rb").read(), os.stat(floppy).st_mtime_ns)
    check(after == before, "Reset changed 100dozi.txt")
    check_empty_record_file(floppy)
    shutil.copy2(floppy, os.path.join(u.artifacts, f"{u.tag}-100dozi.txt"))
    # Reset gave Start back.
    u.key("F5")
    u.wait(RECORD_DIALOG)
    u.key("Escape")
    u.wait_idle()
    return "no file after いいえ; empty file after はい, unchanged by Reset"


def scenario_cancels(u):
    """4: Esc in every dialog goes one step back."""
    u.key("F5")
    u.wait(RECORD_DIALOG)
    u.key("Escape")
    u.wait_idle()
    steps = [("Return", OPERATION_DIALOG), ("Escape", RECORD_DIALOG),
             ("Return", OPERATION_DIALOG), ("Return", TYPE_DIALOG), ("Escape", OPERATION_DIALOG),
             ("Return", TYPE_DIALOG), ("Return", SIZE_DIALOG), ("Escape", OPERATION_DIALOG),
             ("Return", TYPE_DIALOG), ("Return", SIZE_DIALOG), ("Return", READY_DIALOG)]
    u.key("F5")
    u.wait(RECORD_DIALOG)
    for key, title in steps:
        u.key(key)
        u.wait(title)
        if key == "Escape" and title == OPERATION_DIALOG:
            # Back at the operation dialog the grid is hidden again.
            u.wait_cell(1, lambda bg, text: bg == "green", "still shown after a Cancel")
    u.shot("ready-before-cancel")
    u.key("Escape")
    u.wait_idle()
    u.wait_cell(1, lambda bg, text: bg == "green", "still shown after the ready dialog's Cancel")
    u.shot("idle-after-cancel")
    u.key("F5")
    u.wait(RECORD_DIALOG)
    u.key("Escape")
    u.wait_idle()
    return f"{len(steps) + 3} dialog steps"


def count_preview(u, shot):
    """Side of the previewed grid: open cells and shown top numbers along row
    1, open cells and shown left numbers down column 1, all four must agree."""
    def run_length(points, colour):
        n = 0
        for p in points:
            if shot.at(*u.p.at(*p)) != colour:
                break
            n += 1
        rest = points[n:]
        if any(shot.at(*u.p.at(*p)) != GREEN for p in rest):
            return -1
        return n
    row = run_length([(104 + 56 * k + 8, 96 + 8) for k in range(10)], WHITE)
    column = run_length([(104 + 8, 96 + 56 * k + 8) for k in range(10)], WHITE)
    tops = run_length([(104 + 56 * k + 3, 40 + 3) for k in range(10)], (0, 0, 0))
    lefts = run_length([(48 + 3, 96 + 56 * k + 3) for k in range(10)], (0, 0, 0))
    return row, column, tops, lefts


def scenario_size_previews(u):
    """5: every size radio lays its grid out behind the size dialog."""
    u.key("F5")
    u.wait(RECORD_DIALOG)
    u.key("Return")
    through_dialogs_to_size(u)
    seen = []

    def expect(side):
        def test():
            return count_preview(u, u.d.grab()) == (side,) * 4
        try:
            u.d.poll(test, 5, "")
        except Failure:
            raise Failure(f"preview of {side}x{side}: row, column, top and left numbers show "
                          f"{count_preview(u, u.d.grab())}")
        u.shot(f"preview-{side * side}")
        seen.append(side * side)

    expect(10)
    u.key("Tab", "Tab")
    for side in (9, 8, 7, 6, 5):
        u.key("Up")
        expect(side)
    u.key("Down")
    expect(6)
    u.key("Escape")
    u.wait(OPERATION_DIALOG)
    u.wait_cell(1, lambda bg, text: bg == "green", "still shown after the size dialog's Cancel")
    u.key("Escape")
    u.wait(RECORD_DIALOG)
    u.key("Escape")
    u.wait_idle()
    return "previews " + ", ".join(map(str, seen))


def scenario_usage_and_quit(u):
    """6: F1 shows the usage dialog, Enter closes it; F10 ends the program."""
    u.key("F1")
    u.wait(USAGE_DIALOG)
    u.shot("usage")
    u.key("Return")
    u.d.wait_gone(USAGE_DIALOG)
    u.wait(MAIN_TITLE)
    u.key("F10")
    try:
        status = u.p.proc.wait(10)
    except Exception:
        raise Failure("F10 did not end the program within 10 s")
    check(status == 0, f"the program ended with status {status} after F10")
    return "exit status 0"


def scenario_centred_windows(u):
    """7: every window stands with its window-manager frame centred on the
    screen's work area, on its first showing as on its second: the main
    window at start-up (it is shown once) and each dialog each time it
    opens. The generation window is up only while the problems are drawn,
    too briefly to be measured here."""
    ax, ay, aw, ah = u.d.work_area()
    showings = Counter()

    def centred(title):
        windows = u.d.visible_windows(title)
        check(len(windows) == 1, f"{len(windows)} windows \"{title}\" are up")
        frame = u.d.frame(windows[0])
        check(frame is not None, f"\"{title}\" has no frame extents")
        x, y, w, h = frame
        dx, dy = x + w / 2 - (ax + aw / 2), y + h / 2 - (ay + ah / 2)
        check(abs(dx) <= 2 and abs(dy) <= 2,
              f"showing {showings[title]} of \"{title}\": its frame {w}x{h}+{x}+{y} has its centre "
              f"{dx:+.1f}, {dy:+.1f} px off the work area's")

    showings[MAIN_TITLE] += 1
    centred(MAIN_TITLE)
    steps = [("F5", RECORD_DIALOG), ("Return", OPERATION_DIALOG), ("Escape", RECORD_DIALOG),
             ("Return", OPERATION_DIALOG), ("Return", TYPE_DIALOG), ("Escape", OPERATION_DIALOG),
             ("Return", TYPE_DIALOG), ("Return", SIZE_DIALOG), ("Escape", OPERATION_DIALOG),
             ("Return", TYPE_DIALOG), ("Return", SIZE_DIALOG), ("Return", READY_DIALOG), ("Escape", MAIN_TITLE),
             ("F5", RECORD_DIALOG), ("Return", OPERATION_DIALOG), ("Return", TYPE_DIALOG),
             ("Return", SIZE_DIALOG), ("Return", READY_DIALOG), ("Escape", MAIN_TITLE),
             # The sheet-name dialog opens over the record dialog, from its
             # new-sheet button, which keeps the focus when it closes.
             ("F5", RECORD_DIALOG), ("Tab Tab Down Down Tab Tab space", NAME_DIALOG), ("Escape", RECORD_DIALOG),
             ("space", NAME_DIALOG), ("Escape", RECORD_DIALOG), ("Escape", MAIN_TITLE)]
    for keys, title in steps:
        opens = not u.d.visible_windows(title)
        u.key(*keys.split())
        u.wait(title)
        showings[title] += opens
        centred(title)
        if showings[title] == 1 and opens:
            u.shot("first-showing")
    dialogs = (RECORD_DIALOG, NAME_DIALOG, OPERATION_DIALOG, TYPE_DIALOG, SIZE_DIALOG, READY_DIALOG)
    check(all(showings[t] >= 2 for t in dialogs), f"not every dialog opened twice: {dict(showings)}")
    return ", ".join(f"{n} x {t}" for t, n in showings.items())


def scenario_ignored_signals(u):
    """8: signals that the program was started ignoring stay ignored: under
    nohup (SIGHUP), or as a background job of a shell without job control
    (SIGINT, SIGQUIT), they leave it running and usable; SIGTERM still ends
    it."""
    ignored = (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT)
    u.start(ignored_signals=ignored)
    for s in ignored:
        os.kill(u.p.proc.pid, s)
    time.sleep(1)
    u.alive()
    u.key("F5")
    u.wait(RECORD_DIALOG)
    u.shot("record-dialog-after-signals")
    u.key("Escape")
    u.wait_idle()
    os.kill(u.p.proc.pid, signal.SIGTERM)
    try:
        status = u.p.proc.wait(10)
    except Exception:
        raise Failure("SIGTERM did not end the program within 10 s")
    check(status == -signal.SIGTERM, f"the program ended with status {status} after SIGTERM")
    return "SIGHUP, SIGINT and SIGQUIT ignored; ended by SIGTERM"


SCENARIOS = [
    (1, "keyboard run without recording", scenario_keyboard_run),
    (2, "recorded run in a new grade sheet", scenario_recorded_run),
    (3, "floppy refused, then created and kept through Reset", scenario_floppy),
    (4, "cancel at every dialog", scenario_cancels),
    (5, "size previews of all six sizes", scenario_size_previews),
    (6, "usage dialog and quit", scenario_usage_and_quit),
    (7, "windows centred with their frames on first and second showing", scenario_centred_windows),
    (8, "signals ignored at start stay ignored", scenario_ignored_signals),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the built hyakumasu program")
    parser.add_argument("--sounds", required=True, help="folder holding good.wav, bad.wav and End.mid")
    parser.add_argument("--artifacts", default=os.path.join(os.getcwd(), "acceptance-artifacts"))
    parser.add_argument("--only", default="", help="comma-separated scenario numbers")
    parser.add_argument("--keep", action="store_true", help="keep the program folders")
    args = parser.parse_args()

    try:
        required_tools()
    except Skip as e:
        print(f"acceptance: skipped: {e}", flush=True)
        return 77
    args.program = os.path.abspath(args.program)
    args.sounds = os.path.abspath(args.sounds)
    if not os.access(args.program, os.X_OK):
        print(f"acceptance: no program at {args.program}")
        return 1
    for name in ("good.wav", "bad.wav", "End.mid"):
        if not os.path.isfile(os.path.join(args.sounds, name)):
            print(f"acceptance: {name} missing in {args.sounds}")
            return 1
    only = {int(x) for x in args.only.split(",") if x.strip()}
    # A test runner's timeout stops the suite with SIGTERM: leave through the
    # clean-up below, which ends the program, openbox and Xvfb.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    # The files of an earlier run go; any other file in the folder stays.
    os.makedirs(args.artifacts, exist_ok=True)
    for name in os.listdir(args.artifacts):
        path = os.path.join(args.artifacts, name)
        if ARTIFACT_NAME.fullmatch(name) and os.path.isfile(path):
            os.remove(path)
    workroot = tempfile.mkdtemp(prefix="hyakumasu-acceptance-")

    display = Display(args.artifacts)
    passed = failed = 0
    began = time.monotonic()
    try:
        try:
            display.start()
        except Skip as e:
            print(f"acceptance: skipped: {e}", flush=True)
            return 77
        except Failure as e:
            print(f"acceptance: {e}")
            print("0 passed, 1 failed")
            return 1
        print(f"acceptance: X display :{display.number}", flush=True)
        for number, title, scenario in SCENARIOS:
            if only and number not in only:
                continue
            t0 = time.monotonic()
            pupil = None
            try:
                pupil = Pupil(display, args, workroot, args.artifacts, f"s{number}")
                detail = scenario(pupil)
                passed += 1
                print(f"PASS scenario {number}: {title} ({detail}; {time.monotonic() - t0:.1f} s)", flush=True)
            except Failure as e:
                failed += 1
                if pupil is not None:
                    try:
                        pupil.shot("failure")
                    except Exception:
                        pass
                print(f"FAIL scenario {number}: {title}: {e} ({time.monotonic() - t0:.1f} s)", flush=True)
            except Exception:
                failed += 1
                print(f"FAIL scenario {number}: {title}: suite error", flush=True)
                traceback.print_exc(file=sys.stdout)
            finally:
                if pupil is not None:
                    pupil.close()
    finally:
        display.stop()
        if args.keep:
            print(f"acceptance: program folders kept in {workroot}")
        else:
            shutil.rmtree(workroot, ignore_errors=True)

    print(f"acceptance: {time.monotonic() - began:.1f} s; artifacts in {args.artifacts}:")
    for name in sorted(os.listdir(args.artifacts)):
        print(f"  {name}")
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())

/*
 * Binds references to a TForm1's drill state (record buffer, problem tables, grid counts, answers,
 * timer counts, best and previous times, sheet name and generation clock), so tests can read and
 * change those members of the form directly.
 */
#pragma once
// The main window's run state, which the tests read and set.

#include "main/form1.h"

struct TForm1RunState {
    explicit TForm1RunState(TForm1* form)
        : memo1(form->memo1)
        , problem(form->problem)
        , uekazu(form->uekazu)
        , yokokazu(form->yokokazu)
        , kotae(form->kotae)
        , keika(form->keika)
        , hun(form->hun)
        , byou(form->byou)
        , maetime(form->maetime)
        , besttime(form->besttime)
        , seisekiname(form->seisekiname)
        , generationClock(form->generationClock)
    {
    }
    records::RecordBuffer& memo1;
    problems::Tables& problem;
    std::array<std::int32_t, 11>& uekazu;
    std::array<std::int32_t, 11>& yokokazu;
    std::array<std::int32_t, 101>& kotae;
    std::int32_t& keika;
    std::int32_t& hun;
    std::int32_t& byou;
    std::int32_t& maetime;
    std::int32_t& besttime;
    QString& seisekiname;
    problems::Clock*& generationClock;
};

// The returned struct refers into form and stays usable only while that form lives.
inline TForm1RunState runState(TForm1* form)
{
    return TForm1RunState(form);
}

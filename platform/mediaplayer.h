#pragma once
// A sound player over SDL2_mixer. A WAV file plays on a mixer channel of its
// own, a MIDI file as the mixer's music. Play() returns at once; a sound that
// is still playing is not started again, one that has played to its end is
// wound back first. Stop() pauses where it is; Rewind() winds back to the
// start, so Play() after Stop() alone continues. Each WAV player holds a
// mixer channel of its own while it lives.
//
// Opening reads the file and checks it: a WAV file is decoded, a MIDI file's
// header is checked. The program's files may be opened ahead on a worker
// thread (SoundsOpenedAhead below). The synthesizer that plays a MIDI file,
// with its sound font, is built afterwards on a worker thread, started once
// the player's window has been painted for the first time (or by the first
// Play(), which waits for it); Rewind() of a song that has played builds it
// afresh the same way. Where no thread can be made, the files are opened and
// the synthesizer is built on the calling thread, when they are needed.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <future>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace platform {

// Opens the audio device once for the program. Throws EMediaError.
void openAudio();
void closeAudio();

// Sound files opened ahead on a worker thread while the program goes on:
// the worker loads the sound library, opens the audio device and opens the
// files, in this order, up to the first that cannot be opened. While this
// lives, a player that opens one of these files waits for the worker and
// takes what it found for the file: the sound, or the error its own opening
// would have thrown. What no player has taken is given up at the end. One at
// a time, on the main thread.
class SoundsOpenedAhead {
public:
    explicit SoundsOpenedAhead(const QStringList& fileNames);
    ~SoundsOpenedAhead();
    SoundsOpenedAhead(const SoundsOpenedAhead&) = delete;
    SoundsOpenedAhead& operator=(const SoundsOpenedAhead&) = delete;
};

} // namespace platform

class TMediaPlayer : public QObject {
    Q_OBJECT
public:
    explicit TMediaPlayer(QObject* parent = nullptr);
    ~TMediaPlayer() override;

    void setFileName(const QString& name) { m_fileName = name; }
    QString fileName() const { return m_fileName; }

    // Opens the file, looked up as given (a bare name: in the working folder).
    // Throws platform::EMediaError naming the file, with the reason after it.
    void Open();
    bool isOpen() const { return m_chunk || !m_midi.isEmpty(); }

    // Starts building a MIDI player's synthesizer on a worker thread (once).
    void Prepare();
    // True once a MIDI player's synthesizer is built; WAV players are always ready.
    bool prepared() const;

    void Play();
    void Stop();
    void Rewind();
    bool playing() const;

    // Every Play() request is reported here first (tests observe sounds).
    static void setPlayObserver(std::function<void(const TMediaPlayer&)> observer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Mix_Music* music(); // waits for the synthesizer
    bool startBuilding(Mix_Music* played); // false when no thread can be made

    QString m_fileName;
    Mix_Chunk* m_chunk = nullptr;
    int m_channel = -1;
    QByteArray m_midi; // the MIDI file as checked by Open()
    std::future<Mix_Music*> m_building;
    Mix_Music* m_music = nullptr;
    bool m_musicStarted = false; // the song has played since it was built
    bool m_paused = false;
};

#pragma once
// A sound player over SDL2_mixer. A WAV file plays on a mixer channel of its
// own, a MIDI file as the mixer's music. Play() returns at once; a sound that
// is still playing is not started again, one that has played to its end is
// wound back first. Stop() pauses where it is; Rewind() winds back to the
// start, so Play() after Stop() alone continues. Each WAV player holds a
// mixer channel of its own while it lives.
//
// A player plays the sound it is given: a file read and checked by
// platform::Sound, usually opened ahead on a worker thread by
// platform::SoundFiles. The synthesizer that plays a MIDI file, with its
// sound font, is built afterwards on a worker thread, started once the
// player's window has been painted for the first time (or by the first
// Play(), which waits for it); Rewind() of a song that has played builds it
// afresh the same way. Where no thread can be made, the files are opened and
// the synthesizer is built on the calling thread, when they are needed.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <future>
#include <vector>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace platform {

// A sound file read and checked, ready for its player: a WAV file decoded
// for the mixer, or a MIDI file's bytes. It owns what the mixer made of it.
class Sound {
public:
    Sound() = default;
    Sound(Sound&& other) noexcept;
    Sound& operator=(Sound&& other) noexcept;
    ~Sound();

    // Reads and checks the file, looked up as given (a bare name: in the
    // working folder), opening the audio device first (once). Throws
    // EMediaError naming the file, with the reason after it.
    static Sound open(const QString& fileName);

    QString fileName;
    Mix_Chunk* chunk = nullptr; // a WAV file
    QByteArray midi;            // a MIDI file
};

// The program's sound files, opened in order on a worker thread while the
// caller goes on: the worker loads the sound library, opens the audio device
// and opens the files, up to the first that cannot be opened. Where no thread
// can be made, take() opens them on the calling thread.
class SoundFiles {
public:
    explicit SoundFiles(const QStringList& fileNames);
    ~SoundFiles(); // waits for the worker
    SoundFiles(const SoundFiles&) = delete;
    SoundFiles& operator=(const SoundFiles&) = delete;

    // Waits for the worker and gives the sounds, one for each file, in order.
    // Throws the error of the first file that could not be opened.
    std::vector<Sound> take();

private:
    // The sounds opened, up to the first file that could not be, and its error.
    struct Opened {
        std::vector<Sound> sounds;
        std::exception_ptr error;
    };
    static Opened openAll(const QStringList& fileNames);

    QStringList m_fileNames;
    std::future<Opened> m_opening;
};

} // namespace platform

class TMediaPlayer : public QObject {
    Q_OBJECT
public:
    // A player of `sound`, named after its file.
    TMediaPlayer(platform::Sound sound, QObject* parent);
    ~TMediaPlayer() override;

    QString fileName() const { return m_fileName; }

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
    QByteArray m_midi; // a MIDI file's bytes
    std::future<Mix_Music*> m_building;
    Mix_Music* m_music = nullptr;
    bool m_musicStarted = false; // the song has played since it was built
    bool m_paused = false;
};

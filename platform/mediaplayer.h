#pragma once
// A sound player over SDL2_mixer. A WAV file plays on a mixer channel of its
// own, a MIDI file as the mixer's music. Play() returns at once; a sound that
// is still playing is not started again, one that has played to its end is
// wound back first. Stop() pauses where it is; Rewind() winds back to the
// start, so Play() after Stop() alone continues.

#include <QObject>
#include <QString>

#include <functional>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace platform {

// Opens the audio device once for the program. Throws EMediaError.
void openAudio();
void closeAudio();

} // namespace platform

class TMediaPlayer : public QObject {
    Q_OBJECT
public:
    explicit TMediaPlayer(QObject* parent = nullptr);
    ~TMediaPlayer() override;

    void setFileName(const QString& name) { m_fileName = name; }
    QString fileName() const { return m_fileName; }

    // Opens the file, looked up as given (a bare name: in the working folder).
    // Throws platform::EMediaError with the media system's description.
    void Open();
    bool isOpen() const { return m_chunk || m_music; }

    void Play();
    void Stop();
    void Rewind();
    bool playing() const;

    // Every Play() request is reported here first (tests observe sounds).
    static void setPlayObserver(std::function<void(const TMediaPlayer&)> observer);

private:
    QString m_fileName;
    Mix_Chunk* m_chunk = nullptr;
    Mix_Music* m_music = nullptr;
    int m_channel = -1;
    bool m_paused = false;
};

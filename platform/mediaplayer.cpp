#include "platform/mediaplayer.h"

#include "platform/exceptions.h"

#include <SDL.h>
#include <SDL_mixer.h>

namespace {

std::function<void(const TMediaPlayer&)>& playObserver()
{
    static std::function<void(const TMediaPlayer&)> observer;
    return observer;
}

bool audioOpen = false;
int nextChannel = 0;

QString mixerError()
{
    return QString::fromUtf8(Mix_GetError());
}

bool isMidi(const QString& fileName)
{
    const QString lower = fileName.toLower();
    return lower.endsWith(QStringLiteral(".mid")) || lower.endsWith(QStringLiteral(".midi"));
}

} // namespace

namespace platform {

void openAudio()
{
    if (audioOpen)
        return;
    // Leave SIGINT and SIGTERM to the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw EMediaError(QString::fromUtf8(SDL_GetError()));
    Mix_Init(MIX_INIT_MID);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        const QString message = mixerError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw EMediaError(message);
    }
    Mix_AllocateChannels(8);
    audioOpen = true;
}

void closeAudio()
{
    if (!audioOpen)
        return;
    Mix_HaltMusic();
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioOpen = false;
    nextChannel = 0;
}

} // namespace platform

TMediaPlayer::TMediaPlayer(QObject* parent)
    : QObject(parent)
{
}

TMediaPlayer::~TMediaPlayer()
{
    if (!audioOpen)
        return; // the device, and with it every sound, is gone already
    if (m_chunk) {
        Mix_HaltChannel(m_channel);
        Mix_FreeChunk(m_chunk);
    }
    if (m_music) {
        Mix_HaltMusic();
        Mix_FreeMusic(m_music);
    }
}

void TMediaPlayer::Open()
{
    platform::openAudio();
    const QByteArray path = m_fileName.toLocal8Bit();
    if (isMidi(m_fileName)) {
        m_music = Mix_LoadMUS(path.constData());
        if (!m_music)
            throw platform::EMediaError(mixerError());
    } else {
        m_chunk = Mix_LoadWAV(path.constData());
        if (!m_chunk)
            throw platform::EMediaError(mixerError());
        m_channel = nextChannel++;
    }
}

bool TMediaPlayer::playing() const
{
    if (m_chunk)
        return Mix_Playing(m_channel) && !Mix_Paused(m_channel);
    if (m_music)
        return Mix_PlayingMusic() && !Mix_PausedMusic();
    return false;
}

void TMediaPlayer::Play()
{
    if (playObserver())
        playObserver()(*this);
    // Starting a sound never reports an error: a sound the device cannot
    // play is simply not heard.
    if (m_chunk) {
        if (m_paused && Mix_Playing(m_channel))
            Mix_Resume(m_channel);
        else if (!Mix_Playing(m_channel))
            Mix_PlayChannel(m_channel, m_chunk, 0);
    } else if (m_music) {
        if (m_paused && Mix_PlayingMusic())
            Mix_ResumeMusic();
        else if (!Mix_PlayingMusic())
            Mix_PlayMusic(m_music, 1);
    }
    m_paused = false;
}

void TMediaPlayer::Stop()
{
    if (m_chunk && Mix_Playing(m_channel)) {
        Mix_Pause(m_channel);
        m_paused = true;
    } else if (m_music && Mix_PlayingMusic()) {
        Mix_PauseMusic();
        m_paused = true;
    }
}

void TMediaPlayer::Rewind()
{
    // Wound back by halting: the next Play() starts from the beginning.
    // (FluidSynth music cannot be rewound in place.)
    if (m_chunk)
        Mix_HaltChannel(m_channel);
    else if (m_music)
        Mix_HaltMusic();
    m_paused = false;
}

void TMediaPlayer::setPlayObserver(std::function<void(const TMediaPlayer&)> observer)
{
    playObserver() = std::move(observer);
}

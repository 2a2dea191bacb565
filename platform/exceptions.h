#pragma once
// The errors of the platform layer. Each carries the message that the
// standard error box shows; event entry points run their handlers through
// platform::guarded (platform/messages.h), which catches them and shows it.

#include <QByteArray>
#include <QString>
#include <exception>

namespace platform {

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A text that is not a whole number: "'%s' は整数ではありません".
class EConvertError : public Exception {
public:
    using Exception::Exception;
    static EConvertError notAnInteger(const QString& text);
};

// A file that cannot be opened for reading: "ファイル %s は開けません".
class EFOpenError : public Exception {
public:
    using Exception::Exception;
    static EFOpenError forPath(const QString& path);
};

// A file that cannot be created: "ファイル %s を作成できません".
class EFCreateError : public Exception {
public:
    using Exception::Exception;
    static EFCreateError forPath(const QString& path);
};

// Writing to a file that was opened failed: "ストリームへの書き込みに失敗しました".
class EWriteError : public Exception {
public:
    EWriteError();
};

// Focus asked of a hidden or disabled control.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
    static EInvalidOperation cannotFocus();
};

// A sound file that the media system cannot open; carries its description.
class EMediaError : public Exception {
public:
    using Exception::Exception;
};

} // namespace platform

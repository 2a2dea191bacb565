/*
 * Builds the messages of the platform layer's exceptions. Exception keeps a UTF-8 copy of its
 * message, so what() returns a pointer that lives as long as the exception.
 */
#include "platform/exceptions.h"

namespace platform {

Exception::Exception(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8())
{
}

EConvertError EConvertError::notAnInteger(const QString& text)
{
    // The offending text is placed inside the quotes of the message.
    return EConvertError(QStringLiteral("'%1' は整数ではありません").arg(text));
}

EFOpenError EFOpenError::forPath(const QString& path)
{
    return EFOpenError(QStringLiteral("ファイル %1 は開けません").arg(path));
}

EFCreateError EFCreateError::forPath(const QString& path)
{
    return EFCreateError(QStringLiteral("ファイル %1 を作成できません").arg(path));
}

EWriteError::EWriteError()
    : Exception(QStringLiteral("ストリームへの書き込みに失敗しました"))
{
}

EInvalidOperation EInvalidOperation::cannotFocus()
{
    return EInvalidOperation(QStringLiteral("無効/非表示ウィンドウにはフォーカスを設定できません"));
}

} // namespace platform

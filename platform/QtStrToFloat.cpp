/*
 * Adapts TextToFloat to QString by handing it the text and the locale's separator as UTF-8.
 */
#include "platform/QtStrToFloat.h"

#include <QByteArray>

long double StrToFloat(const QString& S)
{
    return StrToFloat(S, QLocale::system());
}

long double StrToFloat(const QString& S, const QLocale& Locale)
{
    // Named arrays, because the views below only point into them.
    const QByteArray Text = S.toUtf8();
    const QByteArray Separator = Locale.decimalPoint().toUtf8();
    return TextToFloat(std::string_view(Text.constData(), std::size_t(Text.size())),
                       std::string_view(Separator.constData(), std::size_t(Separator.size())));
}

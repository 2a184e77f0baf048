// Reading floating-point numbers from a QString with a locale's decimal
// separator. The rules are those of TextToFloat (platform/StrToFloat.h).
#pragma once

#include "platform/StrToFloat.h"

#include <QLocale>
#include <QString>

// Uses the decimal separator of QLocale::system().
long double StrToFloat(const QString& S);
long double StrToFloat(const QString& S, const QLocale& Locale);

/*
 * Passes on the system locale's decimal point, whatever QLocale's default is.
 */
#include "kit/qt/decimal_separator.h"

#include "kit/core/numbers.h"

#include <QLocale>

namespace kit {

void useSystemDecimalSeparator() { setDecimalSeparator(QLocale::system().decimalPoint().toStdString()); }

}  // namespace kit

/*
 * Overrides the application's cursor for a scope; nested scopes stack and unwind.
 */
#include "kit/qt/wait_cursor.h"

#include <QApplication>

namespace kit {

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace kit

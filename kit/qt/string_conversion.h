#pragma once

#include <QString>

#include <string>

namespace kit {

// The core's UTF-8 text as Qt's.
inline QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace kit

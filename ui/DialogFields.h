#pragma once

#include <QLineEdit>
#include <QString>

#include <optional>

// Small helpers the Output dialogs share for their fields.

// `widget` with the object name tests find it by.
template<typename T> T *Named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The number typed in a port field; nothing when it is not a number.
inline std::optional<int> PortFrom(const QLineEdit *edit)
{
    bool ok = false;
    const int port = edit->text().trimmed().toInt(&ok);
    return ok ? std::optional<int>(port) : std::nullopt;
}

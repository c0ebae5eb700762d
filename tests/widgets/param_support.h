#pragma once
// Shared by the parameter panel tests: catalogue files written into the
// fixture's folder, and parameter reports handed to the window.

#include "FormFixture.h"

#include <QFile>
#include <QTest>
#include <initializer_list>
#include <utility>

namespace korvalen::paramtest {

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "Section": "k1=v1", "k2=v2", ... in the order given.
inline QByteArray Section(const QString& name, const QStringList& lines) {
    QString s = QLatin1Char('[') + name + QStringLiteral("]\r\n");
    for (const QString& l : lines)
        s += l + QStringLiteral("\r\n");
    return s.toUtf8();
}

// Keys 1..n with labels "<prefix> 1" .. "<prefix> n".
inline QStringList NumberedKeys(int n, const QString& prefix = QStringLiteral("Строка")) {
    QStringList keys;
    for (int i = 1; i <= n; ++i)
        keys << QStringLiteral("%1=%2 %1").arg(i).arg(prefix);
    return keys;
}

// The selection step of the device listed first, which loads the catalogue.
inline void Reload(FormFixture& fx) {
    WindowView(*fx.form).DevListBox->setCurrentRow(0);
    WindowView(*fx.form).DevListBoxClick();
}

// A parameter report: ID 4 and 64 bytes after it, data byte d at d + 1.
inline QByteArray ParamReport(std::initializer_list<std::pair<int, int>> dataBytes) {
    QByteArray r(65, '\0');
    r[0] = 4;
    for (const auto& [d, v] : dataBytes)
        r[d + 1] = char(v);
    return r;
}

inline void Receive(WindowView& f, const QByteArray& report) {
    f.InjectReport(report);
    f.ParseParamRX();
}

// Keyboard focus needs an active window, also on the offscreen platform.
inline bool Activate(WindowView& f) {
    f.form.activateWindow();
    return QTest::qWaitForWindowActive(&f.form);
}

} // namespace korvalen::paramtest

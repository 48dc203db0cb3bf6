#pragma once
#include <QString>
#include <QStringList>

// "--simulate N" (or "--simulate=N") on the window's command line: N simulated boards listed
// beside the computer's ports.
struct SimulateOption {
    int boards = 0;  // 0 when the option is not given
    QString error;   // what is wrong with the option as given, for the terminal; "" when nothing is
};

inline const QString simulateOptionName = QStringLiteral("--simulate");

SimulateOption simulateOption(const QStringList &arguments);

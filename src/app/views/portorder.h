#pragma once
#include <QString>

// Ports in the order a person counts them: ttyUSB2 before ttyUSB10, COM3 before COM12.
bool portBefore(const QString &a, const QString &b);

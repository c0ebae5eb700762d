/*
 * Formats device IDs, report lengths and string entries as display text, each function working
 * from its arguments alone.
 */
#include "device/core/DeviceText.h"

namespace korvalen {

QString DeviceListName(const QString& product, uint16_t vendorId, uint16_t productId) {
    if (!product.isEmpty()) return product;
    return QStringLiteral("Device VID=%1 PID=%2")
        .arg(QString::number(vendorId, 16).toUpper(), QString::number(productId, 16).toUpper());
}

QString DeviceHex4(uint16_t value) {
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

QString DeviceDataLength(uint16_t reportLength) {
    // The subtraction is done in int, so 0 needs its own case or it would become -1.
    return reportLength > 0 ? QString::number(reportLength - 1, 16).toUpper() : QStringLiteral("0");
}

QString DeviceStringLine(int index, const QString& text) {
    return QStringLiteral("%1) %2").arg(index + 1, 3).arg(text);
}

} // namespace korvalen

/*
 * Turns UTF-8 names into wide menu text, doubling ampersands and replacing tabs with spaces.
 */
#include "app/menu_text.h"

#include <QString>

std::wstring MenuItemText(const std::string& strUtf8)
{
    QString text = QString::fromStdString(strUtf8);
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text.toStdWString();
}

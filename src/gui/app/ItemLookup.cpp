/*
 * Reads a result panel's number back out of a control's object name: the text after the first
 * occurrence of the stem, parsed as decimal. With stem "ItemCopyButton", "ItemCopyButton7" gives
 * 7. A name without the stem, or with nothing numeric after it, throws ItemLookupError quoting the
 * text it tried to read.
 */
#include "gui/app/ItemLookup.h"

int ItemNumber(const QObject& control, const QString& stem)
{
    const QString name = control.objectName();
    const qsizetype at = name.indexOf(stem);
    // When the stem is absent, rest is the whole name, so the error message below shows that name.
    const QString rest = at < 0 ? name : name.mid(at + stem.size());
    bool ok = false;
    const int n = rest.toInt(&ok, 10);
    if (at < 0 || !ok) {
        throw ItemLookupError(QStringLiteral("“%1”不是有效的整数值").arg(rest).toStdString());
    }
    return n;
}

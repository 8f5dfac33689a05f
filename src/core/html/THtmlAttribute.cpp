// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/html/THtmlAttribute.h"

#include "core/html/THtmlParser.h"
#include "core/html/THtmlTag.h"

THtmlAttribute::THtmlAttribute(QString AName, QString AValue)
    : FValue(std::move(AValue)), FName(std::move(AName))
{}

QStringView THtmlAttribute::ValueView() const
{
    // A negative start means the value is held in FValue. Otherwise it is a range of the parser's
    // HTML reached through the owning tag, so FOwner must be set and that HTML unchanged.
    if (m_ValueStart < 0) {
        return FValue;
    }
    return QStringView(FOwner->Parser()->HTML()).mid(m_ValueStart, m_ValueLength);
}

QString THtmlAttribute::Value() const
{
    // In the range case this copies the characters out of the page.
    return m_ValueStart < 0 ? FValue : ValueView().toString();
}

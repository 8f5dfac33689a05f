/*
 * Holds an attribute and serves its value from its own copy or as a slice of the parsed page.
 */
#include "html/TclHtmlAttribute.h"

#include "html/TclHtmlParser.h"
#include "html/TclHtmlTag.h"

TclHtmlAttribute::TclHtmlAttribute(QString AName, QString AValue)
    : FValue(std::move(AValue)), FName(std::move(AName))
{}

QStringView TclHtmlAttribute::ValueView() const
{
    // Negative start: the value is its own copy.
    if (m_ValueStart < 0) {
        return FValue;
    }
    return QStringView(FOwner->Parser()->HTML()).mid(m_ValueStart, m_ValueLength);
}

QString TclHtmlAttribute::Value() const
{
    return m_ValueStart < 0 ? FValue : ValueView().toString();
}

#include "html/TclHtmlAttribute.h"

TclHtmlAttribute::TclHtmlAttribute(const QString& AName, const QString& AValue)
    : FValue(AValue), FName(AName)
{}

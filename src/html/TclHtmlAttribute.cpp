#include "html/TclHtmlAttribute.h"

TclHtmlAttribute::TclHtmlAttribute(QString AName, QString AValue)
    : FValue(std::move(AValue)), FName(std::move(AName))
{}

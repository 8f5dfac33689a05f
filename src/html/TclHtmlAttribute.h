#pragma once

// One attribute of a tag: name and value as written and where the value stands.

#include <QString>

class TclHtmlTag;

class TclHtmlAttribute
{
public:
    TclHtmlAttribute(QString AName, QString AValue);

    /// The value without its enclosing quotes; character references are not decoded.
    const QString& Value() const { return FValue; }
    /// The name as written, case preserved.
    const QString& Name() const { return FName; }
    TclHtmlTag* Owner() const { return FOwner; }
    /// 1-based position of the value's first character in the parsed text; 0 when empty.
    int InnerTextPos() const { return FInnerTextPos; }

private:
    friend class TclHtmlTag;
    friend class TclHtmlParser;

    QString FValue;
    QString FName;
    TclHtmlTag* FOwner = nullptr;
    int FInnerTextPos = 0;
};
